#pragma once

#include <algorithm>

#include <QFont>
#include <QImage>
#include <QPainter>
#include <QRgb>
#include <QString>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "fs/durable_file.h"

// The named colours of the drawing.
namespace colours {
inline constexpr QRgb Black = qRgb(0, 0, 0);
inline constexpr QRgb White = qRgb(255, 255, 255);
inline constexpr QRgb Red = qRgb(255, 0, 0);
inline constexpr QRgb Orange = qRgb(255, 165, 0);
inline constexpr QRgb Green = qRgb(0, 128, 0);
inline constexpr QRgb Blue = qRgb(0, 0, 255);
}  // namespace colours

// One full-colour picture in memory and the painter that draws on it.
//
// Everything is drawn without antialiasing, so ticks, dots and markers land on
// whole pixels and stay crisp. Coordinates are pixels from the top-left corner;
// whatever falls outside the picture is clipped.
class DrawingSurface {
  public:
    enum class Load { Done, CannotOpen, CannotDecode };

    DrawingSurface();
    ~DrawingSurface();
    DrawingSurface(const DrawingSurface&) = delete;
    DrawingSurface& operator=(const DrawingSurface&) = delete;

    // Reads the file whole, closes it at once and decodes it by its content
    // (whatever its name) into a full-colour picture, which then replaces the
    // one held. On failure the picture held stays and message says why, naming
    // the path.
    Load load(const QString& path, QString& message);

    // Lets Qt's image readers decode a picture of the largest canvas (their
    // default refuses pictures of more than 128 MiB). Every reader of the
    // program's pictures calls it before reading.
    static void allowCanvasSizedPictures();

    int width() const { return width_; }
    int height() const { return height_; }
    QSize size() const { return image_.size(); }
    const QImage& image() const { return image_; }

    // Starts again on a copy of picture (a loaded canvas, say, and what was
    // drawn on it), with the pen as after load().
    void restart(const QImage& picture);

    // Lets go of the picture and its painter; nothing draws until load() or
    // restart().
    void release();

    void clear(QRgb colour);
    // Later lines, rectangles and ellipses use this pen.
    void pen(QRgb colour, int width = 2);
    void line(int x1, int y1, int x2, int y2);
    // Outlines of the box from (x, y) to (x + w, y + h) and of the ellipse inside it.
    void rectangle(int x, int y, int w, int h);
    void ellipse(int x, int y, int w, int h);
    // Label text in black, the top-left corner of its line box at (x, y).
    void text(const QString& text, double x, double y);

    // While a layer is set (width x height bytes, all 0 at first), every
    // pixel that a stamped shape sets is noted in it as well, by the code of
    // its colour (colourCode()); once anything else draws meanwhile (the
    // painter itself, or a colour without a code) the layer no longer holds
    // all that was drawn and layerWhole() turns false. nullptr ends it
    // (layerWhole() still tells about the layer that ended).
    void recordInto(std::vector<std::uint8_t>* layer) {
        if (layer) layerWhole_ = true;
        layer_ = layer;
        forgetPuts();
    }
    bool layerWhole() const { return layerWhole_; }
    // 1 to 5 for the colours that a layer can hold, 0 for any other.
    static std::uint8_t colourCode(QRgb colour);
    // Sets pixels as the stamps did: each entry is a pixel's offset (y *
    // width + x) times 8 plus its colour code.
    void setPixels(const std::vector<std::uint32_t>& pixels);

    // Writes the picture as a BMP file, replacing the file whole; on failure
    // the old file stays and message says why, naming the path.
    bool save(const QString& path, QString& message) const;
    // The same in two halves, for any picture and on any thread: the picture
    // encoded as the surface's are (false with message naming path when it
    // cannot be), and the encoded file written through the whole-file writer,
    // flushed to the disk or not as flush says.
    static bool encodeImage(const QImage& picture, const QString& path, QByteArray& bytes,
                            QString& message);
    static bool writeEncoded(const QByteArray& bytes, const QString& path, QString& message,
                             durable::Flush flush = durable::Flush::ToDisk);
    // encodeImage() of the picture as drawn so far.
    bool encode(const QString& path, QByteArray& bytes, QString& message) const;
    // A copy of the picture as drawn so far.
    QImage snapshot() const { return image_.copy(); }

