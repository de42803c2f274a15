#include "pictures/drawing_surface.h"

#include <QBuffer>
#include <QFontMetricsF>
#include <QImageReader>
#include <QLineF>
#include <QPen>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "fs/durable_file.h"
#include "fs/kemdra_error.h"
#include "fs/plain_file.h"
#include "pictures/bmp_encoder.h"
#include "pictures/canvas_writer.h"

namespace {

// Anything drawn further out than this margin cannot reach the picture: pens
// are 2 pixels wide and boxes a few pixels large.
constexpr int kMargin = 16;
// Beyond this distance an end point is brought in by clipping the line, so the
// painter's fixed-point arithmetic never sees an outlandish coordinate.
constexpr int kFar = 1 << 20;
// Rectangles and ellipses up to this size are stamped (see outline()), and
// lines up to this far in each direction.
constexpr int kStampMax = 16;
constexpr int kLineStampMax = 64;
// Stamps kept per surface at most; a track of many different steps draws the
// rest through the painter.
constexpr size_t kStampsKept = 4096;

QPen flatPen(QRgb colour, int width) {
    // Flat ends, so a line ends at its end points and a tick is exactly as long as asked.
    return QPen(QBrush(QColor(colour)), width, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
}

// Cuts the line p..q to the box [lo, hi] (Liang-Barsky); false when nothing
// of it lies inside.
bool clipLine(QPointF& p, QPointF& q, const QPointF& lo, const QPointF& hi) {
    double t0 = 0, t1 = 1;
    const double dx = q.x() - p.x(), dy = q.y() - p.y();
    auto edge = [&](double den, double num) {
        // den * t <= num must hold on the kept part.
        if (den == 0) return num >= 0;
        const double t = num / den;
        if (den < 0) {
            if (t > t1) return false;
            t0 = std::max(t0, t);
        } else {
            if (t < t0) return false;
            t1 = std::min(t1, t);
        }
        return true;
    };
    if (!edge(-dx, p.x() - lo.x()) || !edge(dx, hi.x() - p.x()) || !edge(-dy, p.y() - lo.y()) ||
        !edge(dy, hi.y() - p.y()))
        return false;
    const QPointF start = p;
    p = QPointF(start.x() + t0 * dx, start.y() + t0 * dy);
    q = QPointF(start.x() + t1 * dx, start.y() + t1 * dy);
    return true;
}

}  // namespace

DrawingSurface::DrawingSurface() {
    // The label font: Arial 12 pt at 96 dots per inch. Where Arial itself is
    // missing, its metric twins: fontconfig gives Liberation Sans for it on
    // Linux, and a system without fontconfig (Qt's offscreen platform on
    // Windows, a Windows without Arial) finds them by their own names.
    font_.setFamilies(
        {QStringLiteral("Arial"), QStringLiteral("Liberation Sans"), QStringLiteral("Arimo")});
    font_.setPixelSize(16);
    font_.setStyleStrategy(QFont::NoAntialias);
    // Hinted vertically only, as Debian's fontconfig hints by default: the
    // same glyph places whatever the machine's font settings, and on the
    // platforms without fontconfig too (Qt's own default there is full hinting).
    font_.setHintingPreference(QFont::PreferVerticalHinting);
}

DrawingSurface::~DrawingSurface() = default;

void DrawingSurface::allowCanvasSizedPictures() {
    // The limit belongs to the whole process; set once, also when pictures
    // are read on several threads.
    static const bool raised = [] {
        const int limit = QImageReader::allocationLimit();  // 0: no limit
        if (limit != 0 && limit < canvas::kMaxPictureMiB)
            QImageReader::setAllocationLimit(canvas::kMaxPictureMiB);
        return true;
    }();
    (void)raised;
}

DrawingSurface::Load DrawingSurface::load(const QString& path, QString& message) {
    allowCanvasSizedPictures();
    // Opened as a plain file only: a pipe in the canvas's place must not hold
    // the drawing for ever.
    textfile::PlainFile file(path);
    if (!file.isOpen()) {
        message = file.special() ? file.problem()
                                 : QStringLiteral("Cannot open %1 (%2)")
                                       .arg(displayPath(path),
                                            QString::fromLocal8Bit(std::strerror(file.error())));
        return Load::CannotOpen;
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(file.size()));
    char chunk[1 << 16];
    size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, file.stream())) > 0)
        bytes.append(chunk, qsizetype(got));
    if (std::ferror(file.stream())) {
        message = QStringLiteral("Cannot read %1 (%2)")
                      .arg(displayPath(path), QString::fromLocal8Bit(std::strerror(errno)));
        return Load::CannotOpen;
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setDecideFormatFromContent(true);
    // Nothing larger than a canvas can be one of ours; refusing it before
    // decoding keeps a damaged header from claiming a picture of gigabytes.
    const QSize claimed = reader.size();
    if (claimed.isValid() &&
        std::int64_t(claimed.width()) * claimed.height() > canvas::kMaxPixels) {
        message = QStringLiteral(
                      "%1 cannot be read as a picture (it claims %2 x %3 pixels, more "
                      "than a canvas can have)")
                      .arg(displayPath(path))
                      .arg(claimed.width())
                      .arg(claimed.height());
        return Load::CannotDecode;
    }
    QImage decoded = reader.read();
    if (decoded.isNull()) {
        message = QStringLiteral("%1 cannot be read as a picture (%2)")
                      .arg(displayPath(path), reader.errorString());
        return Load::CannotDecode;
    }
    painter_.reset();
    image_ = decoded.convertToFormat(QImage::Format_RGB32);
    decoded = QImage();  // image_ alone owns its pixels now (see begin())
    begin();
    return Load::Done;
}

