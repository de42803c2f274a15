/*
 * Checks the encoder's RLE8 row codes and whole BMP files by reading them back and comparing
 * pixels. Row codes go straight to decodeRle8. Pictures go through encoded() and then to two
 * readers: qtDecode, and parse, which hands RLE8 data to decodeRle8 or walks plain rows itself and
 * fills a Parsed. The expected pixels come from reference(), which is Qt's own write and read of
 * the same picture. A Parsed is meaningful only after parse has succeeded, and its palette and
 * image stay empty for 24-bit files. The last tests cover the resolution fields, a null picture,
 * and the palette's limit and order.
 */
#include "pictures/bmp_encoder.h"

#include <gtest/gtest.h>

#include <cstring>

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <QSet>
#include <QtEndian>
#include <algorithm>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "test_support.h"

namespace {

// ---------------------------------------------------------------------------
// A strict reader of what the encoder writes. Qt's reader forgives a run that
// overshoots its row or a missing pad byte; this one does not, so a code that a
// stricter program would refuse fails here.

std::uint32_t le32(const std::string& b, size_t at) {
    // No bounds check here: the caller must know that four bytes stand at this offset. parse tests
    // for 54 bytes before it reads any header field.
    return qFromLittleEndian<std::uint32_t>(b.data() + at);
}
std::uint16_t le16(const std::string& b, size_t at) {
    return qFromLittleEndian<std::uint16_t>(b.data() + at);
}

// Decodes the codes of rows of the given width until the end-of-bitmap escape.
// Returns false (and says why) on any code the format does not allow there.
bool decodeRle8(const std::string& codes, int width, int height,
                std::vector<std::vector<std::uint8_t>>& rows, std::string& why) {
    // One empty row is open from the start, because the format marks where a row ends and not
    // where it begins.
    rows.assign(1, {});
    size_t i = 0;
    // Holds i by reference, so the message gives the position of the code being read at the moment
    // of failure.
    auto fail = [&](const std::string& w) {
        why = w + " at byte " + std::to_string(i);
        return false;
    };
    while (true) {
        // Each code takes at least two bytes, so both can be read once this holds.
        if (i + 2 > codes.size()) return fail("codes end without the end-of-bitmap escape");
        const int a = std::uint8_t(codes[i]), b = std::uint8_t(codes[i + 1]);
        auto& row = rows.back();
        if (a > 0) {
            // Tested before the insert, so a row never grows past the width. With width 600 and
            // 510 pixels read, a count of 90 fits and 91 fails.
            if (int(row.size()) + a > width) return fail("a run overshoots its row");
            row.insert(row.end(), size_t(a), std::uint8_t(b));
            i += 2;
        } else if (b == 0 || b == 1) {
            // Both escapes close the current row, so it must be full by then. The last row is
            // closed by 0 1 alone: a 0 0 before it would ask for one row more than the height and
            // fail below.
            if (int(row.size()) != width) return fail("a row ends short");
            i += 2;
            if (b == 1) break;
            if (int(rows.size()) == height) return fail("more rows than the picture has");
            rows.emplace_back();
        } else if (b == 2) {
            return fail("a delta escape, which leaves pixels undefined");
        } else {
            // Absolute run: b is 3 to 255 and that many literal indices follow, padded to an even
            // count. For b = 5 padded is 6, so the whole code takes 8 bytes. The length test uses
            // padded, which also covers the read of the pad byte below.
            const size_t padded = size_t(b + (b & 1));
            if (i + 2 + padded > codes.size()) return fail("an absolute run past the end");
            if (int(row.size()) + b > width) return fail("an absolute run overshoots its row");
            if ((b & 1) && codes[i + 2 + size_t(b)] != 0) return fail("a pad byte that is not 0");
            row.insert(row.end(), codes.begin() + long(i) + 2, codes.begin() + long(i) + 2 + b);
            i += 2 + padded;
        }
    }
    // The end escape has already been stepped over, so i equals the size exactly when nothing
    // follows it.
    if (i != codes.size()) return fail("bytes after the end-of-bitmap escape");
    if (int(rows.size()) != height) return fail("fewer rows than the picture has");
    return true;
}

struct Parsed {
    int width = 0, height = 0, bits = 0;
    std::uint32_t compression = 0;
    std::vector<QRgb> palette;
    QImage image;  // RGB32
};

// Reads a file that the encoder wrote, checking every header field it sets.
::testing::AssertionResult parse(const QByteArray& file, Parsed& p) {
    const std::string b(file.constData(), size_t(file.size()));
    // 54 is the 14-byte file header plus the 40-byte info header. Every fixed field read below
    // lies inside it.
    if (b.size() < 54 || b.compare(0, 2, "BM") != 0)
        return ::testing::AssertionFailure() << "no BMP header";
    if (le32(b, 2) != b.size())
        return ::testing::AssertionFailure()
               << "file size field " << le32(b, 2) << " for " << b.size() << " bytes";
    if (le32(b, 14) != 40) return ::testing::AssertionFailure() << "info header not 40 bytes";
    p.width = int(le32(b, 18));
    p.height = int(le32(b, 22));
    p.bits = le16(b, 28);
    p.compression = le32(b, 30);
    const std::uint32_t offset = le32(b, 10);
    if (le16(b, 26) != 1) return ::testing::AssertionFailure() << "planes not 1";
    // Stops before the palette and the pixels, so success here vouches only for the header fields
    // checked so far. Callers compare 24-bit files with Qt's output themselves.
    if (p.bits == 24) return ::testing::AssertionSuccess();  // Qt's own writing
    if (p.bits != 8) return ::testing::AssertionFailure() << p.bits << " bits a pixel";
    const std::uint32_t used = le32(b, 46);
    // The pixel data must follow the palette directly: 3 colours put it at 54 + 12 = 66. A count
    // of 0, which the format reads as a full palette, is refused, so the encoder has to state the
    // number.
    if (used < 1 || used > 256 || offset != 54 + 4 * used)
        return ::testing::AssertionFailure() << used << " colours, data at " << offset;
    // With a 64-bit size_t this also rejects an offset beyond the file: the difference wraps to a
    // value that no 32-bit field can equal, so the palette reads and substr below stay within the
    // bytes.
    if (le32(b, 34) != b.size() - offset)
        return ::testing::AssertionFailure() << "image size field " << le32(b, 34);
    for (std::uint32_t k = 0; k < used; ++k) {
        const size_t e = 54 + 4 * k;
        if (b[e + 3] != 0) return ::testing::AssertionFailure() << "reserved palette byte set";
        // Entries are stored blue, green, red, reserved, hence the reversed offsets.
        p.palette.push_back(
            qRgb(std::uint8_t(b[e + 2]), std::uint8_t(b[e + 1]), std::uint8_t(b[e])));
    }
    std::vector<std::vector<std::uint8_t>> rows;  // bottom row first
    const std::string data = b.substr(offset);
    if (p.compression == 1) {
        std::string why;
        if (!decodeRle8(data, p.width, p.height, rows, why))
            return ::testing::AssertionFailure() << "RLE8: " << why;
    } else if (p.compression == 0) {
        // Plain rows are filled up to a multiple of 4 bytes: width 33 gives (33 + 3) & ~3 = 36, so
        // three fill bytes, each checked below to be 0.
        const size_t stride = (size_t(p.width) + 3) & ~size_t(3);
        if (data.size() != stride * size_t(p.height))
            return ::testing::AssertionFailure() << "plain rows of " << data.size() << " bytes";
        for (int y = 0; y < p.height; ++y) {
            const auto* r = reinterpret_cast<const std::uint8_t*>(data.data()) + stride * y;
            rows.emplace_back(r, r + p.width);
            for (size_t k = size_t(p.width); k < stride; ++k)
                if (r[k] != 0) return ::testing::AssertionFailure() << "row fill not 0";
        }
    } else {
        return ::testing::AssertionFailure() << "compression " << p.compression;
    }
    p.image = QImage(p.width, p.height, QImage::Format_RGB32);
    for (int y = 0; y < p.height; ++y)
        for (int x = 0; x < p.width; ++x) {
            // Turns the bottom-up rows over: in a picture 40 high, y = 0 reads rows[39]. The test
            // on the next line must come before the palette lookup, which has no bounds check of
            // its own.
            const std::uint8_t index = rows[size_t(p.height - 1 - y)][size_t(x)];
            if (index >= used) return ::testing::AssertionFailure() << "index beyond the palette";
            p.image.setPixel(x, y, p.palette[index]);
        }
    return ::testing::AssertionSuccess();
}

QImage qtDecode(const QByteArray& file) {
    // QBuffer wants a non-const array, so it works on a copy. A failed read returns a null image,
    // which passes through the conversion as null.
    QByteArray bytes = file;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

QByteArray qtBmp(const QImage& picture) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "BMP").write(picture);
    return bytes;
}

