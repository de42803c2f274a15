/*
 * Decodes a picture file into memory and paints it centred in the widget. load() empties the view,
 * reads the image and settles the size mode. paintEvent() then draws into the rectangle that
 * pictureRect() works out afresh from the widget's current size.
 */
#include "window/picture_box.h"

#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include "fs/kemdra_error.h"
#include "pictures/drawing_surface.h"

PictureBox::PictureBox(QWidget* parent) : QWidget(parent) {
    setAccessibleDescription(QStringLiteral("No picture"));
}

void PictureBox::load(const QString& path) {
    clear();
    DrawingSurface::allowCanvasSizedPictures();
    QImageReader reader(path);
    reader.setDecideFormatFromContent(true);
    QImage picture = reader.read();
    if (picture.isNull())
        throw KemdraError(QStringLiteral("Cannot show the picture %1 (%2)")
                              .arg(displayPath(path), reader.errorString()));
    image_ = std::move(picture);
    // A screen reader says which picture is shown.
    setAccessibleDescription(QStringLiteral("%1, %2 × %3 pixels")
                                 .arg(QFileInfo(path).fileName())
                                 .arg(image_.width())
                                 .arg(image_.height()));
    // Judged against the view's size at this moment: in a 400 × 300 view a 400 × 300 picture is
    // centred, a 401 × 200 one zoomed.
    mode_ = image_.width() <= width() && image_.height() <= height() ? SizeMode::CenterImage
                                                                     : SizeMode::Zoom;
    update();
}

void PictureBox::clear() {
    image_ = QImage();
    setAccessibleDescription(QStringLiteral("No picture"));
    update();
}

QRect PictureBox::pictureRect() const {
    if (image_.isNull()) return {};
    // A view shrunk since loading gives negative offsets, and the picture's edges are cut off.
    if (mode_ == SizeMode::CenterImage)
        return QRect((width() - image_.width()) / 2, (height() - image_.height()) / 2,
                     image_.width(), image_.height());
    // An 800 × 400 picture in a 400 × 300 view becomes 400 × 200 and lands at x 0, y 50.
    const QSize fitted = image_.size().scaled(size(), Qt::KeepAspectRatio);
    return QRect((width() - fitted.width()) / 2, (height() - fitted.height()) / 2, fitted.width(),
                 fitted.height());
}

void PictureBox::paintEvent(QPaintEvent*) {
    if (image_.isNull()) return;
    QPainter painter(this);
    const QRect target = pictureRect();
    if (mode_ == SizeMode::Zoom) painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image_);
}
