/*
 * Checks the 8-bit BMP canvas that CreateBmp8 writes, mostly as raw bytes, so that a wrong header
 * field or row fill cannot hide behind a tolerant decoder. CanvasRig puts a width and height into
 * the control record, hands the record over, runs CreateBmp8 and returns the file's content; the
 * record must be handed over before the call. Parameter tables supply row widths, refused sizes
 * and write faults. The fault tests go through the whole drawing run instead, with a watch that
 * refuses one chosen write or, outside Windows, a link to a full device, and then look at the
 * message and at what is left on disk.
 */
#include "pictures/canvas_writer.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fs/durable_file.h"
#include "fs/kemdra_error.h"
#include "picture_project.h"
#include "pictures/drawing_surface.h"
#include "test_support.h"

namespace {

// Reads little-endian, the byte order of BMP headers. Each char goes through uint8_t first,
// because a signed char of 0x80 or more would otherwise spread ones over the higher bytes. A
// height of 450 is stored as C2 01 00 00 and comes back as 194 + 1 * 256. The caller sees to it
// that at + 3 lies inside the string.
std::uint32_t u32(const std::string& b, size_t at) {
    return std::uint32_t(std::uint8_t(b[at])) | std::uint32_t(std::uint8_t(b[at + 1])) << 8 |
           std::uint32_t(std::uint8_t(b[at + 2])) << 16 |
           std::uint32_t(std::uint8_t(b[at + 3])) << 24;
}
std::uint16_t u16(const std::string& b, size_t at) {
    return std::uint16_t(std::uint8_t(b[at]) | std::uint8_t(b[at + 1]) << 8);
}

// Opens project 3 once, so one rig can write several canvases in turn over the same path, which
// the replacing and refusal tests depend on.
struct CanvasRig {
    support::Rig rig;
    CanvasRig() { rig.openProject(3); }
    // The canvas of a record of that size, handed over as the window hands it.
    void size(std::int32_t w, std::int32_t h) {
        // Starts from the record in force, so the slots other than width and height keep their
        // project values.
        ControlRecord record = rig.workflow.state().arrVar;
        record[Slot::Width] = w;
        record[Slot::Height] = h;
        rig.handOver(record);
    }
    // A KemdraError from CreateBmp8 passes straight through to the caller, and nothing is read
    // back then.
    std::string write(std::int32_t w, std::int32_t h) {
        size(w, h);
        rig.proc.CreateBmp8();
        return support::readBytes(rig.root.paths().canvas());
    }
};

TEST(CanvasWriter, DefaultSizeHeadersAndBackground) {
    CanvasRig c;
    const std::string b = c.write(600, 450);
    // 1078 is 14 bytes of file header, 40 of info header and 256 palette entries of 4 bytes. 600
    // is a multiple of 4, so the rows carry no fill here.
    ASSERT_EQ(b.size(), 1078u + 450u * 600u);
    EXPECT_EQ(b.substr(0, 2), "BM");
    EXPECT_EQ(u32(b, 2), b.size());
    EXPECT_EQ(u16(b, 6), 0);
    EXPECT_EQ(u16(b, 8), 0);
    EXPECT_EQ(u32(b, 10), 1078u);
    EXPECT_EQ(u32(b, 14), 40u);
    EXPECT_EQ(u32(b, 18), 600u);
    EXPECT_EQ(u32(b, 22), 450u);
    EXPECT_EQ(u16(b, 26), 1);
    EXPECT_EQ(u16(b, 28), 8);
    // These are the six fields from compression to important colours. Zero means uncompressed, and
    // for the colours used it means the full palette of 256.
    for (size_t at = 30; at < 54; at += 4) EXPECT_EQ(u32(b, at), 0u) << "offset " << at;
    // Pixels are palette indices: each byte from 1078 to the end must be 15, the background entry.
    EXPECT_EQ(b.find_first_not_of(char(15), 1078), std::string::npos);
}

struct PaletteEntry {
    int index;
    int r, g, b;
};

TEST(CanvasWriter, PaletteFixedPartSeriesAndReservedBytes) {
    CanvasRig c;
    const std::string b = c.write(4, 1);
    // Entry 255 proves the wrap over the whole series: 240 steps from entry 15 give red 255 + 2400
    // = 2655, which is 95 mod 256.
    const PaletteEntry expected[] = {{0, 0, 0, 0},      {1, 255, 0, 0},      {4, 255, 255, 255},
                                     {9, 255, 128, 64}, {14, 128, 128, 255}, {15, 255, 250, 255},
                                     {16, 9, 24, 19},   {17, 19, 54, 39},    {255, 95, 26, 191}};
    for (const PaletteEntry& e : expected) {
        // Entries start after the two headers and are stored blue, green, red, reserved, hence red
        // at + 2. Entry 255 takes bytes 1074 to 1077, right before the pixels.
        const size_t at = 54 + 4 * size_t(e.index);
        EXPECT_EQ(std::uint8_t(b[at + 2]), e.r) << "entry " << e.index;
        EXPECT_EQ(std::uint8_t(b[at + 1]), e.g) << "entry " << e.index;
        EXPECT_EQ(std::uint8_t(b[at]), e.b) << "entry " << e.index;
    }
    // Every entry from 16 on steps from the one before by (+10, +30, +20) mod 256.
    for (int i = 16; i < 256; ++i) {
        const size_t at = 54 + 4 * size_t(i), prev = at - 4;
        EXPECT_EQ(std::uint8_t(b[at + 2]), std::uint8_t(b[prev + 2] + 10)) << i;
        EXPECT_EQ(std::uint8_t(b[at + 1]), std::uint8_t(b[prev + 1] + 30)) << i;
        EXPECT_EQ(std::uint8_t(b[at]), std::uint8_t(b[prev] + 20)) << i;
    }
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(b[54 + 4 * size_t(i) + 3], 0) << "reserved byte of entry " << i;
}

// fill is the number of zero bytes that bring a row up to a multiple of 4, as BMP demands: 601
// needs 3 to reach 604.
struct RowCase {
    std::int32_t width, height;
    size_t fill;
};

// GoogleTest finds this overload by the argument's type and uses it to show the case in its
// output, in place of a dump of the struct's bytes.
void PrintTo(const RowCase& c, std::ostream* os) {
    *os << c.width << "x" << c.height;
}

class CanvasRows : public ::testing::TestWithParam<RowCase> {};

TEST_P(CanvasRows, EachRowIsPixelsThenZeroFill) {
    const RowCase& rc = GetParam();
    CanvasRig c;
    const std::string b = c.write(rc.width, rc.height);
    const size_t stride = size_t(rc.width) + rc.fill;
    // Tests the table's own fill value before anything is measured with it.
    ASSERT_EQ(stride % 4, 0u);
    // Has to stop the test on a mismatch, since substr below throws when a row would start past
    // the end of a short file.
    ASSERT_EQ(b.size(), 1078 + size_t(rc.height) * stride);
    EXPECT_EQ(u32(b, 2), b.size());
    for (int row = 0; row < rc.height; ++row) {
        const std::string r = b.substr(1078 + size_t(row) * stride, stride);
        EXPECT_EQ(r.substr(0, size_t(rc.width)), std::string(size_t(rc.width), char(15)))
            << "row " << row;
        EXPECT_EQ(r.substr(size_t(rc.width)), std::string(rc.fill, '\0')) << "row " << row;
    }
}

// Widths 601 to 604 go through the four remainders mod 4. 1 x 1 is the extreme, with more fill
// than pixels.
INSTANTIATE_TEST_SUITE_P(Widths, CanvasRows,
                         ::testing::Values(RowCase{601, 3, 3}, RowCase{602, 3, 2},
                                           RowCase{603, 3, 1}, RowCase{604, 2, 0},
                                           RowCase{650, 2, 2}, RowCase{601, 1, 3},
                                           RowCase{1, 1, 3}));

TEST(CanvasWriter, ReplacesALargerCanvasWhole) {
    CanvasRig c;
    // The first file is far longer than the second, so old bytes left at the end would show in the
    // size. A row of 10 pixels takes 12 bytes.
    c.write(800, 700);
    const std::string b = c.write(10, 2);
    EXPECT_EQ(b.size(), 1078u + 2u * 12u);
    EXPECT_EQ(u32(b, 18), 10u);
}

struct RefusedSize {
    const char* description;
    std::int32_t width, height;
};

void PrintTo(const RefusedSize& c, std::ostream* os) {
    *os << c.description;
}

class CanvasRefusal : public ::testing::TestWithParam<RefusedSize> {};

// The size has to be checked before the canvas is opened for writing; otherwise the good 20 x 10
// file would already be cut when the error is thrown, and the last comparison would fail.
TEST_P(CanvasRefusal, NamesXAndYAndLeavesTheOldCanvas) {
    const RefusedSize& r = GetParam();
    CanvasRig c;
    const std::string before = c.write(20, 10);
    c.size(r.width, r.height);
    try {
        c.rig.proc.CreateBmp8();
        FAIL() << r.description;
    } catch (const KemdraError& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find(std::to_string(r.width) + " by " + std::to_string(r.height) + " pixels"),
                  std::string::npos)
            << m;
        EXPECT_NE(m.find("X and Y must each lie between 1 and 65535"), std::string::npos) << m;
        EXPECT_NE(m.find("000.bmp"), std::string::npos) << m;
    }
    EXPECT_EQ(support::readBytes(c.rig.root.paths().canvas()), before) << r.description;
}