// What a 24-bit file of the picture decodes to: the reference every smaller
// encoding must match pixel for pixel.
QImage reference(const QImage& picture) {
    return qtDecode(qtBmp(picture));
}

QByteArray encoded(const QImage& picture) {
    QByteArray file;
    QString problem;
    // EXPECT and not ASSERT, since a fatal assertion can only stand in a function that returns
    // void. After a failure the caller still gets whatever is in file.
    EXPECT_TRUE(bmp::encode(picture, file, problem)) << problem.toStdString();
    return file;
}

int distinctColours(const QImage& rgb32) {
    QSet<QRgb> seen;
    // The mask leaves out the top byte, so only red, green and blue tell two pixels apart.
    for (int y = 0; y < rgb32.height(); ++y)
        for (int x = 0; x < rgb32.width(); ++x) seen.insert(rgb32.pixel(x, y) & 0xFFFFFF);
    return int(seen.size());
}

// ---------------------------------------------------------------------------
// Rows coded in BI_RLE8.

struct RowCase {
    std::string description;
    std::vector<std::uint8_t> row;
    // Covers the row's own codes only. The two bytes of the end escape that the test appends are
    // subtracted before comparing.
    size_t maxCodeBytes;  // what a sensible coding of it needs at most
};

std::vector<std::uint8_t> runs(std::initializer_list<std::pair<int, int>> parts) {
    std::vector<std::uint8_t> r;
    // Each pair is a count and a value: {{2, 1}, {2, 2}} gives 1 1 2 2.
    for (auto [count, value] : parts) r.insert(r.end(), size_t(count), std::uint8_t(value));
    return r;
}

