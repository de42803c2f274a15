#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <cstdlib>

#include "fuzz_target.h"
#include "pictures/bmp_encoder.h"

namespace {

QImage decode(QByteArray bytes) {
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    return reader.read().convertToFormat(QImage::Format_RGB32);
}

}  // namespace

// A picture made from the fuzzer's bytes (its width, its height, the number of
// colours and then one colour choice per pixel) is saved as the drawing saves
// pictures and read back: it must decode to the pixels of its 24-bit file.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::world();
    if (size < 3) return 0;
    const int w = 1 + data[0] % 97, h = 1 + data[1] % 23;
    // Up to 300 colours, so the 24-bit fallback is reached too.
    const int colours = 1 + (data[2] * 300) / 256;
    QImage picture(w, h, QImage::Format_RGB32);
    size_t next = 3;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Past the end of the input the last byte repeats: long runs.
            const unsigned pick = next < size ? data[next++] : data[size - 1];
            const unsigned c = (pick * 7919u + unsigned(x * (pick & 1))) % unsigned(colours);
            picture.setPixel(x, y, qRgb(int(c & 0xFF), int((c * 37) & 0xFF), int(c >> 8)));
        }
    QByteArray file;
    QString problem;
    if (!bmp::encode(picture, file, problem)) std::abort();
    QByteArray reference;
    {
        QBuffer buffer(&reference);
        buffer.open(QIODevice::WriteOnly);
        QImageWriter(&buffer, "BMP").write(picture);
    }
    if (decode(file) != decode(reference)) std::abort();
    return 0;
}