// 8192 x 8193 has both sides in range and fails by area alone, one row more than the largest
// square allowed. The lowest int is written as a subtraction because 2147483648 itself does not
// fit an int.
INSTANTIATE_TEST_SUITE_P(
    Sizes, CanvasRefusal,
    ::testing::Values(RefusedSize{"zero width", 0, 450}, RefusedSize{"zero height", 600, 0},
                      RefusedSize{"negative width", -50, 450},
                      RefusedSize{"negative height", 600, -2147483647 - 1},
                      RefusedSize{"side beyond 16 bits", 65536, 1},
                      RefusedSize{"picture beyond the memory cap", 8192, 8193},
                      RefusedSize{"file size beyond 32 bits", 2147483647, 2147483647}));

TEST(CanvasWriter, LargestAllowedSizesAreWritten) {
    EXPECT_TRUE(canvas::sizeAllowed(65535, 1));
    EXPECT_TRUE(canvas::sizeAllowed(1, 65535));
    EXPECT_TRUE(canvas::sizeAllowed(40000, 450));
    EXPECT_TRUE(canvas::sizeAllowed(8192, 8192));
    EXPECT_FALSE(canvas::sizeAllowed(8192, 8193));
    CanvasRig c;
    // 65535 pixels take one byte of fill, so the single row is 65536 bytes.
    EXPECT_EQ(c.write(65535, 1).size(), 1078u + 65536u);
}