void DrawingSurface::begin() {
    forgetPuts();
    restartedFrom_ = 0;
    changedAll_ = true;
    painter_ = std::make_unique<QPainter>(&image_);
    // The painter works on these pixels; the stamps in outline() write the
    // same ones. The picture shares them with no other image at this point,
    // so asking for them does not copy them away from the painter.
    bits_ = image_.bits();
    bytesPerLine_ = image_.bytesPerLine();
    width_ = image_.width();
    height_ = image_.height();
    painter_->setRenderHint(QPainter::Antialiasing, false);
    painter_->setRenderHint(QPainter::TextAntialiasing, false);
    // The font is looked up at the first label: a surface that draws none
    // (the pictures drawn on the other cores start from a copy with the
    // labels on it) never loads it.
    fontReady_ = false;
    penColour_ = colours::Black;
    penWidth_ = 2;
    painterColour_ = penColour_;
    painterWidth_ = penWidth_;
    painter_->setPen(flatPen(penColour_, penWidth_));
}

void DrawingSurface::restart(const QImage& picture) {
    if (painter_ && image_.size() == picture.size() && image_.format() == picture.format() &&
        image_.bytesPerLine() == picture.bytesPerLine()) {
        // The same pixels again, without a new picture and painter: only the
        // rows stamps changed, after a picture drawn from the same start.
        if (!changedAll_ && restartedFrom_ == picture.cacheKey()) {
            if (changedTop_ <= changedBottom_) {
                const qsizetype from = qsizetype(changedTop_) * bytesPerLine_;
                std::memcpy(bits_ + from, picture.constBits() + from,
                            size_t(qsizetype(changedBottom_ - changedTop_ + 1) * bytesPerLine_));
            }
        } else {
            std::memcpy(bits_, picture.constBits(), size_t(picture.sizeInBytes()));
        }
        restartedFrom_ = picture.cacheKey();
        changedAll_ = false;
        changedTop_ = height_;
        changedBottom_ = -1;
        forgetPuts();
        image_.setDotsPerMeterX(picture.dotsPerMeterX());
        image_.setDotsPerMeterY(picture.dotsPerMeterY());
        penColour_ = colours::Black;
        penWidth_ = 2;
        return;
    }
    painter_.reset();
    image_ = picture.copy();
    begin();
}

void DrawingSurface::release() {
    forgetPuts();
    painter_.reset();
    image_ = QImage();
    bits_ = nullptr;
    width_ = height_ = 0;
}

void DrawingSurface::clear(QRgb colour) {
    painterDraws();
    if (painter_) painter_->fillRect(image_.rect(), QColor(colour));
}

void DrawingSurface::pen(QRgb colour, int width) {
    // Only noted here: dots and markers are stamped in this colour without the
    // painter, and a picture run changes the colour several times a position.
    // The painter gets the pen when it draws itself (applyPen()).
    if (!painter_) return;
    penColour_ = colour;
    penWidth_ = width;
}

