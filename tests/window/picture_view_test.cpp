// The picture view as an operator reads a picture: the size rule first, then
// zoom about the pointer or the centre, one picture pixel to one screen pixel,
// panning, and the zoom kept while walking one list.

#include <QApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QLabel>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QWheelEvent>
#include <cmath>

#include "form_fixture.h"
#include "window/picture_box.h"

namespace {

// Every pixel its own colour, so that a grab shows which picture pixel lands where.
QImage patterned(int width, int height, int seed = 0) {
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x + seed) % 256, y % 256, (x / 256 + 4 * (y / 256)) % 256));
    return image;
}

QByteArray digest(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QCryptographicHash::hash(file.readAll(), QCryptographicHash::Sha256);
}

void wheel(QWidget* w, QPointF at, int notches, Qt::KeyboardModifiers modifiers) {
    QWheelEvent event(at, w->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches), Qt::NoButton,
                      modifiers, Qt::NoScrollPhase, false);
    QApplication::sendEvent(w, &event);
}

class PictureView : public FormTest {
  protected:
    void SetUp() override {
        for (int n = 0; n < 2; ++n) root.writePosition(7, n, support::positionAt(n));
        build();
        openProject("7");
        ASSERT_TRUE(patterned(1200, 900).save(paths.tracedPicture("000"), "BMP"));
        ASSERT_TRUE(patterned(1200, 900, 77).save(paths.tracedPicture("001"), "BMP"));
        trigger("MenuItem3");  // "Edit" lists and previews the traced pictures
        ASSERT_EQ(selectedEntry(), "000.bmp");
        ASSERT_TRUE(view()->hasPicture());
    }
    PictureBox* view() const { return form->pictureBox1; }
    void key(int k, Qt::KeyboardModifiers m = Qt::ControlModifier) {
        QTest::keyClick(form->checkedListBox1, Qt::Key(k), m);
    }
    // Where a picture point shows in the view now.
    QPointF shownAt(QPointF picturePoint) const {
        const QRect r = view()->pictureRect();
        return QPointF(r.topLeft()) + picturePoint * view()->scale();
    }
};

struct ZoomCase {
    const char* what;
    int before;   // notches in about the centre first
    QPoint at;    // the pointer, in the view
    int notches;  // then Ctrl+wheel there: in when positive, out when negative
};

class ZoomAbout : public PictureView, public ::testing::WithParamInterface<ZoomCase> {};

