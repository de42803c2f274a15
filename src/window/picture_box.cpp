/*
 * Shows one picture in a widget: at its own size or fitted while there is no zoom, otherwise at a
 * chosen scale behind two scroll bars. The zoom state holds a scale and the picture point at the
 * middle of the viewport. placeBars() turns that point into bar values, and barMoved() turns bar
 * values back into the point, so wheel, drag and keys pan by moving the bars. Painting and pointer
 * read-outs both map through the rectangle the picture takes in the view. load() empties the
 * overlay and the pixel reader, so these have to be set after it.
 */
#include "window/picture_box.h"

#include <QFileInfo>
#include <QFontMetrics>
#include <QImageReader>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

#include "fs/kemdra_error.h"
#include "pictures/drawing_surface.h"

namespace {

// Screen pixels a wheel notch or an arrow key moves a zoomed picture.
constexpr int kPanStep = 40;

}  // namespace

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
    setAccessibleDescription(QStringLiteral("No picture"));
    // Moves must arrive with no button held, or the read-out would follow the pointer only during
    // a drag.
    setMouseTracking(true);
    // Off the Tab walk, as the view always was; a click gives it the arrow keys.
    setFocusPolicy(Qt::ClickFocus);
    // The bars are children of this widget but sit in no layout: placeBars() sets their geometry,
    // and Qt deletes them with their parent.
    horizontal_ = new QScrollBar(Qt::Horizontal, this);
    vertical_ = new QScrollBar(Qt::Vertical, this);
    for (QScrollBar* bar : {horizontal_, vertical_}) {
        bar->hide();
        // Clicking a bar must not take the keyboard focus, since the arrow keys are handled by the
        // view itself.
        bar->setFocusPolicy(Qt::NoFocus);
        bar->setSingleStep(kPanStep);
        // This connection is what makes a bar movement take effect: panBy() and dragging merely
        // set bar values, and barMoved() then stores the new centre and asks for a repaint.
        connect(bar, &QScrollBar::valueChanged, this, &PictureBox::barMoved);
    }
    horizontal_->setObjectName(QStringLiteral("pictureBox1HorizontalBar"));
    vertical_->setObjectName(QStringLiteral("pictureBox1VerticalBar"));
}

void PictureBox::load(const QString& path) {
    // Clearing comes first, so a picture that cannot be read leaves an empty view rather than the
    // previous picture under a new name. The zoom is not cleared: the next picture opens at the
    // same scale and centre, as far as its edges allow.
    clear();
    DrawingSurface::allowCanvasSizedPictures();
    QImageReader reader(path);
    // The format is found from the file's bytes, so a picture whose extension does not match its
    // content can still be read.
    reader.setDecideFormatFromContent(true);
    QImage picture = reader.read();
    if (picture.isNull())
        throw KemdraError(QStringLiteral("Cannot show the picture %1 (%2)")
                              .arg(displayPath(path), reader.errorString()));
    image_ = std::move(picture);
    // A screen reader says which picture is shown.
    name_ = QStringLiteral("%1, %2 × %3 pixels")
                .arg(QFileInfo(path).fileName())
                .arg(image_.width())
                .arg(image_.height());
    setAccessibleDescription(name_);
    // The rule is chosen from the view's size at this moment, and resizeEvent() does not revisit
    // it: a picture that fitted when loaded stays at its own size when the view later shrinks.
    mode_ = image_.width() <= width() && image_.height() <= height() ? SizeMode::CenterImage
                                                                     : SizeMode::Zoom;
    placeBars();
    update();
}

void PictureBox::clear() {
    image_ = QImage();
    overlay_ = {};
    reader_ = nullptr;
    readOut_.clear();
    name_.clear();
    dragFrom_.reset();
    placeBars();
    setAccessibleDescription(QStringLiteral("No picture"));
    update();
}

// The scale shown without a zoom, which zoomAbout() takes as its lower limit. A 2000 × 1000
// picture in an 800 × 600 view gives min(0.4, 0.6) = 0.4.
double PictureBox::fitScale() const {
    if (image_.isNull() || mode_ == SizeMode::CenterImage) return 1.0;
    return std::min(double(width()) / image_.width(), double(height()) / image_.height());
}

