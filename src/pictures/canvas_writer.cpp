#include "pictures/canvas_writer.h"

#include <QFile>
#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>

#include "fs/file_steps.h"
#include "fs/kemdra_error.h"
#include "fs/plain_file.h"
#include "processor/processor.h"

namespace {

void put16(std::string& out, std::uint16_t v) {
    out.push_back(char(v & 0xFF));
    out.push_back(char(v >> 8));
}

void put32(std::string& out, std::uint32_t v) {
    for (int shift = 0; shift < 32; shift += 8) out.push_back(char((v >> shift) & 0xFF));
}

// Opens the canvas for writing, creating or truncating it: no other program
// may open it meanwhile (where the system allows that), so nobody reads a
// half-written canvas, and a pipe in its place is refused at once.
std::FILE* openExclusive(const QString& path) {
    return textfile::openForWritingAlone(path);
}

}  // namespace

namespace canvas {

std::array<std::uint8_t, kPaletteBytes> palette() {
    // Entries 0 to 15: the fixed colours (red, green, blue).
    static constexpr std::uint8_t fixed[16][3] = {
        {0, 0, 0},       {255, 0, 0},    {0, 255, 0},     {0, 0, 255},
        {255, 255, 255}, {255, 255, 0},  {255, 0, 255},   {0, 255, 255},
        {255, 0, 128},   {255, 128, 64}, {128, 64, 0},    {0, 128, 128},
        {128, 0, 0},     {128, 0, 128},  {128, 128, 255}, {255, 250, 255}};
    std::array<std::uint8_t, kPaletteBytes> bytes{};
    std::uint8_t r = 0, g = 0, b = 0;
    for (int i = 0; i < 256; ++i) {
        if (i < 16) {
            r = fixed[i][0];
            g = fixed[i][1];
            b = fixed[i][2];
        } else {
            // The rest of the palette runs on from entry 15 by a fixed step;
            // the byte arithmetic wraps modulo 256.
            r = std::uint8_t(r + 10);
            g = std::uint8_t(g + 30);
            b = std::uint8_t(b + 20);
        }
        // Stored blue, green, red, reserved (0).
        bytes[4 * i] = b;
        bytes[4 * i + 1] = g;
        bytes[4 * i + 2] = r;
    }
    return bytes;
}

bool sizeAllowed(std::int32_t width, std::int32_t height) {
    return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide &&
           std::int64_t(width) * height <= kMaxPixels;
}

std::uint32_t rowFill(std::int32_t width) {
    return std::uint32_t((3 * std::int64_t(width)) % 4);
}

std::uint64_t fileSize(std::int32_t width, std::int32_t height) {
    return kPixelOffset + std::uint64_t(height) * (std::uint64_t(width) + rowFill(width));
}

}  // namespace canvas

void Processor::CreateBmp8() {
    const std::int32_t W = Vararr[Slot::Width];
    const std::int32_t H = Vararr[Slot::Height];
    const QString path = paths_.canvas();
    if (!canvas::sizeAllowed(W, H)) {
        QString message = QStringLiteral(
                              "The canvas %1 cannot be made %2 by %3 pixels: X and Y must each "
                              "lie between 1 and %4, and X times Y must not exceed %5 pixels")
                              .arg(displayPath(path))
                              .arg(W)
                              .arg(H)
                              .arg(canvas::kMaxSide)
                              .arg(canvas::kMaxPixels);
        // A control file cut short reads as 0 in the slots it lacks; the
        // operator must learn that the file is at fault, not the panel.
        if (controlRead_.lines <= int(Slot::Height) && !controlRead_.path.isEmpty())
            message += QStringLiteral(
                           ". The control file %1 holds %2 of its 12 lines, so %3 "
                           "missing: open the project again to write it whole")
                           .arg(displayPath(controlRead_.path))
                           .arg(controlRead_.lines)
                           .arg(controlRead_.lines < int(Slot::Width)
                                    ? QStringLiteral("X and Y (lines 6 and 7) are")
                                    : QStringLiteral("Y (line 7) is"));
        throw KemdraError(message);
    }
    const std::uint32_t P = canvas::rowFill(W);

    std::string head;
    head.reserve(canvas::kPixelOffset);
    // File header.
    put16(head, 0x4D42);  // "BM"
    put32(head, std::uint32_t(canvas::fileSize(W, H)));
    put16(head, 0);
    put16(head, 0);
    put32(head, canvas::kPixelOffset);
    // Information header; a positive height stores the bottom row first.
    put32(head, 40);
    put32(head, std::uint32_t(W));
    put32(head, std::uint32_t(H));
    put16(head, 1);  // colour planes
    put16(head, 8);  // bits per pixel
    put32(head, 0);  // no compression
    put32(head, 0);  // image size (may be 0 when uncompressed)
    put32(head, 0);  // horizontal resolution
    put32(head, 0);  // vertical resolution
    put32(head, 0);  // colours used: 0 means all 256
    put32(head, 0);  // important colours
    const auto pal = canvas::palette();
    head.append(reinterpret_cast<const char*>(pal.data()), pal.size());

    // Every row is alike: W pixels of the background index, then the fill.
    std::string row(std::size_t(W) + P, '\0');
    std::fill(row.begin(), row.begin() + W, char(canvas::kBackgroundIndex));

    std::FILE* f = nullptr;
    canvasError_ = filesteps::perform(filesteps::Step::Create, path, [&] {
        f = openExclusive(path);
        return f ? 0 : (errno ? errno : EIO);
    });
    // A canvas that cannot be opened (folder missing, file held by another
    // program, no room for a new file) is left as it is; the trace drawing then
    // loads what it finds, and when it finds nothing it tells this reason, not
    // merely that the file is missing.
    if (!f) return;

    // Rows go out a block at a time. Every write, the flush and the close are
    // checked: a canvas cut short by a full disk would otherwise load with a
    // band of black rows, or not at all, and be drawn on as if it were whole.
    constexpr std::size_t kBlockBytes = std::size_t(1) << 20;
    const std::int32_t rowsPerBlock =
        std::int32_t(std::max<std::size_t>(1, kBlockBytes / row.size()));
    std::string block;
    block.reserve(std::size_t(std::min(rowsPerBlock, H)) * row.size());
    for (std::int32_t r = 0; r < std::min(rowsPerBlock, H); ++r) block += row;

    auto put = [&](const char* data, std::size_t size) {
        int err = filesteps::before(filesteps::Step::Write, path);
        errno = 0;
        if (!err && std::fwrite(data, 1, size, f) != size) err = errno ? errno : EIO;
        return err;
    };
    int err = put(head.data(), head.size());
    for (std::int32_t y = 0; y < H && !err; y += rowsPerBlock)
        err = put(block.data(), std::size_t(std::min(rowsPerBlock, H - y)) * row.size());
    errno = 0;
    if (!err && std::fflush(f) != 0) err = errno ? errno : EIO;
    if (std::fclose(f) != 0 && !err) err = errno ? errno : EIO;
    if (err) {
        // Half a canvas is worse than none: the drawing and a later merge
        // then stop at the missing file instead of drawing on it.
        QFile::remove(path);
        throw KemdraError(QStringLiteral("%1: cannot write the canvas (%2)")
                              .arg(displayPath(path), QString::fromLocal8Bit(std::strerror(err))));
    }
}