std::vector<std::uint8_t> counting(int n, int from = 0) {
    std::vector<std::uint8_t> r;
    // Values wrap at 256, so counting(300) runs 0 to 255 and then 0 to 43. Neighbours still differ
    // everywhere, so no run can form.
    for (int k = 0; k < n; ++k) r.push_back(std::uint8_t(from + k));
    return r;
}

std::vector<std::uint8_t> join(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

class Rle8Row : public ::testing::TestWithParam<RowCase> {};

TEST_P(Rle8Row, DecodesStrictlyToTheSameIndices) {
    const RowCase& c = GetParam();
    std::string codes;
    bmp::appendRle8Row(c.row.data(), int(c.row.size()), codes);
    // appendRle8Row is expected to leave the row open, so the test ends the bitmap itself. The
    // explicit length is needed: the literal begins with a zero byte and would otherwise make an
    // empty string.
    codes += std::string("\0\1", 2);
    std::vector<std::vector<std::uint8_t>> rows;
    std::string why;
    ASSERT_TRUE(decodeRle8(codes, int(c.row.size()), 1, rows, why)) << why;
    EXPECT_EQ(rows[0], c.row);
    EXPECT_LE(codes.size() - 2, c.maxCodeBytes);
}

// The limits follow from the code sizes. 600 equal pixels split as 255 + 255 + 90, three codes of
// 2 bytes. 255 different ones take 2 + 255 + 1 pad = 258. Seven different and then 40 equal take
// 10 + 2 = 12. Two different pixels need two runs of one, because an absolute count of 2 would be
// read as the delta escape.
INSTANTIATE_TEST_SUITE_P(
    Rows, Rle8Row,
    ::testing::Values(
        RowCase{"one pixel", {7}, 2}, RowCase{"two equal pixels", {7, 7}, 2},
        RowCase{"two different pixels, too few for an absolute run", {7, 8}, 4},
        RowCase{"three different pixels, the shortest absolute run", {1, 2, 3}, 6},
        RowCase{"odd absolute run is padded", counting(5), 8},
        RowCase{"even absolute run", counting(4), 6},
        RowCase{"run of 255, one code", runs({{255, 4}}), 2},
        RowCase{"run of 256 splits", runs({{256, 4}}), 4},
        RowCase{"canvas row of 600", runs({{600, 0}}), 6},
        RowCase{"run of 510, two full codes", runs({{510, 9}}), 4},
        RowCase{"255 different pixels, one absolute run", counting(255), 258},
        RowCase{"300 different pixels split into absolute runs", counting(300), 310},
        RowCase{"absolute run then a long run", join(counting(7), runs({{40, 3}})), 12},
        RowCase{"long run then absolute run", join(runs({{40, 3}}), counting(7, 10)), 12},
        RowCase{"absolute run ending on a pair at the row end", join(counting(6), runs({{2, 9}})),
                12},
        RowCase{"pairs", runs({{2, 1}, {2, 2}, {2, 1}, {2, 2}, {2, 3}}), 10},
        RowCase{"a run of three inside unequal pixels",
                join(join(counting(4), runs({{3, 200}})), counting(4, 50)), 20},
        RowCase{"dot on a flat row", runs({{300, 0}, {2, 5}, {298, 0}}), 10},
        RowCase{
            "index 0 and 1 next to each other, like escapes", {0, 1, 0, 2, 0, 0, 1, 1, 0, 1}, 16}),
    support::CaseName());

TEST(Rle8Row, RandomRowsDecodeStrictly) {
    // The seed is fixed and the numbers are taken directly from the generator, so a round named in
    // a failure can be run again with the same row.
    std::mt19937 rng(20261213);
    for (int round = 0; round < 2000; ++round) {
        // Widths up to 700 go past two full codes of 255, and an alphabet of at most 6 values lets
        // neighbouring pieces merge into longer runs.
        const int width = 1 + int(rng() % 700);
        const int alphabet = 1 + int(rng() % 6);
        std::vector<std::uint8_t> row;
        while (int(row.size()) < width) {
            // Runs of all lengths, single pixels most often.
            const int len = rng() % 3 == 0 ? 1 + int(rng() % 400) : 1;
            // The last piece is cut to what is left, so the row ends at exactly width pixels.
            row.insert(row.end(), size_t(std::min(len, width - int(row.size()))),
                       std::uint8_t(rng() % unsigned(alphabet)));
        }
        std::string codes;
        bmp::appendRle8Row(row.data(), width, codes);
        codes += std::string("\0\1", 2);
        std::vector<std::vector<std::uint8_t>> rows;
        std::string why;
        ASSERT_TRUE(decodeRle8(codes, width, 1, rows, why)) << why << " (round " << round << ")";
        ASSERT_EQ(rows[0], row) << "round " << round;
        // Never much worse than the row itself.
        ASSERT_LE(codes.size(), size_t(width) + 2 * size_t(width / 255 + 2) + 2) << round;
    }
}

// ---------------------------------------------------------------------------
// Whole pictures.

struct PictureCase {
    std::string description;
    // A function and not an image, so the picture is built when its test runs and not when the
    // cases are listed.
    std::function<QImage()> make;
    int bits;         // 8 or 24
    int compression;  // 0 plain, 1 RLE8 (8-bit only)
};

QImage flat(int w, int h, QRgb colour) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    return img;
}

