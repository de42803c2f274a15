#include "pictures/drawing_surface.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QPen>
#include <QSet>
#include <QTemporaryDir>
#include <climits>
#include <functional>
#include <random>

#include "picture_project.h"

namespace {

using pictures_test::rgb;

// A surface loaded from a white BMP written under another extension, so the
// load must go by content.
struct Surface {
    // The folder and its files are removed together with the Surface, so what path() returns is of
    // use only while it lives.
    QTemporaryDir dir;
    DrawingSurface s;
    QString path(const char* name) const {
        return dir.path() + QLatin1Char('/') + QLatin1String(name);
    }
    explicit Surface(int w = 60, int h = 40) {
        QImage white(w, h, QImage::Format_RGB32);
        // A new QImage has undefined pixels until it is filled.
        white.fill(Qt::white);
        white.save(path("white.txt"), "BMP");
        QString message;
        if (s.load(path("white.txt"), message) != DrawingSurface::Load::Done)
            ADD_FAILURE() << message.toStdString();
    }
};

TEST(DrawingSurface, LoadsAnEightBitCanvasIntoFullColour) {
    support::Rig rig;
    rig.openProject(1);
    ControlRecord record = rig.workflow.state().arrVar;
    // 31 is no multiple of 4, so each row carries a fill byte that the load has to skip.
    record[Slot::Width] = 31;
    record[Slot::Height] = 7;
    rig.handOver(record);
    rig.proc.CreateBmp8();
    DrawingSurface s;
    QString message;
    ASSERT_EQ(s.load(rig.root.paths().canvas(), message), DrawingSurface::Load::Done);
    EXPECT_EQ(s.size(), QSize(31, 7));
    // No colour table means that pixels hold colours and not palette indexes, which is what lets
    // the orange below survive.
    EXPECT_FALSE(s.image().colorCount());
    EXPECT_EQ(rgb(s.image(), 0, 0), pictures_test::kCanvas);
    EXPECT_EQ(rgb(s.image(), 30, 6), pictures_test::kCanvas);
    // Drawing in a colour the canvas palette lacks keeps that colour.
    s.pen(colours::Orange, 2);
    s.line(0, 3, 30, 3);
    EXPECT_EQ(rgb(s.image(), 15, 3), rgb(colours::Orange));
}

// A surface restarted from a picture holds that picture again, whatever was
// drawn since: the rows stamps changed alone are copied back after a picture
// started from the same one, and everything after anything else.
TEST(DrawingSurface, ARestartHoldsThePictureAgainWhateverWasDrawnSince) {
    Surface t(41, 33);
    QImage first(41, 33, QImage::Format_RGB32), later(41, 33, QImage::Format_RGB32);
    first.fill(Qt::white);
    later.fill(Qt::white);
    for (int y = 0; y < 33; ++y) {
        first.setPixel(y % 41, y, qRgb(0, 0, 0));
        later.setPixel(40 - y % 41, y, qRgb(200, 0, 0));
    }
    struct Case {
        const char* description;
        std::function<void(DrawingSurface&)> draw;
    } cases[] = {
        {"nothing", [](DrawingSurface&) {}},
        {"a dot in the middle", [](DrawingSurface& s) { s.ellipse(20, 16, 2, 2); }},
        {"dots on the top and bottom edges and beyond",
         [](DrawingSurface& s) {
             s.ellipse(5, -1, 2, 2);
             s.ellipse(9, 32, 2, 2);
             s.rectangle(30, 34, 2, 3);
         }},
        {"a line step and a marker", [](DrawingSurface& s) {
             s.line(3, 10, 9, 14);
             s.rectangle(9, 13, 2, 3);
         }},
        {"a line the painter draws", [](DrawingSurface& s) { s.line(0, 0, 40, 32); }},
        {"a label", [](DrawingSurface& s) { s.text(QStringLiteral("Step X"), 2, 20); }},
        {"cleared", [](DrawingSurface& s) { s.clear(colours::Blue); }},
    };
    for (const QImage* start : {&first, &later, &later, &first, &first})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.description);
            t.s.restart(*start);
            ASSERT_EQ(t.s.image(), *start);
            t.s.pen(colours::Orange, 2);
            c.draw(t.s);
            t.s.restart(*start);
            ASSERT_EQ(t.s.image(), *start);
            c.draw(t.s);
        }
}