TEST(CanvasWriter, AWideCanvasIsDrawnAlikeBeyondHalfItsSidesRange) {
    // 40000 x 450: wider than 32767, well within the memory of a picture.
    CanvasRig c;
    c.write(40000, 450);
    DrawingSurface s;
    QString message;
    ASSERT_EQ(s.load(c.rig.root.paths().canvas(), message), DrawingSurface::Load::Done)
        << message.toStdString();
    ASSERT_EQ(s.size(), QSize(40000, 450));
    // The same marks near the left edge and beyond x = 32767.
    constexpr int kFar = 39800;
    // Both passes use the same offsets, so the strip of 200 columns from 39800 on, which ends at
    // the right edge, must repeat the strip from 0 on.
    for (int dx : {0, kFar}) {
        s.pen(colours::Black, 2);
        s.line(100 + dx, 439, 100 + dx, 449);
        s.line(60 + dx, 200, 140 + dx, 230);
        s.rectangle(110 + dx, 199, 2, 3);
        s.text(QStringLiteral("Lat:  55.75"), 20 + dx, 4);
        s.pen(colours::Blue, 2);
        s.ellipse(120 + dx, 150, 2, 2);
        s.ellipse(130 + dx, 100, 20, 12);
    }
    s.pen(colours::Black, 2);
    s.line(1, 449, 39999, 449);
    const QImage& img = s.image();
    int differing = 0, drawn = 0;
    // Stops short of the long line at the bottom, which starts at x = 1 and so leaves column 0
    // different from column 39800.
    for (int y = 0; y < 440; ++y)
        for (int x = 0; x < 200; ++x) {
            differing += img.pixel(x, y) != img.pixel(x + kFar, y);
            drawn += pictures_test::rgb(img, x, y) != pictures_test::kCanvas;
        }
    EXPECT_EQ(differing, 0);
    // Without this, two blank strips would also count as alike.
    EXPECT_GT(drawn, 100);
    // Flat ends make the line cover x = 1 to 39998, and its width of 2 covers rows 448 and 449.
    // The upright marks end inside those rows and add nothing.
    EXPECT_EQ(pictures_test::count(img, colours::Black, 0, 448, 40000, 450), 2 * 39998);

    // Saved and read back as the picture view reads it, pixel for pixel.
    const QString saved = c.rig.root.paths().tracedPicture("000");
    ASSERT_TRUE(s.save(saved, message)) << message.toStdString();
    EXPECT_EQ(pictures_test::PictureProject::readPicture(saved), img);
}