// A small traced picture: background, frame, a few dots.
QImage sketch(int w, int h) {
    QImage img = flat(w, h, qRgb(255, 250, 255));
    for (int x = 1; x < w; ++x) img.setPixel(x, h - 1, qRgb(0, 0, 0));
    // min keeps the column inside a picture one pixel wide, where it falls on x = 0.
    for (int y = 1; y < h; ++y) img.setPixel(std::min(1, w - 1), y, qRgb(0, 0, 0));
    const QRgb dots[] = {qRgb(255, 0, 0), qRgb(255, 165, 0), qRgb(0, 128, 0), qRgb(0, 0, 255)};
    // The steps wrap round both sides, so dots land all over and may cover the frame or each
    // other. The picture has at most six colours: background, black and four for the dots.
    for (int k = 0; k < 4 * w; ++k) img.setPixel((k * 37) % w, (k * 11) % h, dots[k % 4]);
    return img;
}

QImage distinct(int w, int h, int colours) {
    QImage img(w, h, QImage::Format_RGB32);
    for (int k = 0; k < w * h; ++k) {
        // Red holds the low byte of c and blue the high one, so different c give different
        // colours: 0 and 256 differ in blue alone. All the colours appear only if w * h is at
        // least colours, as in 31 x 9 = 279 pixels for 257.
        const int c = k % colours;
        img.setPixel(k % w, k / w, qRgb(c & 0xFF, (c * 7) & 0xFF, c >> 8));
    }
    return img;
}

class EncodedPicture : public ::testing::TestWithParam<PictureCase> {};