TEST(DrawingSurface, LoadFailuresSayWhichKindAndNameThePath) {
    Surface t;
    QString message;
    EXPECT_EQ(t.s.load(t.path("missing.bmp"), message), DrawingSurface::Load::CannotOpen);
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(t.path("missing.bmp"))))
        << message.toStdString();
    QFile junk(t.path("junk.bmp"));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // The BMP signature at the start is right, so the refusal has to come from what follows it.
    junk.write("BM this is no picture");
    junk.close();
    EXPECT_EQ(t.s.load(t.path("junk.bmp"), message), DrawingSurface::Load::CannotDecode);
    EXPECT_TRUE(message.contains(QStringLiteral("junk.bmp cannot be read as a picture")))
        << message.toStdString();
    // The picture held before stays.
    EXPECT_EQ(t.s.size(), QSize(60, 40));
}

TEST(DrawingSurface, AHeaderClaimingMoreThanACanvasIsRefusedBeforeDecoding) {
    Surface t;
    // An 8-bit BMP header that claims 10000 x 7000 pixels, followed by almost nothing.
    QByteArray bmp("BM");
    // The explicit length keeps zero bytes, at which a plain C string append would stop. The bytes
    // go out in the machine's own order, which matches BMP on little-endian processors.
    auto put32 = [&bmp](qint32 v) { bmp.append(reinterpret_cast<const char*>(&v), 4); };
    auto put16 = [&bmp](qint16 v) { bmp.append(reinterpret_cast<const char*>(&v), 2); };
    put32(1078 + 16);
    put32(0);
    put32(1078);
    put32(40);
    // Neither side passes 65535; it is the area, 70000000 pixels, that exceeds 8192 x 8192 =
    // 67108864.
    put32(10000);
    put32(7000);
    put16(1);
    put16(8);
    for (int i = 0; i < 6; ++i) put32(0);
    bmp.append(QByteArray(1024 + 16, '\x0F'));
    QFile f(t.path("huge.bmp"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bmp);
    f.close();
    QString message;
    EXPECT_EQ(t.s.load(t.path("huge.bmp"), message), DrawingSurface::Load::CannotDecode);
    EXPECT_TRUE(message.contains(QStringLiteral("claims 10000 x 7000 pixels")))
        << message.toStdString();
    EXPECT_EQ(t.s.size(), QSize(60, 40));
}

TEST(DrawingSurface, ShapesLandOnWholePixelsWithoutSmoothing) {
    Surface t;
    t.s.pen(colours::Red, 2);
    t.s.ellipse(5, 5, 2, 2);
    t.s.pen(colours::Black, 2);
    t.s.line(30, 2, 30, 12);
    t.s.line(2, 30, 12, 30);
    t.s.rectangle(20, 20, 3, 3);
    t.s.pen(colours::Blue, 2);
    t.s.line(35, 5, 55, 35);  // a slanted line would be smoothed if anything were
    t.s.text(QStringLiteral("Wg"), 40, 0);
    const QImage& img = t.s.image();
    // A 2 x 2 dot box covers its own four pixels.
    for (int y = 5; y <= 6; ++y)
        for (int x = 5; x <= 6; ++x) EXPECT_EQ(rgb(img, x, y), rgb(colours::Red)) << x << "," << y;
    EXPECT_EQ(rgb(img, 10, 10), rgb(colours::White));
    // A line of width 2 with flat ends: two pixels wide, no longer than asked.
    EXPECT_EQ(rgb(img, 30, 7), 0u);
    EXPECT_EQ(rgb(img, 30, 13), rgb(colours::White));
    EXPECT_EQ(rgb(img, 7, 30), 0u);
    EXPECT_EQ(rgb(img, 13, 30), rgb(colours::White));
    // The rectangle's outline, hollow inside a box of 3 x 3.
    EXPECT_EQ(rgb(img, 20, 20), 0u);
    // An outline of width 2 centred on 20 and 23 covers columns and rows 19, 20, 22 and 23, so the
    // far corner is black as well.
    EXPECT_EQ(rgb(img, 23, 23), 0u);
    // Smoothing would mix shades along the slanted line and the letters, and each shade would add
    // a member to the set. Exactly four colours therefore means no blending; black is 0u because
    // rgb() leaves no alpha bits in it.
    QSet<QRgb> seen;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x) seen.insert(rgb(img, x, y));
    EXPECT_EQ(seen, (QSet<QRgb>{rgb(colours::White), rgb(colours::Red), 0u, rgb(colours::Blue)}));
    // The pen is still blue when the text is drawn, so black here shows that text does not take
    // the pen's colour.
    EXPECT_GT(pictures_test::count(img, colours::Black, 40, 0, 60, 20), 10)
        << "the text is drawn in black";
}