// Without a zoom this is measured from the rectangle actually drawn, whose width is a whole number
// of pixels, so it can differ slightly from fitScale().
double PictureBox::scale() const {
    if (zoom_) return zoom_->scale;
    if (image_.isNull()) return 1.0;
    return double(pictureRect().width()) / image_.width();
}

// Asks isHidden() rather than isVisible(): a child of a window not yet shown is not visible,
// though the bar may already be meant to take its room.
QRect PictureBox::viewportRect() const {
    return QRect(0, 0, width() - (vertical_->isHidden() ? 0 : vertical_->width()),
                 height() - (horizontal_->isHidden() ? 0 : horizontal_->height()));
}

// Requires a zoom. In a direction where the scaled picture fits, it is centred and the bar is
// disregarded; otherwise the origin lies left of or above the view by the bar's value, so 608 on
// the bar gives -608.
QPoint PictureBox::zoomedOrigin() const {
    const QRect vp = viewportRect();
    const int w = int(std::lround(image_.width() * zoom_->scale));
    const int h = int(std::lround(image_.height() * zoom_->scale));
    return QPoint(w <= vp.width() ? (vp.width() - w) / 2 : -horizontal_->value(),
                  h <= vp.height() ? (vp.height() - h) / 2 : -vertical_->value());
}

