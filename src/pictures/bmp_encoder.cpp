#include "pictures/bmp_encoder.h"

#include <QBuffer>
#include <QImageWriter>
#include <QtEndian>
#include <array>
#include <atomic>
#include <cstring>

namespace bmp {

namespace {

std::atomic<Encoding> gSaveEncoding{Encoding::Smallest};

constexpr int kFileHeader = 14;
constexpr int kInfoHeader = 40;
constexpr std::uint32_t kPlain = 0;  // BI_RGB
constexpr std::uint32_t kRle8 = 1;   // BI_RLE8
// Qt's writer states 72 dots per inch when the picture has no resolution.
constexpr int kDefaultDotsPerMeter = 2834;

// The picture as 32-bit pixels whose low 24 bits are the colour that a 24-bit
// file of it holds: Qt's writer stores a picture with alpha from its
// non-premultiplied form, and any other from its RGB32 form.
QImage colourPixels(const QImage& picture) {
    const QImage::Format wanted =
        picture.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32;
    return picture.format() == wanted ? picture : picture.convertToFormat(wanted);
}

// Up to 256 colours and their palette indices, by open addressing: a picture
// run maps every pixel through it, so it must cost a few instructions.
class ColourTable {
  public:
    // The index of the colour, adding it when new; -1 once 256 are taken.
    int index(QRgb colour) {
        const std::uint32_t key = (colour & 0xFFFFFFu) | kUsed;
        for (std::uint32_t s = slot(key);; s = (s + 1) & (kSlots - 1)) {
            if (keys_[s] == key) return indices_[s];
            if (keys_[s] == 0) {
                if (colours_.size() == 256) return -1;
                keys_[s] = key;
                indices_[s] = std::uint8_t(colours_.size());
                colours_.push_back(colour | 0xFF000000u);
                return indices_[s];
            }
        }
    }
    const std::vector<QRgb>& colours() const { return colours_; }

  private:
    static constexpr std::uint32_t kSlots = 1024;  // at most a quarter full
    static constexpr std::uint32_t kUsed = 0x01000000u;
    static std::uint32_t slot(std::uint32_t key) { return (key * 2654435761u) >> 22; }

    std::array<std::uint32_t, kSlots> keys_{};
    std::array<std::uint8_t, kSlots> indices_{};
    std::vector<QRgb> colours_;
};

// Maps one row of pixels to palette indices; false when a colour lies beyond
// the table's 256.
bool indexRow(const QRgb* pixels, int width, ColourTable& table, std::uint8_t* row) {
    // Most pixels repeat their left neighbour: a run of one colour is looked
    // up once and filled in one go.
    for (int x = 0; x < width;) {
        const QRgb colour = pixels[x];
        int end = x + 1;
        // Four pixels at a time through a long run.
        const std::uint64_t two = std::uint64_t(colour) << 32 | colour;
        while (end + 4 <= width) {
            std::uint64_t a, b;
            std::memcpy(&a, pixels + end, sizeof a);
            std::memcpy(&b, pixels + end + 2, sizeof b);
            if (((a ^ two) | (b ^ two)) != 0) break;
            end += 4;
        }
        while (end < width && pixels[end] == colour) ++end;
        const int index = table.index(colour);
        if (index < 0) return false;
        std::memset(row + x, index, std::size_t(end - x));
        x = end;
    }
    return true;
}

void put16(char* at, std::uint16_t v) {
    qToLittleEndian(v, at);
}
void put32(char* at, std::uint32_t v) {
    qToLittleEndian(v, at);
}

// Fills the two headers and the palette at the start of file.
void writeHead(char* at, const QImage& picture, const std::vector<QRgb>& colours,
               std::uint32_t compression, std::uint32_t dataSize) {
    const std::uint32_t offset = kFileHeader + kInfoHeader + 4 * std::uint32_t(colours.size());
    std::memcpy(at, "BM", 2);
    put32(at + 2, offset + dataSize);
    put16(at + 6, 0);
    put16(at + 8, 0);
    put32(at + 10, offset);
    char* info = at + kFileHeader;
    put32(info, kInfoHeader);
    put32(info + 4, std::uint32_t(picture.width()));
    put32(info + 8, std::uint32_t(picture.height()));  // positive: bottom row first
    put16(info + 12, 1);
    put16(info + 14, 8);
    put32(info + 16, compression);
    put32(info + 20, dataSize);
    const int dpmX = picture.dotsPerMeterX(), dpmY = picture.dotsPerMeterY();
    put32(info + 24, std::uint32_t(dpmX ? dpmX : kDefaultDotsPerMeter));
    put32(info + 28, std::uint32_t(dpmY ? dpmY : kDefaultDotsPerMeter));
    put32(info + 32, std::uint32_t(colours.size()));
    put32(info + 36, std::uint32_t(colours.size()));
    char* entry = info + kInfoHeader;
    for (QRgb c : colours) {
        entry[0] = char(qBlue(c));
        entry[1] = char(qGreen(c));
        entry[2] = char(qRed(c));
        entry[3] = 0;
        entry += 4;
    }
}

bool trueColour(const QImage& picture, QByteArray& file, QString& problem) {
    QBuffer buffer(&file);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "BMP");
    if (!writer.write(picture)) {
        problem = writer.errorString();
        file.clear();
        return false;
    }
    return true;
}

// The 8-bit file of a picture of at most 256 colours: RLE8 while its codes stay
// shorter than the plain rows, else the plain rows. False when the picture
// turns out to hold more colours than the palette.
bool palettised(const QImage& pixels, const QImage& picture, QByteArray& file) {
    const int W = pixels.width(), H = pixels.height();
    ColourTable table;
    std::vector<std::uint8_t> row(std::size_t(W) + 3, 0);
    const qsizetype stride = (qsizetype(W) + 3) & ~qsizetype(3);
    const qsizetype plainSize = stride * H;
    // One scan, bottom row first, learns the palette and makes the RLE8 codes
    // (the palette's order is that in which the scan meets the colours, so
    // the codes need not wait for it), until the codes grow as long as the
    // plain rows would be.
    std::string codes;
    bool rle = true;
    // The codes of the row before (its end of line left out): a row that
    // repeats it, as most rows of a picture of a few lines and dots do, repeats
    // its codes, and its colours are in the palette already.
    std::size_t before = 0, beforeLength = 0;
    const QRgb* previous = nullptr;
    for (int y = H - 1; y >= 0; --y) {
        const QRgb* const line = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
        const bool repeats =
            previous && std::memcmp(line, previous, std::size_t(W) * sizeof(QRgb)) == 0;
        previous = line;
        if (repeats && !rle) continue;
        if (repeats) {
            const std::size_t at = codes.size();
            codes.resize(at + beforeLength);
            std::memcpy(codes.data() + at, codes.data() + before, beforeLength);
            before = at;
        } else {
            if (!indexRow(line, W, table, row.data())) return false;
            if (!rle) continue;
            before = codes.size();
            appendRle8Row(row.data(), W, codes);
            beforeLength = codes.size() - before;
        }
        // End of line between rows, end of bitmap after the last (top) row.
        codes.push_back(0);
        codes.push_back(y > 0 ? 0 : 1);
        rle = qsizetype(codes.size()) < plainSize;
    }
    const std::vector<QRgb>& colours = table.colours();
    const qsizetype head = kFileHeader + kInfoHeader + 4 * qsizetype(colours.size());
    // Beyond this the 32-bit size fields of the headers could not hold the file.
    if (plainSize > qsizetype(0xFFFFFFFFu) - head) return false;

    if (rle) {
        file.resize(head + qsizetype(codes.size()));
        writeHead(file.data(), picture, colours, kRle8, std::uint32_t(codes.size()));
        std::memcpy(file.data() + head, codes.data(), codes.size());
        return true;
    }
    codes = std::string();
    file.resize(head + plainSize);
    writeHead(file.data(), picture, colours, kPlain, std::uint32_t(plainSize));
    char* out = file.data() + head;
    for (int y = H - 1; y >= 0; --y, out += stride) {
        // The fill bytes after each row stay 0.
        indexRow(reinterpret_cast<const QRgb*>(pixels.constScanLine(y)), W, table, row.data());
        std::memcpy(out, row.data(), std::size_t(stride));
    }
    return true;
}

}  // namespace

