#include <QBuffer>
#include <QImageReader>

#include "fuzz_target.h"
#include "pictures/drawing_surface.h"

// The canvas is loaded by its content, whatever lies at its path: a damaged or
// foreign picture must give a message, never a crash.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::World& w = fuzz::world();
    const QString path = w.proc->paths().canvas();
    w.put(path, data, size);
    {
        // Pictures of many millions of pixels only measure the decoder's memset;
        // the refusal of oversized claims has its own test. Keep the run quick.
        QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        QImageReader reader(&buffer);
        const QSize claimed = reader.size();
        if (claimed.isValid() && qint64(claimed.width()) * claimed.height() > 4'000'000) return 0;
    }
    DrawingSurface surface;
    QString message;
    if (surface.load(path, message) == DrawingSurface::Load::Done) {
        // What loads must be drawable: the trace drawing's first strokes.
        surface.pen(colours::Black, 2);
        surface.line(1, surface.height() - 1, surface.width() - 1, surface.height() - 1);
        surface.ellipse(3, 3, 2, 2);
        surface.text(QStringLiteral("Step X = 2.9 m;"), 10, 4);
    }
    return 0;
}