void DrawingSurface::applyPen() {
    if (penColour_ == painterColour_ && penWidth_ == painterWidth_) return;
    painterColour_ = penColour_;
    painterWidth_ = penWidth_;
    painter_->setPen(flatPen(penColour_, penWidth_));
}

void DrawingSurface::line(int x1, int y1, int x2, int y2) {
    if (!painter_) return;
    if (std::abs(qint64(x1)) <= kFar && std::abs(qint64(y1)) <= kFar &&
        std::abs(qint64(x2)) <= kFar && std::abs(qint64(y2)) <= kFar) {
        // A track step is a short line, drawn tens of thousands of times a
        // picture with the same few shapes: stamped like the dots (a line
        // moved by whole pixels covers the same pixels moved likewise).
        const int dx = x2 - x1, dy = y2 - y1;
        if (std::abs(dx) <= kLineStampMax && std::abs(dy) <= kLineStampMax) {
            if (const Stamp* st = stamp(Shape::Line, dx, dy)) {
                put(*st, x1, y1);
                return;
            }
        }
        painterDraws();
        applyPen();
        painter_->drawLine(x1, y1, x2, y2);
        return;
    }
    QPointF p(x1, y1), q(x2, y2);
    if (clipLine(p, q, QPointF(-kMargin, -kMargin),
                 QPointF(width() + kMargin, height() + kMargin))) {
        painterDraws();
        applyPen();
        painter_->drawLine(QLineF(p, q));
    }
}

bool DrawingSurface::boxVisible(qint64 x, qint64 y, qint64 w, qint64 h) const {
    return x + w >= -kMargin && y + h >= -kMargin && x <= width() + kMargin &&
           y <= height() + kMargin;
}

void DrawingSurface::rectangle(int x, int y, int w, int h) {
    outline(Shape::Rectangle, x, y, w, h);
}

void DrawingSurface::ellipse(int x, int y, int w, int h) {
    outline(Shape::Ellipse, x, y, w, h);
}

void DrawingSurface::outline(Shape shape, int x, int y, int w, int h) {
    if (!painter_ || !boxVisible(x, y, w, h)) return;
    if (w >= 0 && h >= 0 && w <= kStampMax && h <= kStampMax) {
        // A picture run draws millions of dots and markers, each a few pixels
        // large, and stroking each through the painter costs microseconds.
        // Without antialiasing a shape moved by whole pixels covers the same
        // pixels moved likewise, so the pixels the painter covers are learnt
        // once per shape and size and then set directly in the pen colour.
        if (const Stamp* st = stamp(shape, w, h)) {
            put(*st, x, y);
            return;
        }
    }
    painterDraws();
    applyPen();
    if (shape == Shape::Rectangle)
        painter_->drawRect(QRectF(x, y, w, h));
    else
        painter_->drawEllipse(QRectF(x, y, w, h));
}