Encoding saveEncoding() {
    return gSaveEncoding.load(std::memory_order_relaxed);
}

void setSaveEncoding(Encoding encoding) {
    gSaveEncoding.store(encoding, std::memory_order_relaxed);
}

bool exactPalette(const QImage& picture, std::vector<QRgb>& colours) {
    colours.clear();
    if (picture.isNull()) return false;
    const QImage pixels = colourPixels(picture);
    ColourTable table;
    std::vector<std::uint8_t> row(std::size_t(pixels.width()));
    for (int y = pixels.height() - 1; y >= 0; --y)
        if (!indexRow(reinterpret_cast<const QRgb*>(pixels.constScanLine(y)), pixels.width(), table,
                      row.data()))
            return false;
    colours = table.colours();
    return true;
}

void appendRle8Row(const std::uint8_t* row, int width, std::string& out) {
    int i = 0;
    while (i < width) {
        // A run of equal indices, at most 255 to a code.
        int run = 1;
        // Eight indices at a time while they all repeat this one: most of a
        // row is the background.
        const std::uint64_t same = 0x0101010101010101ull * row[i];
        while (i + run + 8 <= width && run + 8 <= 255) {
            std::uint64_t next;
            std::memcpy(&next, row + i + run, sizeof next);
            if (next != same) break;
            run += 8;
        }
        while (i + run < width && run < 255 && row[i + run] == row[i]) ++run;
        if (run >= 2) {
            out.push_back(char(run));
            out.push_back(char(row[i]));
            i += run;
            continue;
        }
        // Unequal neighbours: gather them up to the next run of three or more,
        // which its own code stores in fewer bytes.
        int n = 1;
        while (i + n < width && n < 255) {
            const std::uint8_t* p = row + i + n;
            if (i + n + 2 < width && p[0] == p[1] && p[1] == p[2]) break;
            ++n;
        }
        if (n < 3) {
            // Absolute mode starts at three pixels (0 1 and 0 2 are the end-of-
            // bitmap and delta escapes): one or two are single-pixel runs.
            for (int k = 0; k < n; ++k) {
                out.push_back(1);
                out.push_back(char(row[i + k]));
            }
        } else {
            out.push_back(0);
            out.push_back(char(n));
            out.append(reinterpret_cast<const char*>(row + i), std::size_t(n));
            // Every code starts on a 16-bit boundary.
            if (n & 1) out.push_back(0);
        }
        i += n;
    }
}

bool encode(const QImage& picture, QByteArray& file, QString& problem, Encoding encoding) {
    file.clear();
    if (encoding == Encoding::Smallest && !picture.isNull()) {
        if (palettised(colourPixels(picture), picture, file)) return true;
        file.clear();
    }
    return trueColour(picture, file, problem);
}

}  // namespace bmp