TEST_P(EncodedPicture, DecodesToTheSamePixelsAsTheTrueColourFile) {
    const PictureCase& c = GetParam();
    const QImage picture = c.make();
    const QByteArray file = encoded(picture);
    const QImage want = reference(picture);
    // Two null images compare equal, so without this a picture that Qt could read from neither
    // file would pass the next check.
    ASSERT_FALSE(want.isNull());
    EXPECT_EQ(qtDecode(file), want) << "Qt's reader";
    Parsed p;
    ASSERT_TRUE(parse(file, p));
    EXPECT_EQ(p.width, picture.width());
    EXPECT_EQ(p.height, picture.height());
    EXPECT_EQ(p.bits, c.bits);
    if (c.bits == 24) {
        EXPECT_EQ(file, qtBmp(picture)) << "written as Qt writes it";
        return;
    }
    EXPECT_EQ(int(p.compression), c.compression);
    EXPECT_EQ(p.image, want) << "strict reading";
    // The palette is exact: every colour once, and only those the picture holds.
    EXPECT_EQ(int(p.palette.size()), distinctColours(want));
    // No colour is entered twice. As the pixels match and the counts agree, no entry is left
    // unused either.
    EXPECT_EQ(int(QSet<QRgb>(p.palette.begin(), p.palette.end()).size()), int(p.palette.size()));
    // Never larger than the plain 8-bit file.
    const size_t stride = (size_t(picture.width()) + 3) & ~size_t(3);
    // For the 13 x 7 indexed picture with 3 colours the limit is 54 + 12 + 16 * 7 = 178 bytes.
    EXPECT_LE(size_t(file.size()), 54 + 4 * p.palette.size() + stride * size_t(picture.height()));
}

// Plain wins a tie: one pixel takes 2 bytes of run and 2 of end escape, the same 4 as its filled
// plain row, and each row of the one-column picture ties likewise. Widths 601, 602 and 603 would
// need 3, 2 and 1 fill bytes in a plain row. The indexed picture's rows are runs of 4, 4, 4 and 1,
// so 8 bytes and an escape against 16 plain.
INSTANTIATE_TEST_SUITE_P(
    Pictures, EncodedPicture,
    ::testing::Values(
        PictureCase{"one pixel, as short plain", [] { return flat(1, 1, qRgb(1, 2, 3)); }, 8, 0},
        PictureCase{"flat canvas 600 x 450", [] { return flat(600, 450, qRgb(255, 250, 255)); }, 8,
                    1},
        PictureCase{"sketch 601 wide", [] { return sketch(601, 40); }, 8, 1},
        PictureCase{"sketch 602 wide", [] { return sketch(602, 30); }, 8, 1},
        PictureCase{"sketch 603 wide", [] { return sketch(603, 20); }, 8, 1},
        PictureCase{"busy single row stays plain", [] { return sketch(257, 1); }, 8, 0},
        PictureCase{"one column wide, as short plain", [] { return sketch(1, 50); }, 8, 0},
        PictureCase{"noise of 200 colours stays plain", [] { return distinct(33, 17, 200); }, 8, 0},
        PictureCase{"exactly 256 colours", [] { return distinct(16, 16, 256); }, 8, 0},
        PictureCase{"257 colours as 24-bit", [] { return distinct(31, 9, 257); }, 24, 0},
        PictureCase{"photograph-like gradient as 24-bit",
                    [] {
                        // 64 reds times 48 greens make 3072 colours, far over what a palette can
                        // hold.
                        QImage img(64, 48, QImage::Format_RGB32);
                        for (int y = 0; y < 48; ++y)
                            for (int x = 0; x < 64; ++x) img.setPixel(x, y, qRgb(x * 4, y * 5, 99));
                        return img;
                    },
                    24, 0},
        PictureCase{"picture with alpha keeps the colours a 24-bit file keeps",
                    [] {
                        QImage img(20, 10, QImage::Format_ARGB32);
                        img.fill(qRgba(10, 20, 30, 40));
                        img.setPixel(3, 3, qRgba(200, 100, 50, 255));
                        return img;
                    },
                    8, 1},
        PictureCase{"indexed picture",
                    [] {
                        QImage img(13, 7, QImage::Format_Indexed8);
                        // The table has to be set before the pixels: setPixel takes an index here,
                        // and Qt refuses one that the table does not reach.
                        img.setColorTable({qRgb(0, 0, 0), qRgb(255, 255, 255), qRgb(9, 24, 19)});
                        for (int y = 0; y < 7; ++y)
                            for (int x = 0; x < 13; ++x) img.setPixel(x, y, uint((x / 4 + y) % 3));
                        return img;
                    },
                    8, 1}),
    support::CaseName());