void DrawingSurface::put(const Stamp& st, int x, int y) {
    const int W = width(), H = height();
    const QRgb colour = 0xFF000000u | penColour_;
    const qint64 left = qint64(x) + st.bounds.left(), top = qint64(y) + st.bounds.top();
    const qint64 right = qint64(x) + st.bounds.right(), bottom = qint64(y) + st.bounds.bottom();
    if (right < 0 || bottom < 0 || left >= W || top >= H) return;
    changedRows(top, bottom);
    // The same stamp at the same place in the same colour as before, with
    // nothing of another colour over it since: every pixel (and every code of
    // the layer) already is what it would set.
    int same = -1;
    for (int k = 0; k < kLastPuts; ++k) {
        LastPut& p = lastPuts_[k];
        if (!p.stamp) continue;
        if (p.stamp == &st && p.x == x && p.y == y && p.colour == colour) return;
        if (p.stamp == &st) same = k;
        // Another colour over any of its pixels: it is no longer all there.
        if (p.colour != colour && left <= p.right && p.left <= right && top <= p.bottom &&
            p.top <= bottom)
            p.stamp = nullptr;
    }
    LastPut& kept = lastPuts_[same >= 0 ? same : nextPut_];
    if (same < 0) nextPut_ = (nextPut_ + 1) % kLastPuts;
    kept = {&st, x, y, colour, left, top, right, bottom};
    const bool inside = left >= 0 && top >= 0 && right < W && bottom < H;
    std::uint8_t code = 0;
    std::uint8_t* layer = nullptr;
    if (layer_) {
        if (codeOf_ != colour) {
            codeOf_ = colour;
            code_ = colourCode(penColour_);
        }
        code = code_;
        if (code == 0) layerWhole_ = false;
    }
    if (bytesPerLine_ == qsizetype(W) * qsizetype(sizeof(QRgb))) {
        // The rows of pixels follow one another as those of the layer do:
        // each pixel lies one step from the stamp's place in both.
        const std::vector<qsizetype>& offsets = offsetsOf(st);
        const qsizetype at = qsizetype(y) * W + x;
        QRgb* const pixels = reinterpret_cast<QRgb*>(bits_);
        if (layer_) layer = layer_->data();
        const std::size_t n = offsets.size();
        if (inside) {  // wholly inside: no checks
            if (layer)
                for (std::size_t k = 0; k < n; ++k) layer[at + offsets[k]] = code;
            for (std::size_t k = 0; k < n; ++k) pixels[at + offsets[k]] = colour;
            return;
        }
        if (top >= 0 && bottom < H) {
            // Cut by the left or right edge alone, as a long survey's column
            // on the left edge is: the columns inside are a run of pixels.
            const std::size_t from = left < 0 ? st.columnStart[size_t(-left)] : 0;
            const std::size_t to =
                right >= W ? st.columnStart[size_t(qint64(W) - left)] : n;
            if (layer)
                for (std::size_t k = from; k < to; ++k) layer[at + offsets[k]] = code;
            for (std::size_t k = from; k < to; ++k) pixels[at + offsets[k]] = colour;
            return;
        }
        // Within the kept distance of the picture, x and y and the stamp's
        // steps are small: one unsigned comparison tells a side.
        for (std::size_t k = 0; k < n; ++k) {
            const QPoint& p = st.pixels[k];
            if (unsigned(x + p.x()) >= unsigned(W) || unsigned(y + p.y()) >= unsigned(H)) continue;
            pixels[at + offsets[k]] = colour;
            if (layer) layer[at + offsets[k]] = code;
        }
        return;
    }
    if (layer_) {
        layer = layer_->data();
        for (const QPoint& p : st.pixels) {
            const qint64 px = qint64(x) + p.x(), py = qint64(y) + p.y();
            if (!inside && (px < 0 || py < 0 || px >= W || py >= H)) continue;
            layer[py * W + px] = code;
        }
    }
    for (const QPoint& p : st.pixels) {
        const qint64 px = qint64(x) + p.x(), py = qint64(y) + p.y();
        if (px < 0 || py < 0 || px >= W || py >= H) continue;
        reinterpret_cast<QRgb*>(bits_ + py * bytesPerLine_)[px] = colour;
    }
}

const std::vector<qsizetype>& DrawingSurface::workOutOffsets(const Stamp& own) const {
    // A stamp is this surface's own, and its pictures keep their width
    // between restarts: worked out once a stamp, mostly.
    const int W = width();
    own.offsets.clear();
    own.offsets.reserve(own.pixels.size());
    for (const QPoint& p : own.pixels) own.offsets.push_back(qsizetype(p.y()) * W + p.x());
    own.offsetWidth = W;
    return own.offsets;
}

namespace {
constexpr QRgb kCodedColours[] = {
    0, colours::Black, colours::Red, colours::Orange, colours::Green, colours::Blue};
}

std::uint8_t DrawingSurface::colourCode(QRgb colour) {
    for (std::uint8_t c = 1; c < std::size(kCodedColours); ++c)
        if ((kCodedColours[c] & 0xFFFFFFu) == (colour & 0xFFFFFFu)) return c;
    return 0;
}

void DrawingSurface::setPixels(const std::vector<std::uint32_t>& pixels) {
    if (!painter_) return;
    forgetPuts();
    changedAll_ = true;
    const int W = width();
    for (const std::uint32_t p : pixels) {
        const std::uint32_t offset = p >> 3;
        reinterpret_cast<QRgb*>(bits_ + qsizetype(offset / W) * bytesPerLine_)[offset % W] =
            0xFF000000u | kCodedColours[p & 7];
    }
}