TEST(CanvasWriter, MissingFolderWritesNothingAndSaysNothing) {
    CanvasRig c;
    // The folder goes after the project is opened, so the loss is met by CreateBmp8 itself.
    ASSERT_TRUE(QDir(c.rig.root.paths().prepare()).removeRecursively());
    EXPECT_NO_THROW(c.write(600, 450));
    EXPECT_FALSE(QFileInfo::exists(c.rig.root.paths().canvas()));
    EXPECT_TRUE(c.rig.sink.boxes.empty());
}

// A canvas the disk refuses part-way (a full disk at one row, a device that
// takes nothing) is reported with its path and the system's reason, and no
// picture is drawn on what was written of it.
struct WriteFault {
    std::string description;
    std::int32_t width, height;
    // Makes the canvas's writing fail; returns the errno the failure carries.
    std::function<int(const QString& canvas, std::unique_ptr<support::StepWatch>& watch)> arrange;
};

class CanvasWriteFaults : public ::testing::TestWithParam<WriteFault> {};

TEST_P(CanvasWriteFaults, NameTheCanvasAndTheReasonAndDrawNothing) {
    const WriteFault& c = GetParam();
    pictures_test::PictureProject pr(support::PositionFixture(), 3);
    pr.set(Slot::Width, c.width);
    pr.set(Slot::Height, c.height);
    pr.prepare();
    const QString canvas = pr.paths().canvas();
    std::unique_ptr<support::StepWatch> watch;
    // Arranged after prepare(), so the watch counts from the drawing run's first write.
    const int err = c.arrange(canvas, watch);
    std::string message;
    try {
        pr.drawPictures();
        ADD_FAILURE() << c.description << ": no failure";
    } catch (const KemdraError& e) {
        message = e.what();
    }
    // Read before the watch is destroyed. A case that sets no watch has nothing to confirm and
    // counts as stopped.
    const bool stopped = !watch || watch->stopped;
    // Ends the watch before the checks below look at the disk.
    watch.reset();
    EXPECT_TRUE(stopped) << c.description;
    EXPECT_NE(message.find(displayPath(canvas).toStdString()), std::string::npos) << message;
    EXPECT_NE(message.find(std::strerror(err)), std::string::npos) << message;
    // Nothing half-written is left to be drawn on, now or by a later merge,
    // and no channel picture was drawn.
    EXPECT_FALSE(QFileInfo(canvas).isFile()) << c.description;
    EXPECT_TRUE(folders::files(pr.paths().picture(), QStringLiteral("*.bmp")).isEmpty())
        << c.description;
    EXPECT_TRUE(pr.rig.sink.boxes.empty()) << c.description;
}