TEST_P(ZoomAbout, KeepsThePicturePointUnderThePointer) {
    const ZoomCase& c = GetParam();
    const QPointF centre = QPointF(view()->viewportRect().center());
    for (int i = 0; i < c.before; ++i) wheel(view(), centre, 1, Qt::ControlModifier);
    const double scaleBefore = view()->scale();
    const QPointF held = view()->toPicture(c.at);
    wheel(view(), c.at, c.notches, Qt::ControlModifier);
    ASSERT_TRUE(view()->isZoomed());
    EXPECT_NEAR(view()->scale(), scaleBefore * std::pow(PictureBox::kZoomStep, c.notches), 1e-9);
    const QPointF now = shownAt(held);
    // Scrolling goes by whole screen pixels.
    EXPECT_NEAR(now.x(), c.at.x(), 1.0) << c.what;
    EXPECT_NEAR(now.y(), c.at.y(), 1.0) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ZoomAbout,
    ::testing::Values(ZoomCase{"in once from the size rule, left of the middle", 0, {250, 120}, 1},
                      ZoomCase{"in three at once, low right", 0, {420, 300}, 3},
                      ZoomCase{"out again from a deep zoom", 5, {100, 250}, -2},
                      ZoomCase{"out once near the top left", 3, {60, 40}, -1}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(PictureView, KeysZoomAboutTheCentreAndCtrl0GivesTheSizeRuleBack) {
    const QRect ruled = view()->pictureRect();
    const double fit = view()->scale();
    ASSERT_LT(fit, 1.0) << "the fixture is larger than the view";
    // What stood in the middle stays where it stood, at each step.
    for (int k : {Qt::Key_Plus, Qt::Key_Equal}) {
        const QPointF middle = QPointF(view()->viewportRect().center()) + QPointF(0.5, 0.5);
        const QPointF held = view()->toPicture(middle);
        key(k);
        EXPECT_NEAR(shownAt(held).x(), middle.x(), 1.0);
        EXPECT_NEAR(shownAt(held).y(), middle.y(), 1.0);
    }
    EXPECT_NEAR(view()->scale(), fit * PictureBox::kZoomStep * PictureBox::kZoomStep, 1e-9);
    EXPECT_TRUE(form->findChild<QScrollBar*>("pictureBox1HorizontalBar")->isVisible());
    EXPECT_TRUE(form->findChild<QScrollBar*>("pictureBox1VerticalBar")->isVisible());
    key(Qt::Key_Minus);
    EXPECT_NEAR(view()->scale(), fit * PictureBox::kZoomStep, 1e-9);
    key(Qt::Key_0);
    EXPECT_FALSE(view()->isZoomed());
    EXPECT_EQ(view()->pictureRect(), ruled);
    EXPECT_FALSE(form->findChild<QScrollBar*>("pictureBox1HorizontalBar")->isVisible());
    // Zooming out no further than the size rule shows it.
    key(Qt::Key_Minus);
    EXPECT_FALSE(view()->isZoomed());
    EXPECT_EQ(view()->pictureRect(), ruled);
}

// The grab of the viewport, compared pixel for pixel with the picture file.
void expectOneForOne(PictureBox* view, const QImage& file) {
    const QImage grab = view->grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QRect vp = view->viewportRect();
    const QPoint origin = view->pictureRect().topLeft();
    int differing = 0;
    for (int y = vp.top(); y <= vp.bottom(); ++y)
        for (int x = vp.left(); x <= vp.right(); ++x)
            if (grab.pixel(x, y) != file.pixel(x - origin.x(), y - origin.y())) ++differing;
    EXPECT_EQ(differing, 0) << "origin " << origin.x() << ", " << origin.y();
}

TEST_F(PictureView, Ctrl1ShowsPicturePixelsOneForOneAndPanningMovesThemWhole) {
    const QByteArray before = digest(paths.tracedPicture("000"));
    key(Qt::Key_1);
    ASSERT_TRUE(view()->isZoomed());
    EXPECT_EQ(view()->scale(), 1.0);
    const QImage file(paths.tracedPicture("000"));
    expectOneForOne(view(), file);
    const QPoint at = view()->pictureRect().topLeft();

    // Arrows pan once the view has the keyboard; a drag pans as well.
    QTest::mouseClick(view(), Qt::LeftButton, {}, QPoint(100, 100));
    QTest::keyClick(view(), Qt::Key_Right);
    QTest::keyClick(view(), Qt::Key_Down);
    EXPECT_EQ(view()->pictureRect().topLeft(), at - QPoint(40, 40));
    expectOneForOne(view(), file);
    QTest::mousePress(view(), Qt::LeftButton, {}, QPoint(200, 200));
    QTest::mouseMove(view(), QPoint(230, 190));
    QTest::mouseRelease(view(), Qt::LeftButton, {}, QPoint(230, 190));
    EXPECT_EQ(view()->pictureRect().topLeft(), at - QPoint(40, 40) + QPoint(30, -10));
    // A plain wheel scrolls down, with Shift across.
    wheel(view(), QPointF(100, 100), -1, Qt::NoModifier);
    EXPECT_EQ(view()->pictureRect().topLeft(), at - QPoint(40, 40) + QPoint(30, -10 - 40));
    expectOneForOne(view(), file);
    EXPECT_EQ(digest(paths.tracedPicture("000")), before) << "viewing writes nothing";
}

TEST_F(PictureView, TheZoomStaysFromPictureToPictureOfOneListAndGoesWithTheList) {
    key(Qt::Key_1);
    QTest::mouseClick(view(), Qt::LeftButton, {}, QPoint(100, 100));
    for (int i = 0; i < 5; ++i) QTest::keyClick(view(), Qt::Key_Right);
    const QRect place = view()->pictureRect();
    clickEntry("001.bmp");
    ASSERT_TRUE(view()->hasPicture());
    EXPECT_TRUE(view()->isZoomed());
    EXPECT_EQ(view()->pictureRect(), place) << "the same spot of the next channel";
    expectOneForOne(view(), QImage(paths.tracedPicture("001")));
    // "Edit" again fills the list anew: the size rule again.
    trigger("MenuItem3");
    ASSERT_TRUE(view()->hasPicture());
    EXPECT_FALSE(view()->isZoomed());
    EXPECT_EQ(view()->sizeMode(), PictureBox::SizeMode::Zoom);
}

}  // namespace

namespace {

// A survey of four position files drawn NoPoz at the defaults otherwise:
// x0 = 100, the positions at columns 200, 300, 400 and 500 on the reference
// line y0 = 200, 200 pixels a metre, 0.15 pixels a microsecond. Every record
// holds the durations 200 + 10 n, 600 + 10 n, ... of positionAt(n), projected
// by 180 degrees: the first dot of file n 0.15 x (199 + 10 n) pixels below.
class ReadOut : public FormTest {
  protected:
    void SetUp() override {
        for (int n = 0; n < 4; ++n) root.writePosition(7, n, support::positionAt(n));
        build();
        openProject("7");
        form->radioButton2->setChecked(true);  // "NoPoz", as the operator ticks it
        ASSERT_EQ(state().arrVar[Slot::Placement], 1);
        trigger("generateToolStripMenuItem");
        ASSERT_TRUE(sink.boxes.empty()) << sink.boxes[0].text.toStdString();
        trigger("MenuItem3");
        ASSERT_EQ(selectedEntry(), "000.bmp");
    }
    PictureBox* view() const { return form->pictureBox1; }
    // "Edit", the channels ticked, "Merge" and "Move to archive".
    void mergeAndArchive(const QStringList& channels) {
        trigger("MenuItem3");
        for (const QString& entry : channels)
            form->checkedListBox1->findItems(entry, Qt::MatchExactly)
                .first()
                ->setCheckState(Qt::Checked);
        trigger("MenuItem4");
        trigger("MenuItem5");
        ASSERT_TRUE(sink.boxes.empty()) << sink.boxes[0].text.toStdString();
    }
    // Points at a picture pixel, at one picture pixel to one screen pixel.
    QString pointAt(QPoint pixel) {
        QTest::keyClick(form->checkedListBox1, Qt::Key_1, Qt::ControlModifier);
        const QRect vp = view()->viewportRect();
        form->findChild<QScrollBar*>("pictureBox1HorizontalBar")
            ->setValue(pixel.x() - vp.width() / 2);
        form->findChild<QScrollBar*>("pictureBox1VerticalBar")
            ->setValue(pixel.y() - vp.height() / 2);
        const QPoint at = view()->pictureRect().topLeft() + pixel;
        const QPointF under = view()->toPicture(QPointF(at) + QPointF(0.5, 0.5));
        EXPECT_EQ(QPoint(int(std::floor(under.x())), int(std::floor(under.y()))), pixel)
            << "the pixel lies under the pointer";
        QTest::mouseMove(view(), at);
        QMouseEvent move(QEvent::MouseMove, QPointF(at), view()->mapToGlobal(QPointF(at)),
                         Qt::NoButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(view(), &move);
        return view()->readOut();
    }
};

struct ReadOutCase {
    const char* what;
    QPoint pixel;
    const char* text;
};

class ReadOutAt : public ReadOut, public ::testing::WithParamInterface<ReadOutCase> {};

TEST_P(ReadOutAt, SaysWhatTheDrawingRulesPutThere) {
    const ReadOutCase& c = GetParam();
    EXPECT_EQ(pointAt(c.pixel).toStdString(), c.text) << c.what;
    // A screen reader hears the same.
    EXPECT_EQ(view()->accessibleDescription().toStdString(), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadOutAt,
    ::testing::Values(
        // 0.15 x 199 = 29.85: the dot 30 rows below; 30 / 200 = 0.15 m, and
        // 1500 m/s x 200 µs / 2 = 0.15 m.
        ReadOutCase{"the first column's first dot",
                    {200, 230},
                    "Position file 0 (position 100); 13.05.2021 10:30; Lat 55.5, Lng 37.25; "
                    "depth 0.15 m; dot of 000: pulse 0, gain 0, channel 0, echo 1"},
        // 0.15 x 1429 = 214.35: the fourth pair of file 3, 214 rows below.
        ReadOutCase{"the last column's fourth dot",
                    {501, 414},
                    "Position file 3 (position 130); 13.05.2021 10:33; Lat 55.5, Lng 37.25; "
                    "depth 1.07 m; dot of 000: pulse 0, gain 0, channel 0, echo 4"},
        ReadOutCase{"left of the first column, on the reference line",
                    {0, 200},
                    "Position file 0 (position 100); 13.05.2021 10:30; Lat 55.5, Lng 37.25; "
                    "depth 0 m"},
        ReadOutCase{"right of the last, half a metre above the line",
                    {599, 100},
                    "Position file 3 (position 130); 13.05.2021 10:33; Lat 55.5, Lng 37.25; "
                    "depth -0.5 m"},
        ReadOutCase{"between two dots: no channel",
                    {300, 260},
                    "Position file 1 (position 110); 13.05.2021 10:31; Lat 55.5, Lng 37.25; "
                    "depth 0.3 m"}),
    [](const auto& info) { return "case" + std::to_string(info.index); });

TEST_F(ReadOut, TheDepthAxisIsNumberedInTheViewOnly) {
    const QByteArray before = digest(paths.tracedPicture("000"));
    std::vector<std::pair<int, QString>> expected;
    // s = round(stepxm x stepperm) = round(0.2 x 200) = 40 pixels, 0.2 m a tick.
    // Row 0 is left bare: the picture's own labels stand there.
    for (int k = 0; k * 40 < 200; ++k)
        expected.emplace_back(200 - 40 * k, k ? QStringLiteral("-%1 m").arg(0.2 * k) : "0 m");
    for (int k = 1; k * 40 <= 250 + 39 && 200 + 40 * k < 450; ++k)
        expected.emplace_back(200 + 40 * k, QStringLiteral("%1 m").arg(0.2 * k));
    EXPECT_EQ(view()->overlay().depthLabels, expected);
    EXPECT_TRUE(view()->overlay().legend.empty()) << "a traced picture has no legend";
    pointAt({200, 230});
    EXPECT_EQ(digest(paths.tracedPicture("000")), before);
}

TEST_F(ReadOut, AMergedPictureHasALegendAndTellsTheChannelOnTop) {
    for (const char* entry : {"000.bmp", "101.bmp"})
        form->checkedListBox1->findItems(entry, Qt::MatchExactly)
            .first()
            ->setCheckState(Qt::Checked);
    trigger("MenuItem4");
    ASSERT_EQ(selectedEntry(), "Pr7.bmp");
    ASSERT_EQ(view()->overlay().legend.size(), 2u);
    EXPECT_EQ(view()->overlay().legend[0].text, "000  pulse 0, gain 0");
    EXPECT_EQ(view()->overlay().legend[0].colour, qRgb(255, 0, 0));
    EXPECT_EQ(view()->overlay().legend[1].text, "101  pulse 1, gain 0");
    EXPECT_EQ(view()->overlay().legend[1].colour, qRgb(255, 165, 0));
    EXPECT_TRUE(view()->legendShown());
    QTest::keyClick(form->checkedListBox1, Qt::Key_L, Qt::ControlModifier);
    EXPECT_FALSE(view()->legendShown());
    QTest::keyClick(form->checkedListBox1, Qt::Key_L, Qt::ControlModifier);
    EXPECT_TRUE(view()->legendShown());
    // Channel 101 was drawn after 000 at the same places: its dot is on top.
    EXPECT_EQ(pointAt({200, 230}).toStdString(),
              "Position file 0 (position 100); 13.05.2021 10:30; Lat 55.5, Lng 37.25; "
              "depth 0.15 m; dot of 101: pulse 1, gain 0, channel 1, echo 1");
}

// Two merges archived, the first deleted: the second is renumbered 1Pr7.bmp
// and still reads out as the merge of channel 002 it was drawn as.
TEST_F(ReadOut, AnArchivedPictureReadsOutAfterADeletionRenumberedIt) {
    mergeAndArchive({"000.bmp", "101.bmp"});
    mergeAndArchive({"002.bmp"});
    ASSERT_EQ(entries(), (QStringList{"1Pr7.bmp", "2Pr7.bmp"}));
    clickEntry("2Pr7.bmp");
    const std::string second =
        "Position file 0 (position 100); 13.05.2021 10:30; Lat 55.5, Lng 37.25; "
        "depth 0.15 m; dot of 002: pulse 0, gain 0, channel 2, echo 1";
    EXPECT_EQ(pointAt({200, 230}).toStdString(), second);
    form->checkedListBox1->findItems("1Pr7.bmp", Qt::MatchExactly)
        .first()
        ->setCheckState(Qt::Checked);
    trigger("deleteSelectedToolStripMenuItem");
    ASSERT_TRUE(sink.boxes.empty()) << sink.boxes[0].text.toStdString();
    ASSERT_EQ(entries(), QStringList{"1Pr7.bmp"});
    clickEntry("1Pr7.bmp");
    ASSERT_TRUE(view()->hasPicture());
    ASSERT_EQ(view()->overlay().legend.size(), 1u);
    EXPECT_EQ(view()->overlay().legend[0].text, "002  pulse 0, gain 0");
    EXPECT_EQ(pointAt({200, 230}).toStdString(), second);
}

// The same in a later run, which knows the merges only by the records that
// "Move to archive" kept beside the archive: the renumbered picture reads out
// as the second merge (channels 001 and 002), its channel told by its colour.
TEST_F(ReadOut, AnArchivedPictureOfAnEarlierRunReadsOutFromItsRecord) {
    // The fixture's channels hold the same durations: what the picture shows
    // is the colour of the channel drawn last.
    mergeAndArchive({"000.bmp", "101.bmp"});
    mergeAndArchive({"001.bmp", "002.bmp"});
    // A new run of the window on the same work root: the archive is listed
    // (and offered for deletion) once this run archives a merge of its own.
    form.reset();
    build();
    openProject("7");
    form->radioButton2->setChecked(true);
    trigger("generateToolStripMenuItem");
    ASSERT_TRUE(sink.boxes.empty()) << sink.boxes[0].text.toStdString();
    mergeAndArchive({"003.bmp"});
    ASSERT_EQ(entries(), (QStringList{"1Pr7.bmp", "2Pr7.bmp", "3Pr7.bmp"}));
    form->checkedListBox1->findItems("1Pr7.bmp", Qt::MatchExactly)
        .first()
        ->setCheckState(Qt::Checked);
    trigger("deleteSelectedToolStripMenuItem");
    ASSERT_TRUE(sink.boxes.empty()) << sink.boxes[0].text.toStdString();
    ASSERT_EQ(entries(), (QStringList{"1Pr7.bmp", "2Pr7.bmp"}));
    // The first merge's record went with its picture.
    EXPECT_EQ(folders::files(paths.drawnRecords(7)).size(), 2);
    clickEntry("1Pr7.bmp");
    ASSERT_TRUE(view()->hasPicture());
    ASSERT_EQ(view()->overlay().legend.size(), 2u);
    EXPECT_EQ(view()->overlay().legend[0].text, "001  pulse 0, gain 0");
    EXPECT_EQ(view()->overlay().legend[1].text, "002  pulse 0, gain 0");
    // 002 was drawn over 001: green at the first dot of file 0.
    EXPECT_EQ(pointAt({200, 230}).toStdString(),
              "Position file 0 (position 100); 13.05.2021 10:30; Lat 55.5, Lng 37.25; "
              "depth 0.15 m; dot of 002: pulse 0, gain 0, channel 2");
    EXPECT_EQ(pointAt({501, 414}).toStdString(),
              "Position file 3 (position 130); 13.05.2021 10:33; Lat 55.5, Lng 37.25; "
              "depth 1.07 m; dot of 002: pulse 0, gain 0, channel 2");
    EXPECT_EQ(pointAt({300, 260}).toStdString(),
              "Position file 1 (position 110); 13.05.2021 10:31; Lat 55.5, Lng 37.25; "
              "depth 0.3 m");
}

}  // namespace

namespace {

class SmallThings : public FormTest {};

TEST_F(SmallThings, ANameWiderThanTheListIsShownWholeToScrollTo) {
    // The short name sorts first: the long one must still get its own width.
    writePicture(picturesPath() + "/1.bmp", 4, 4);
    const QString longName = "12Pr7 of the survey along the northern shore.bmp";
    writePicture(picturesPath() + "/" + longName, 4, 4);
    build();
    ASSERT_EQ(entries(), (QStringList{"1.bmp", longName}));
    auto* list = form->checkedListBox1;
    const QListWidgetItem* item = list->findItems(longName, Qt::MatchExactly).first();
    EXPECT_GE(list->visualItemRect(item).width(), list->fontMetrics().horizontalAdvance(longName));
    EXPECT_GT(list->horizontalScrollBar()->maximum(), 0) << "the rest is scrolled to";
    EXPECT_EQ(list->textElideMode(), Qt::ElideNone);
    EXPECT_EQ(item->toolTip(), longName);
}

TEST_F(SmallThings, TheOpenProjectIsSpokenWithTheLabel) {
    root.writePosition(12, 0, support::positionAt(0));
    build();
    EXPECT_EQ(form->label1->accessibleName(), "Open project 000");
    openProject("12");
    EXPECT_EQ(form->label1->text(), "12");
    EXPECT_EQ(form->label1->accessibleName(), "Open project 12");
    EXPECT_EQ(form->windowTitle(), "Kemdra");
    trigger("MenuItem6");  // "Exit" closes the project
    EXPECT_EQ(form->label1->accessibleName(), "Open project " + form->label1->text());
}

}  // namespace