QRect PictureBox::pictureRect() const {
    if (image_.isNull()) return {};
    if (zoom_)
        return QRect(zoomedOrigin(), QSize(int(std::lround(image_.width() * zoom_->scale)),
                                           int(std::lround(image_.height() * zoom_->scale))));
    if (mode_ == SizeMode::CenterImage)
        return QRect((width() - image_.width()) / 2, (height() - image_.height()) / 2,
                     image_.width(), image_.height());
    const QSize fitted = image_.size().scaled(size(), Qt::KeepAspectRatio);
    return QRect((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                 fitted.height());
}

// The result may lie outside the picture, as nothing is clamped here; tellPointer() checks the
// range itself. Under a zoom the exact scale is used, not the rounded rectangle.
QPointF PictureBox::toPicture(QPointF viewPoint) const {
    if (image_.isNull()) return {};
    const QRect r = pictureRect();
    if (zoom_) return (viewPoint - QPointF(r.topLeft())) / zoom_->scale;
    return QPointF((viewPoint.x() - r.x()) * image_.width() / r.width(),
                   (viewPoint.y() - r.y()) * image_.height() / r.height());
}

void PictureBox::placeBars() {
    // Changing a range can clamp a bar's value and raise valueChanged. Without this flag
    // barMoved() would overwrite the centre from half-placed bars before it has been used below.
    placing_ = true;
    if (!zoom_ || image_.isNull()) {
        horizontal_->hide();
        vertical_->hide();
        placing_ = false;
        return;
    }
    const int w = int(std::lround(image_.width() * zoom_->scale));
    const int h = int(std::lround(image_.height() * zoom_->scale));
    const int barW = vertical_->sizeHint().width();
    const int barH = horizontal_->sizeHint().height();
    // A bar takes room from the other direction, which may then need its own.
    bool across = w > width();
    bool down = h > height();
    // Example with bars 16 pixels thick in an 800 × 600 view: a scaled picture of 790 × 700 needs
    // the vertical bar, which leaves 784 pixels across, so the horizontal bar is needed too. The
    // ranges become 0 to 6 and 0 to 116.
    for (int i = 0; i < 2; ++i) {
        down = h > height() - (across ? barH : 0);
        across = w > width() - (down ? barW : 0);
    }
    const int vw = width() - (down ? barW : 0);
    const int vh = height() - (across ? barH : 0);
    horizontal_->setGeometry(0, vh, vw, barH);
    vertical_->setGeometry(vw, 0, barW, vh);
    horizontal_->setVisible(across);
    vertical_->setVisible(down);
    horizontal_->setRange(0, std::max(0, w - vw));
    horizontal_->setPageStep(std::max(1, vw));
    vertical_->setRange(0, std::max(0, h - vh));
    vertical_->setPageStep(std::max(1, vh));
    // The value is the scaled position of the centre less half the viewport: centre 500 at scale 2
    // in 784 pixels gives 1000 - 392 = 608. The bar clamps it to its range, which keeps the view
    // from passing the picture's edge.
    horizontal_->setValue(int(std::lround(zoom_->centre.x() * zoom_->scale - vw / 2.0)));
    vertical_->setValue(int(std::lround(zoom_->centre.y() * zoom_->scale - vh / 2.0)));
    placing_ = false;
    barMoved();  // the centre as the edges let it be
}

void PictureBox::barMoved() {
    if (placing_ || !zoom_ || image_.isNull()) return;
    const QRect vp = viewportRect();
    const QPoint o = zoomedOrigin();
    // The inverse of the step in placeBars(): origin -608, scale 2 and a viewport of 784 give (392
    // + 608) / 2 = 500.
    zoom_->centre = (QPointF(vp.width() / 2.0, vp.height() / 2.0) - QPointF(o)) / zoom_->scale;
    update();
}

// Scales by a factor while the picture point under viewPoint stays where it is, apart from
// rounding and the limits at the edges.
void PictureBox::zoomAbout(double factor, QPointF viewPoint) {
    if (image_.isNull()) return;
    const double floor = fitScale();
    const double target = std::min(scale() * factor, kMaxScale);
    // Zoomed out as far as the size rule shows it: the size rule again.
    if (target <= floor * 1.000001) {
        resetZoom();
        return;
    }
    // Taken before zoom_ changes, because toPicture() reads the current scale. The local copy is
    // also needed later, since the first placeBars() may move the stored centre.
    const QPointF held = toPicture(viewPoint);
    zoom_ = Zoom{target, held};
    placeBars();  // which bars the new scale needs, so where the viewport's middle is
    const QRect vp = viewportRect();
    // Example: point 500 held at view position 600 in an 800-pixel viewport at scale 2 gives a
    // centre of 500 - (600 - 400) / 2 = 400, and 500 is then drawn at 400 + 100 × 2 = 600.
    zoom_->centre = held - (viewPoint - QPointF(vp.width() / 2.0, vp.height() / 2.0)) / target;
    placeBars();
    update();
}

void PictureBox::zoomIn() {
    // QRect::center() names a whole pixel, 400 for a width of 801; the added half reaches the
    // middle of that pixel, 400.5.
    zoomAbout(kZoomStep, QPointF(viewportRect().center()) + QPointF(0.5, 0.5));
}

void PictureBox::zoomOut() {
    zoomAbout(1.0 / kZoomStep, QPointF(viewportRect().center()) + QPointF(0.5, 0.5));
}

void PictureBox::actualSize() {
    if (image_.isNull()) return;
    // One picture pixel to one pixel of the screen, also where the desktop
    // scales the window (two screen pixels to a window pixel, say).
    const double own = 1.0 / devicePixelRatioF();
    zoomAbout(own / scale(), QPointF(viewportRect().center()) + QPointF(0.5, 0.5));
    // The factor's rounding must not leave the scale a hair away from it.
    if (zoom_) {
        zoom_->scale = own;
        placeBars();
    }
}

void PictureBox::resetZoom() {
    // The zoom has to go before placeBars() runs, which hides both bars once it finds none. A drag
    // ends with it, as there is nothing left to pan.
    zoom_.reset();
    dragFrom_.reset();
    unsetCursor();
    placeBars();
    update();
}

// A positive delta moves the view right and down over the picture. The bars clamp the result, so
// callers may pass steps that overshoot the edge.
void PictureBox::panBy(QPoint delta) {
    if (!zoom_) return;
    horizontal_->setValue(horizontal_->value() + delta.x());
    vertical_->setValue(vertical_->value() + delta.y());
}

void PictureBox::resizeEvent(QResizeEvent*) {
    // The stored centre is kept through a resize: the bars are set again from it, so the same part
    // of the picture stays in the middle where the edges allow.
    placeBars();
}

void PictureBox::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter painter(this);
    if (!zoom_) {
        const QRect target = pictureRect();
        if (mode_ == SizeMode::Zoom) painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(target, image_);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        paintOverlay(painter);
        return;
    }
    // Only the picture pixels that reach the viewport are drawn, whole ones, so
    // that a 40,000-pixel picture at 32 times costs what the view shows.
    const QRect vp = viewportRect();
    painter.setClipRect(vp);
    const double s = zoom_->scale;
    const QPoint o = zoomedOrigin();
    // Rounding outwards keeps partly visible pixels. At scale 3 with origin -100 and a viewport of
    // 784, columns 33 up to but not including 295 are drawn, from view position -1 to 785; the
    // clip cuts off the overhang. The + 1 is there because QRect::right() is the last pixel
    // inside, not the edge.
    const int x0 = std::clamp(int(std::floor((vp.left() - o.x()) / s)), 0, image_.width());
    const int x1 = std::clamp(int(std::ceil((vp.right() + 1 - o.x()) / s)), 0, image_.width());
    const int y0 = std::clamp(int(std::floor((vp.top() - o.y()) / s)), 0, image_.height());
    const int y1 = std::clamp(int(std::ceil((vp.bottom() + 1 - o.y()) / s)), 0, image_.height());
    if (x1 > x0 && y1 > y0) {
        // Smoothing only when shrinking; at its own size or larger a dot stays exact.
        painter.setRenderHint(QPainter::SmoothPixmapTransform, s * devicePixelRatioF() < 0.999);
        const QRectF target(o.x() + x0 * s, o.y() + y0 * s, (x1 - x0) * s, (y1 - y0) * s);
        painter.drawImage(target, image_, QRectF(x0, y0, x1 - x0, y1 - y0));
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    }
    paintOverlay(painter);
}