// The k-th write of the canvas refused with err.
std::function<int(const QString&, std::unique_ptr<support::StepWatch>&)> refuseWrite(int k,
                                                                                     int err) {
    // Captured by value, because the function returned outlives the call that made it.
    return [k, err](const QString& canvas, std::unique_ptr<support::StepWatch>& watch) {
        // Counted among the canvas's own writes only.
        struct CanvasWrites : support::StepWatch {
            CanvasWrites(QString canvas, int k, int err)
                : StepWatch(Stop::Never), canvas_(std::move(canvas)), k_(k), err_(err) {}
            int before(filesteps::Step step, const QString& path) override {
                StepWatch::before(step, path);
                // The order of the tests matters: the counter moves only for a write to the
                // canvas. With k = 3 the first two writes return 0, the third returns the error,
                // and later ones pass again because the count is then above k.
                if (step != filesteps::Step::Write || path != canvas_ || ++writes_ != k_) return 0;
                stopped = true;
                return err_;
            }
            QString canvas_;
            int k_, err_, writes_ = 0;
        };
        watch = std::make_unique<CanvasWrites>(canvas, k, err);
        return err;
    };
}

std::vector<WriteFault> writeFaults() {
    // The counts depend on how the writer splits its output. If a larger block left fewer than k
    // writes, nothing would be refused and the test would fail on stopped.
    std::vector<WriteFault> faults{
        {"headers refused", 600, 450, refuseWrite(1, ENOSPC)},
        // 4000 x 600 is more than two blocks of rows: the disk fills in the middle.
        {"disk full in the middle of the rows", 4000, 600, refuseWrite(3, ENOSPC)},
        {"input output error at the last rows", 4000, 600, refuseWrite(4, EIO)}};
#ifndef _WIN32
    // A real device that takes nothing: the failure shows at the flush.
    // (Windows has no such device.)
    faults.push_back({"canvas on a full device", 600, 450,
                      [](const QString& canvas, std::unique_ptr<support::StepWatch>&) {
                          // A link cannot be made over an existing file, so the path is cleared
                          // first. The watch stays null, as the device itself gives the error.
                          QFile::remove(canvas);
                          EXPECT_TRUE(QFile::link(QStringLiteral("/dev/full"), canvas));
                          return ENOSPC;
                      }});
#endif
    return faults;
}

INSTANTIATE_TEST_SUITE_P(CanvasWriter, CanvasWriteFaults, ::testing::ValuesIn(writeFaults()),
                         support::CaseName());

// A control file cut short reads as 0 in the slots it lacks; the canvas then
// names the control file and what it lacks, not only "0 by 0 pixels".
TEST(CanvasWriter, SizeFromACutControlFileNamesTheFile) {
    CanvasRig c;
    const QString control = c.rig.root.paths().controlFile(3);
    for (const auto& [lines, lacking] :
         {std::pair{3, "X and Y (lines 6 and 7) are missing"}, {6, "Y (line 7) is missing"}}) {
        std::string text;
        for (int i = 0; i < lines; ++i) text += i == 0 ? "3\r\n" : "600\r\n";
        durable::writeAll(control, text);
        // Takes the shortened file into the record; without it CreateBmp8 would still see the size
        // read earlier.
        c.rig.proc.ReadVar();
        try {
            c.rig.proc.CreateBmp8();
            ADD_FAILURE() << lines << " lines";
        } catch (const KemdraError& e) {
            const std::string m = e.what();
            EXPECT_NE(m.find(displayPath(control).toStdString() + " holds " +
                             std::to_string(lines) + " of its 12 lines"),
                      std::string::npos)
                << m;
            EXPECT_NE(m.find(lacking), std::string::npos) << m;
        }
    }
}

}  // namespace
