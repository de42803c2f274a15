#pragma once

#include <array>
#include <cstdint>

// The blank canvas: an uncompressed 8-bit palette bitmap whose pixels all hold
// palette index 15, the near-white background of the first traced picture.
namespace canvas {

inline constexpr std::uint32_t kPaletteBytes = 1024;
inline constexpr std::uint32_t kPixelOffset = 14 + 40 + kPaletteBytes;  // 1078
inline constexpr std::uint8_t kBackgroundIndex = 15;

// Largest canvas the program makes. A side fits the 16 bits that the raster
// painter's fixed-point coordinates keep for whole pixels, and the full-colour
// copy the drawing works on (4 bytes a pixel) stays within 256 MiB.
inline constexpr std::int32_t kMaxSide = 65535;
inline constexpr std::int64_t kMaxPixels = std::int64_t(1) << 26;
// The most memory a picture of the largest canvas takes once decoded, in the
// unit of QImageReader's allocation limit (MiB); readers of the program's
// pictures raise their limit to it.
inline constexpr int kMaxPictureMiB = int((kMaxPixels * 4) >> 20);

// The 256 palette entries as stored: blue, green, red, reserved.
std::array<std::uint8_t, kPaletteBytes> palette();

// Whether a canvas of this size can be made (see the limits above).
bool sizeAllowed(std::int32_t width, std::int32_t height);

// Zero bytes after each row, so that every row is a multiple of 4 bytes long.
std::uint32_t rowFill(std::int32_t width);

// Length of the whole file.
std::uint64_t fileSize(std::int32_t width, std::int32_t height);

// Within the limits the file size always fits the header's 32-bit field.
static_assert(kPixelOffset + kMaxPixels + 3 * std::int64_t(kMaxSide) <= 0xFFFFFFFFLL);

}  // namespace canvas