void PictureBox::wheelEvent(QWheelEvent* event) {
    if (image_.isNull()) return event->ignore();
    const QPoint delta = event->angleDelta();
    if (event->modifiers() & Qt::ControlModifier) {
        // A notch is 120 units, so the exponent lets finer wheels zoom in fractions: two events of
        // 60 multiply to the same factor as one of 120, and turning back undoes it.
        if (delta.y() != 0) zoomAbout(std::pow(kZoomStep, delta.y() / 120.0), event->position());
        tellPointer(event->position());
        return event->accept();
    }
    // Without a zoom there is nothing to scroll, and an ignored event goes on to the parent
    // widget.
    if (!zoom_) return event->ignore();
    QPoint step = delta * kPanStep / 120;
    if (event->modifiers() & Qt::ShiftModifier) step = QPoint(step.y(), step.x());
    // A picture that only overflows sideways scrolls sideways under a plain wheel.
    if (step.x() == 0 && vertical_->isHidden()) step = QPoint(step.y(), 0);
    // Turning the wheel away from the user gives a positive delta, which has to lower the bar's
    // value, hence the minus. The read-out is then refreshed because the picture has moved under a
    // pointer that may be still.
    panBy(-step);
    tellPointer(event->position());
    event->accept();
}

void PictureBox::mousePressEvent(QMouseEvent* event) {
    if (zoom_ && event->button() == Qt::LeftButton) {
        dragFrom_ = event->position().toPoint();
        // The bar values at the press are kept so that mouseMoveEvent() works from the whole
        // distance moved. Adding up single moves would lose what the bars clamp at an edge, and
        // the picture would slip from under the pointer on the way back.
        dragBars_ = QPoint(horizontal_->value(), vertical_->value());
        setCursor(Qt::ClosedHandCursor);
        return event->accept();
    }
    QWidget::mousePressEvent(event);
}