TEST(DrawingSurface, SmallShapesAreExactlyWhatThePainterDraws) {
    // Dots and markers are set from a learnt pattern; they must match the
    // painter's own drawing wherever they land, edges and corners included.
    struct Shape {
        bool ellipse;
        int w, h, pen;
    };
    for (const Shape& sh : {Shape{true, 2, 2, 2}, Shape{false, 2, 3, 2}, Shape{false, 3, 3, 2},
                            Shape{true, 5, 3, 1}, Shape{false, 0, 0, 2}, Shape{true, 16, 9, 3}}) {
        Surface t(97, 61);
        // The copy keeps the surface's pixel format, without which the two images could not
        // compare equal.
        QImage expected = t.s.image().copy();
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(QPen(QBrush(QColor(colours::Green)), sh.pen, Qt::SolidLine, Qt::FlatCap,
                            Qt::MiterJoin));
        t.s.pen(colours::Green, sh.pen);
        // The start points lie beyond all four edges as well as inside, 195 in all, so a pattern
        // once learnt is used again at many positions.
        for (int y = -20; y < 80; y += 7) {
            for (int x = -20; x < 120; x += 11) {
                if (sh.ellipse) {
                    t.s.ellipse(x, y, sh.w, sh.h);
                    painter.drawEllipse(QRectF(x, y, sh.w, sh.h));
                } else {
                    t.s.rectangle(x, y, sh.w, sh.h);
                    painter.drawRect(QRectF(x, y, sh.w, sh.h));
                }
            }
        }
        // The painter has to finish before the image it draws on is compared.
        painter.end();
        EXPECT_EQ(t.s.image(), expected)
            << (sh.ellipse ? "ellipse " : "rectangle ") << sh.w << "x" << sh.h;
    }
}