  private:
    enum class Shape { Rectangle, Ellipse, Line };
    // The pixels that the painter covers for a small shape drawn at (0, 0):
    // a box of w x h, or a line from (0, 0) to (w, h).
    struct Stamp {
        std::vector<QPoint> pixels;  // column by column, from the left
        QRect bounds;                // of the pixels
        // The index of the first pixel of each column from the left one, and
        // the number of pixels after the last: a stamp cut by the picture's
        // left or right edge sets a run of its pixels.
        std::vector<std::uint32_t> columnStart;
        // The pixels as steps from the stamp's place along rows of
        // offsetWidth pixels (0: not worked out yet), in the pixels' order.
        mutable std::vector<qsizetype> offsets;
        mutable int offsetWidth = 0;
    };

    void begin();
    // Gives the painter the pen last asked for, before it draws itself.
    void applyPen();
    bool boxVisible(qint64 x, qint64 y, qint64 w, qint64 h) const;
    void outline(Shape shape, int x, int y, int w, int h);
    // The stamp of the shape in the current pen width; null when there are too
    // many shapes to keep.
    const Stamp* stamp(Shape shape, int w, int h);
    void put(const Stamp& st, int x, int y);
    // The stamp's pixels as steps along rows of the picture's width.
    const std::vector<qsizetype>& offsetsOf(const Stamp& st) const {
        return st.offsetWidth == width_ ? st.offsets : workOutOffsets(st);
    }
    const std::vector<qsizetype>& workOutOffsets(const Stamp& st) const;

    QImage image_;
    std::unique_ptr<QPainter> painter_;
    QFont font_;
    double ascent_ = 0;
    bool fontReady_ = false;  // the painter has the font, ascent_ is known
    QRgb penColour_ = colours::Black;
    int penWidth_ = 0;                     // 0 until the first pen is set
    QRgb painterColour_ = colours::Black;  // the pen the painter holds
    int painterWidth_ = 0;
    std::unordered_map<std::uint64_t, Stamp> stamps_;  // its elements never move
    struct LastStamp {
        std::uint64_t key = 0;
        const Stamp* stamp = nullptr;
    };
    LastStamp lastStamp_[3];  // by shape
    // The painter draws on its own: a layer being recorded misses it.
    void painterDraws() {
        if (layer_) layerWhole_ = false;
        forgetPuts();
        changedAll_ = true;
    }
    // The rows changed since the surface was restarted from a picture
    // (restartedFrom_, its cache key; 0 for none): a restart from the same
    // picture copies those rows back alone.
    qint64 restartedFrom_ = 0;
    bool changedAll_ = true;
    int changedTop_ = 0, changedBottom_ = -1;
    void changedRows(qint64 top, qint64 bottom) {
        changedTop_ = int(std::min<qint64>(changedTop_, std::max<qint64>(top, 0)));
        changedBottom_ = int(std::max<qint64>(changedBottom_, std::min<qint64>(bottom, height_ - 1)));
    }

    // The last stamps put, each where and in which colour. A stamp put again
    // at the same place in the same colour, with nothing of another colour
    // put over it since, changes no pixel and is passed over: a long survey's
    // track steps by less than half a pixel a position, and its marker and
    // step were stamped on the same pixels at every position.
    struct LastPut {
        const Stamp* stamp = nullptr;  // nullptr: the entry holds nothing
        int x = 0, y = 0;
        QRgb colour = 0;
        qint64 left = 0, top = 0, right = 0, bottom = 0;  // the pixels it covers
    };
    static constexpr int kLastPuts = 4;
    LastPut lastPuts_[kLastPuts];
    int nextPut_ = 0;
    void forgetPuts() {
        for (LastPut& p : lastPuts_) p.stamp = nullptr;
    }

    std::vector<std::uint8_t>* layer_ = nullptr;
    bool layerWhole_ = true;
    uchar* bits_ = nullptr;  // the pixels the painter draws into
    qsizetype bytesPerLine_ = 0;
    int width_ = 0, height_ = 0;  // the picture's, asked for with every stamp
    // The layer's code of the pen colour, worked out for codeOf_.
    QRgb codeOf_ = 0;
    std::uint8_t code_ = 0;
};