void PictureBox::mouseMoveEvent(QMouseEvent* event) {
    if (dragFrom_ && zoom_) {
        const QPoint moved = event->position().toPoint() - *dragFrom_;
        horizontal_->setValue(dragBars_.x() - moved.x());
        vertical_->setValue(dragBars_.y() - moved.y());
    }
    tellPointer(event->position());
    QWidget::mouseMoveEvent(event);
}

void PictureBox::mouseReleaseEvent(QMouseEvent* event) {
    // Releasing another button during a drag does not end it.
    if (dragFrom_ && event->button() == Qt::LeftButton) {
        dragFrom_.reset();
        unsetCursor();
        return event->accept();
    }
    QWidget::mouseReleaseEvent(event);
}

void PictureBox::leaveEvent(QEvent* event) {
    emit leftPicture();
    showReadOut(QString());
    QWidget::leaveEvent(event);
}

void PictureBox::setOverlay(Overlay overlay) {
    overlay_ = std::move(overlay);
    update();
}

void PictureBox::toggleLegend() {
    // clear() does not touch this flag, so the choice carries over to the next picture.
    legendShown_ = !legendShown_;
    update();
}

void PictureBox::showReadOut(const QString& text) {
    // Pointer moves that yield the same text cost neither a repaint nor a new description for the
    // screen reader.
    if (text == readOut_) return;
    readOut_ = text;
    // A screen reader hears what lies under the pointer, and the picture's
    // name again once nothing is.
    setAccessibleDescription(!text.isEmpty()    ? text
                             : !name_.isEmpty() ? name_
                                                : QStringLiteral("No picture"));
    update();
}

void PictureBox::keyPressEvent(QKeyEvent* event) {
    // Keys the view does not use go to the base class, which ignores them, so the parent can still
    // act on them.
    if (!zoom_ || event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))
        return QWidget::keyPressEvent(event);
    const QRect vp = viewportRect();
    switch (event->key()) {
        case Qt::Key_Left:
            panBy({-kPanStep, 0});
            break;
        case Qt::Key_Right:
            panBy({kPanStep, 0});
            break;
        case Qt::Key_Up:
            panBy({0, -kPanStep});
            break;
        case Qt::Key_Down:
            panBy({0, kPanStep});
            break;
        case Qt::Key_PageUp:
            panBy({0, -vp.height()});
            break;
        case Qt::Key_PageDown:
            panBy({0, vp.height()});
            break;
        // Home and End go to the left and right ends of the picture; the vertical position stays.
        case Qt::Key_Home:
            panBy({-horizontal_->value(), 0});
            break;
        case Qt::Key_End:
            panBy({horizontal_->maximum() - horizontal_->value(), 0});
            break;
        default:
            return QWidget::keyPressEvent(event);
    }
    event->accept();
}

void PictureBox::tellPointer(QPointF viewPoint) {
    const QPointF p = toPicture(viewPoint);
    // floor() matters just outside the left and top edges: -0.5 becomes -1 and is rejected below,
    // whereas a plain cast would give 0 and report the first pixel.
    const QPoint pixel(int(std::floor(p.x())), int(std::floor(p.y())));
    // The viewport test is needed as well as the pixel range: during a drag, moves arrive from
    // beyond the widget, where a zoomed picture still has pixels.
    if (image_.isNull() || !viewportRect().contains(viewPoint.toPoint()) || pixel.x() < 0 ||
        pixel.y() < 0 || pixel.x() >= image_.width() || pixel.y() >= image_.height()) {
        emit leftPicture();
        showReadOut(QString());
        return;
    }
    // In a viewport 600 pixels high, a pointer below 400 sends the read-out to the top.
    readOutAtTop_ = viewPoint.y() > viewportRect().height() * 2 / 3;
    emit pointed(pixel);
    showReadOut(reader_ ? reader_(pixel) : QString());
}