const DrawingSurface::Stamp* DrawingSurface::stamp(Shape shape, int w, int h) {
    // w and h lie within +-kLineStampMax here, the pen width is small.
    const std::uint64_t key = std::uint64_t(shape) | std::uint64_t(std::uint16_t(penWidth_)) << 8 |
                              std::uint64_t(std::uint16_t(w)) << 24 |
                              std::uint64_t(std::uint16_t(h)) << 40;
    // Most calls ask for the same stamp as the call before for that shape.
    LastStamp& last = lastStamp_[size_t(shape)];
    if (last.stamp && last.key == key) return last.stamp;
    const auto found = stamps_.find(key);
    if (found != stamps_.end()) {
        last = {key, &found->second};
        return last.stamp;
    }
    if (stamps_.size() >= kStampsKept || penWidth_ < 0 || penWidth_ > 64) return nullptr;
    // Drawn by the painter on a transparent scratch picture with the same pen
    // and hints, away from its edges; a line from the origin may run up or left.
    const int pad = penWidth_ + 2;
    const int ox = pad + std::max(0, -w), oy = pad + std::max(0, -h);
    QImage scratch(std::abs(w) + 2 * pad + 1, std::abs(h) + 2 * pad + 1, QImage::Format_ARGB32);
    scratch.fill(Qt::transparent);
    {
        QPainter p(&scratch);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.setPen(flatPen(penColour_, penWidth_));
        if (shape == Shape::Rectangle)
            p.drawRect(QRectF(ox, oy, w, h));
        else if (shape == Shape::Ellipse)
            p.drawEllipse(QRectF(ox, oy, w, h));
        else
            p.drawLine(ox, oy, ox + w, oy + h);
    }
    Stamp st;
    for (int x = 0; x < scratch.width(); ++x)
        for (int y = 0; y < scratch.height(); ++y)
            if (qAlpha(scratch.pixel(x, y)) != 0) {
                st.pixels.emplace_back(x - ox, y - oy);
                st.bounds |= QRect(x - ox, y - oy, 1, 1);
            }
    for (int c = 0, k = 0; c <= st.bounds.width(); ++c) {
        while (k < int(st.pixels.size()) && st.pixels[size_t(k)].x() - st.bounds.left() < c) ++k;
        st.columnStart.push_back(std::uint32_t(k));
    }
    last = {key, &stamps_.emplace(key, std::move(st)).first->second};
    return last.stamp;
}

void DrawingSurface::text(const QString& text, double x, double y) {
    if (!painter_) return;
    pen(colours::Black, penWidth_ ? penWidth_ : 2);
    painterDraws();
    applyPen();
    if (!fontReady_) {
        painter_->setFont(font_);
        ascent_ = QFontMetricsF(font_, &image_).ascent();
        fontReady_ = true;
    }
    painter_->drawText(QPointF(x, y + ascent_), text);
}

bool DrawingSurface::save(const QString& path, QString& message) const {
    QByteArray bytes;
    return encode(path, bytes, message) && writeEncoded(bytes, path, message);
}

bool DrawingSurface::encode(const QString& path, QByteArray& bytes, QString& message) const {
    // A copy of a picture that a painter is open on is a deep copy: the
    // encoder gets a view of the same pixels instead.
    QImage pixels(image_.constBits(), image_.width(), image_.height(), image_.bytesPerLine(),
                  image_.format());
    pixels.setDotsPerMeterX(image_.dotsPerMeterX());
    pixels.setDotsPerMeterY(image_.dotsPerMeterY());
    return encodeImage(pixels, path, bytes, message);
}

bool DrawingSurface::encodeImage(const QImage& picture, const QString& path, QByteArray& bytes,
                                 QString& message) {
    QString problem;
    if (!bmp::encode(picture, bytes, problem, bmp::saveEncoding())) {
        message = QStringLiteral("Cannot write %1 (%2)").arg(displayPath(path), problem);
        return false;
    }
    return true;
}

bool DrawingSurface::writeEncoded(const QByteArray& bytes, const QString& path, QString& message,
                                  durable::Flush flush) {
    // The program's one whole-file writer checks every write before the new
    // file takes the old one's place (QSaveFile was seen to report success on
    // a full disk).
    try {
        durable::writeAll(path, std::string_view(bytes.constData(), size_t(bytes.size())), flush);
    } catch (const KemdraError& e) {
        message = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}
