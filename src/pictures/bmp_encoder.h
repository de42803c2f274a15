#pragma once

#include <QByteArray>
#include <QImage>
#include <QRgb>
#include <QString>
#include <cstdint>
#include <string>
#include <vector>

// Writes pictures as Windows bitmap files, as small as the format allows
// without changing a pixel.
//
// A traced picture holds a handful of colours on a mostly flat background, so
// it is stored with 8 bits a pixel and a palette of exactly the colours it
// holds, run-length encoded (BI_RLE8) when that is shorter than the plain rows.
// A picture of more than 256 colours (one drawn on a photograph put in place of
// the canvas, say) is written with 24 bits a pixel as Qt's own BMP writer does.
// Either way every decoder gives back the very pixels of the picture.
namespace bmp {

enum class Encoding {
    Smallest,    // 8-bit palette, RLE8 where shorter; 24-bit above 256 colours
    TrueColour,  // always 24-bit, as Qt's BMP writer makes it
};

// Encodes the picture into file. False (and problem says why) only when the
// picture cannot be encoded at all, a null picture for instance.
bool encode(const QImage& picture, QByteArray& file, QString& problem,
            Encoding encoding = Encoding::Smallest);

// The encoding that DrawingSurface::save() uses: Smallest, unless a test has
// asked for the 24-bit files that the smaller ones must decode to.
Encoding saveEncoding();
void setSaveEncoding(Encoding encoding);

// The colours of the picture (opaque, alpha dropped) in the order a bottom-up scan
// meets them, when there are at most 256 of them; false otherwise.
bool exactPalette(const QImage& picture, std::vector<QRgb>& colours);

// Appends one row of palette indices in BI_RLE8 codes, without the end-of-line
// or end-of-bitmap escape that follows it.
void appendRle8Row(const std::uint8_t* row, int width, std::string& out);

}  // namespace bmp