// Needs a picture, since it divides by the picture's size; paintEvent() returns early without one.
// Text keeps its size at any zoom, while the depth labels move with the picture and the legend and
// read-out stay fixed to the viewport.
void PictureBox::paintOverlay(QPainter& painter) {
    const QRect vp = viewportRect();
    painter.setClipRect(vp);
    QFont small = font();
    // pointSizeF() is -1 for a font set in pixels; the minimum of 7 covers that case too.
    small.setPointSizeF(std::max(7.0, font().pointSizeF() * 0.8));
    painter.setFont(small);
    const QFontMetrics fm(small);
    const QRect r = pictureRect();
    const double sx = double(r.width()) / image_.width();
    const double sy = double(r.height()) / image_.height();
    const QColor paper(255, 255, 255, 210);
    // Beside each tick of the left edge (11 pixels long), its depth.
    for (const auto& [row, text] : overlay_.depthLabels) {
        // The label is centred on the lower edge of its row: row 99 at scale 2 with the picture's
        // top at -50 gives y = 150.
        const int y = r.y() + int(std::floor((row + 1.0) * sy));
        const int x = r.x() + int(std::ceil(12 * sx)) + 2;
        QRect box = fm.boundingRect(text).adjusted(-2, -1, 2, 1);
        box.moveTo(x, y - box.height() / 2);
        if (!vp.intersects(box)) continue;
        painter.fillRect(box, paper);
        painter.setPen(Qt::black);
        painter.drawText(box, Qt::AlignCenter, text);
    }
    if (legendShown()) {
        // Top right, in as many columns as the view's height asks.
        const int line = fm.height() + 2;
        int textWidth = 0;
        for (const auto& e : overlay_.legend)
            textWidth = std::max(textWidth, fm.horizontalAdvance(e.text));
        const int entryWidth = line + 4 + textWidth + 8;
        // At least one entry per column, so that a very low view does not lead to a division by
        // zero. With 18-pixel lines in a height of 600 this gives 32, so 40 entries take (40 + 31)
        // / 32 = 2 columns.
        const int perColumn = std::max(1, (vp.height() - 12) / line);
        const int columns = int((overlay_.legend.size() + perColumn - 1) / perColumn);
        const int rows = std::min<int>(perColumn, int(overlay_.legend.size()));
        const QRect frame(vp.right() - 6 - columns * entryWidth - 6, vp.top() + 6,
                          columns * entryWidth + 8, rows * line + 8);
        painter.fillRect(frame, paper);
        painter.setPen(Qt::black);
        painter.drawRect(frame.adjusted(0, 0, -1, -1));
        for (std::size_t k = 0; k < overlay_.legend.size(); ++k) {
            // Entries run down a column before starting the next: with 32 per column, entry 35
            // lands in column 1, row 3, both counted from 0.
            const int col = int(k) / perColumn, rowIn = int(k) % perColumn;
            const QPoint at(frame.left() + 4 + col * entryWidth, frame.top() + 4 + rowIn * line);
            painter.fillRect(QRect(at + QPoint(1, 2), QSize(line - 4, line - 4)),
                             QColor(overlay_.legend[k].colour));
            painter.drawText(QRect(at + QPoint(line + 2, 0), QSize(textWidth + 4, line)),
                             Qt::AlignVCenter | Qt::AlignLeft, overlay_.legend[k].text);
        }
    }
    if (!readOut_.isEmpty()) {
        // The read-out across the foot of the view (its top while the pointer
        // is low, so that it never hides what is pointed at), on two lines when
        // one is too short for it.
        const QRect room = vp.adjusted(4, 0, -4, 0);
        // Measured at the width the text is later drawn in, 4 pixels in from either side, so that
        // the lines break at the same places and the band is high enough.
        const QRect needed = fm.boundingRect(room, Qt::TextWordWrap, readOut_);
        const int h = needed.height() + 4;
        const QRect band(vp.left(), readOutAtTop_ ? vp.top() : vp.bottom() + 1 - h, vp.width(), h);
        painter.fillRect(band, palette().color(QPalette::ToolTipBase));
        painter.setPen(palette().color(QPalette::ToolTipText));
        painter.drawText(band.adjusted(4, 2, -4, -2), Qt::TextWordWrap | Qt::AlignLeft, readOut_);
    }
}