TEST(BmpEncoder, RandomPicturesRoundTrip) {
    std::mt19937 rng(7);
    for (int round = 0; round < 300; ++round) {
        const int w = 1 + int(rng() % 70), h = 1 + int(rng() % 12);
        const int colours = 1 + int(rng() % 300);
        std::vector<QRgb> palette;
        // qRgb keeps the low 8 bits of k, so entries from 256 on reuse earlier blues and may
        // repeat a colour. This is one reason the expected depth is taken from the colours counted
        // in the picture, not from this number.
        for (int k = 0; k < colours; ++k) palette.push_back(qRgb(rng() & 255, rng() & 255, k));
        QImage img(w, h, QImage::Format_RGB32);
        QRgb current = palette[0];
        for (int y = 0; y < h; ++y) {
            // Some rows repeat the one before, whose codes are then repeated.
            if (y > 0 && rng() % 3 == 0) {
                // An RGB32 pixel is 4 bytes, so this copies the visible row whole. It needs a
                // finished row above, hence the y > 0 test.
                std::memcpy(img.scanLine(y), img.constScanLine(y - 1), size_t(w) * 4);
                continue;
            }
            for (int x = 0; x < w; ++x) {
                // The colour changes at about one pixel in four and carries over row ends, which
                // mixes short runs with single pixels.
                if (rng() % 4 == 0) current = palette[rng() % unsigned(colours)];
                img.setPixel(x, y, current);
            }
        }
        const QByteArray file = encoded(img);
        const QImage want = reference(img);
        ASSERT_EQ(qtDecode(file), want) << "round " << round;
        Parsed p;
        ASSERT_TRUE(parse(file, p)) << "round " << round;
        if (distinctColours(want) <= 256) {
            ASSERT_EQ(p.bits, 8) << "round " << round;
            ASSERT_EQ(p.image, want) << "round " << round;
        } else {
            ASSERT_EQ(p.bits, 24) << "round " << round;
        }
    }
}

TEST(BmpEncoder, KeepsTheResolutionQtWouldWrite) {
    QImage img = sketch(40, 30);
    // The two values differ, so exchanged axes would show. Bytes 38 to 45 of the header hold the
    // horizontal and then the vertical pixels per metre.
    img.setDotsPerMeterX(5000);
    img.setDotsPerMeterY(6000);
    const std::string b = encoded(img).toStdString();
    const std::string q = qtBmp(img).toStdString();
    EXPECT_EQ(b.substr(38, 8), q.substr(38, 8));
}

TEST(BmpEncoder, NullPictureIsAFailureWithAReason) {
    // Starts with old content, so the empty check below shows that a failure clears the output.
    QByteArray file("old");
    QString problem;
    EXPECT_FALSE(bmp::encode(QImage(), file, problem));
    EXPECT_TRUE(file.isEmpty());
    EXPECT_FALSE(problem.isEmpty());
}

TEST(BmpEncoder, ExactPaletteStopsAbove256Colours) {
    std::vector<QRgb> colours;
    EXPECT_TRUE(bmp::exactPalette(distinct(16, 16, 256), colours));
    EXPECT_EQ(colours.size(), 256u);
    // 16 x 17 gives 272 pixels, enough for all 257 colours. The vector still holds 256 entries
    // from the call before, so finding it empty shows that it was cleared.
    EXPECT_FALSE(bmp::exactPalette(distinct(16, 17, 257), colours));
    EXPECT_TRUE(colours.empty());
    // Bottom row first, left to right: the order of the file.
    QImage img = flat(3, 2, qRgb(1, 1, 1));
    // The bottom row is now 1 1 2 and the top row 3 1 1, so reading from the bottom meets 1, 2, 3.
    // Reading from the top would give 3, 1, 2.
    img.setPixel(2, 1, qRgb(2, 2, 2));
    img.setPixel(0, 0, qRgb(3, 3, 3));
    ASSERT_TRUE(bmp::exactPalette(img, colours));
    EXPECT_EQ(colours, (std::vector<QRgb>{qRgb(1, 1, 1), qRgb(2, 2, 2), qRgb(3, 3, 3)}));
}

}  // namespace