// Stamps put again and again on a few places in a few colours, as a long
// survey's track, markers and dots pile up on one column, inside the picture
// and over its edges: whatever is passed
// over as already there, the picture is the painter's own drawing of every
// shape in order, and a layer recorded meanwhile holds the last colour of
// each pixel a shape set.
TEST(DrawingSurface, RepeatedStampsOnTheSamePixelsAreThePaintersDrawing) {
    std::mt19937 rng(20270104);
    const QRgb palette[] = {colours::Black, colours::Red, colours::Orange, colours::Blue};
    for (int round = 0; round < 50; ++round) {
        Surface t(41, 33);
        const QImage blank = t.s.image().copy();
        QImage expected = blank.copy();
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing, false);
        std::vector<std::uint8_t> layer(size_t(41 * 33), 0);
        const bool recording = round % 2 == 0;
        if (recording) t.s.recordInto(&layer);
        for (int op = 0; op < 400; ++op) {
            // Two colours on two overlapping places at first, more later.
            const unsigned spread = round < 20 ? 2 : 4;
            const QRgb colour = palette[rng() % spread];
            int x = 10 + 2 * int(rng() % spread), y = 8 + 2 * int(rng() % spread);
            if (round >= 30) {
                // On the picture's edges and over them, as a long survey's
                // column stands on the left edge.
                static const int kX[] = {-2, -1, 0, 1, 38, 39, 40, 41};
                static const int kY[] = {-2, -1, 0, 1, 30, 31, 32, 33};
                x = kX[rng() % 8];
                y = kY[rng() % 8];
            }
            painter.setPen(
                QPen(QBrush(QColor(colour)), 2, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
            t.s.pen(colour, 2);
            switch (rng() % 3) {
                case 0:
                    t.s.rectangle(x, y, 2, 3);
                    painter.drawRect(QRectF(x, y, 2, 3));
                    break;
                case 1:
                    t.s.ellipse(x, y, 2, 2);
                    painter.drawEllipse(QRectF(x, y, 2, 2));
                    break;
                default:
                    t.s.line(x, y, x + 1, y);
                    painter.drawLine(x, y, x + 1, y);
                    break;
            }
        }
        painter.end();
        ASSERT_EQ(t.s.image(), expected) << "round " << round;
        if (!recording) continue;
        t.s.recordInto(nullptr);
        ASSERT_TRUE(t.s.layerWhole());
        for (int py = 0; py < 33; ++py)
            for (int px = 0; px < 41; ++px) {
                const std::uint8_t code = layer[size_t(py * 41 + px)];
                if (code == 0)
                    ASSERT_EQ(expected.pixel(px, py), blank.pixel(px, py)) << px << "," << py;
                else
                    ASSERT_EQ(code, DrawingSurface::colourCode(expected.pixel(px, py)))
                        << px << "," << py << " round " << round;
            }
    }
}

TEST(DrawingSurface, ShortLinesAreExactlyWhatThePainterDraws) {
    // Track steps are set from learnt patterns too; every direction and length
    // must match the painter's own line wherever it lands, edges included.
    struct Step {
        int dx, dy, pen;
    };
    // Opposite directions are separate cases, since a line drawn backwards need not cover the same
    // pixels. The step 0, 0 checks a line without length.
    for (const Step& st : {Step{10, 0, 2}, Step{-10, 0, 2}, Step{0, 7, 2}, Step{0, -7, 2},
                           Step{9, -4, 2}, Step{-3, 11, 2}, Step{64, 64, 2}, Step{-64, 1, 2},
                           Step{1, 1, 2}, Step{0, 0, 2}, Step{13, 5, 3}, Step{-6, -6, 1}}) {
        Surface t(97, 61);
        QImage expected = t.s.image().copy();
        QPainter painter(&expected);
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setPen(
            QPen(QBrush(QColor(colours::Blue)), st.pen, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin));
        t.s.pen(colours::Blue, st.pen);
        // Starting at -70 leaves room for long steps to come in from outside: from x = -18 a step
        // of 64 ends at 46.
        for (int y = -70; y < 130; y += 9) {
            for (int x = -70; x < 170; x += 13) {
                t.s.line(x, y, x + st.dx, y + st.dy);
                painter.drawLine(x, y, x + st.dx, y + st.dy);
            }
        }
        painter.end();
        EXPECT_EQ(t.s.image(), expected) << "line by " << st.dx << ", " << st.dy;
    }
}

TEST(DrawingSurface, ClearTakesEveryPixel) {
    Surface t;
    t.s.pen(colours::Green, 2);
    t.s.line(0, 0, 59, 39);
    t.s.clear(colours::Blue);
    // The area is the whole 60 x 40 picture, so one pixel left over from the green diagonal would
    // fail the count.
    EXPECT_EQ(pictures_test::count(t.s.image(), colours::Blue, 0, 0, 60, 40), 60 * 40);
}

TEST(DrawingSurface, FarAwayCoordinatesAreClippedNotMisdrawn) {
    Surface t;
    t.s.pen(colours::Black, 2);
    t.s.line(0, 20, INT_MAX, 20);
    t.s.line(10, 0, 10, INT_MIN);
    // The ends lie 2^32 - 1 apart on each axis, more than an int can hold, so the difference has
    // to be taken in a wider type.
    t.s.line(INT_MIN, INT_MIN, INT_MAX, INT_MAX);
    // The right side of this box is INT_MAX + 1, which overflows if the width is added as an int.
    t.s.ellipse(INT_MAX - 1, 5, 2, 2);
    t.s.rectangle(INT_MIN, INT_MIN, 3, 3);
    const QImage& img = t.s.image();
    // Width 2 around y = 20 fills rows 19 and 20, 60 pixels each. The diagonal crosses the same
    // rows but adds no new pixels.
    EXPECT_EQ(pictures_test::count(img, colours::Black, 0, 19, 60, 21), 120)
        << "the horizontal line crosses";
    // An end point that wrapped round to a positive y would draw this line downwards, through (10,
    // 5).
    EXPECT_EQ(rgb(img, 10, 5), rgb(colours::White)) << "the upward line leaves at once";
    EXPECT_EQ(rgb(img, 30, 30), 0u) << "the diagonal crosses at its middle";
}

TEST(DrawingSurface, SavesARealBmpReplacingTheOldFile) {
    Surface t;
    t.s.pen(colours::Green, 2);
    t.s.line(0, 10, 59, 10);
    const QString target = t.path("out.bmp");
    QFile old(target);
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    // 1 MiB is far more than the new file needs, as 60 x 40 pixels of 4 bytes are 9600 bytes plus
    // headers. The size check below thus shows that nothing of the old file is left at the end.
    old.write(QByteArray(1 << 20, 'x'));
    old.close();
    QString message;
    ASSERT_TRUE(t.s.save(target, message)) << message.toStdString();
    const std::string bytes = support::readBytes(target);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    EXPECT_LT(bytes.size(), size_t(1) << 20);
    const QImage back = pictures_test::PictureProject::readPicture(target);
    EXPECT_EQ(back.size(), QSize(60, 40));
    EXPECT_EQ(rgb(back, 30, 10), rgb(colours::Green));
    // Images of different formats compare unequal, and a BMP may be read back in another format
    // than the surface uses.
    EXPECT_EQ(back, t.s.image().convertToFormat(back.format()));
}

TEST(DrawingSurface, SaveFailureNamesThePath) {
    Surface t;
    QString message;
    const QString target = t.path("no folder/out.bmp");
    EXPECT_FALSE(t.s.save(target, message));
    // The path has to come first and in the platform's own separators, with the reason after it.
    EXPECT_TRUE(message.startsWith(QDir::toNativeSeparators(target))) << message.toStdString();
    EXPECT_TRUE(message.contains(QStringLiteral("does not exist"))) << message.toStdString();
}

}  // namespace
