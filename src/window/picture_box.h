#pragma once

#include <QImage>
#include <QPoint>
#include <QPointF>
#include <QRgb>
#include <QWidget>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class QPainter;
class QScrollBar;

// The picture view. It shows at most one picture, held in memory: the file is
// read whole and closed at once, so the view never keeps it open.
//
// A picture is first shown by the size rule (its own size centred, or scaled to
// fit). The operator may then zoom (Ctrl+wheel about the pointer, or the
// window's keys about the centre) and pan a zoomed picture with the scroll
// bars, by dragging, with the wheel and, once the view was clicked, with the
// arrow keys. Nothing of this touches a file.
class PictureBox : public QWidget {
    Q_OBJECT
  public:
    // How the size rule shows the picture; chosen when it is loaded and kept on resize.
    enum class SizeMode { CenterImage, Zoom };

    // One step of the zoom in or out.
    static constexpr double kZoomStep = 1.25;
    // The largest zoom: a picture pixel as a 32 × 32 block of the screen.
    static constexpr double kMaxScale = 32.0;

    explicit PictureBox(QWidget* parent = nullptr);

    // Loads the file, decoded by its content whatever its name. A picture no
    // larger than the view is shown centred at its own size, a larger one scaled
    // to fit with its proportions kept. A zoom the operator chose stays, at the
    // same place of the picture: moving from channel to channel shows the same
    // spot. Throws KemdraError naming the file when it cannot be read; the view
    // is then empty.
    void load(const QString& path);
    // Drops the picture; a zoom chosen stays for the next picture.
    void clear();

    bool hasPicture() const { return !image_.isNull(); }
    const QImage& image() const { return image_; }
    SizeMode sizeMode() const { return mode_; }
    // Where the whole picture lands in the view's coordinates (it may reach
    // beyond the view when zoomed).
    QRect pictureRect() const;
    // The part of the view that shows the picture: all of it but the scroll bars.
    QRect viewportRect() const;

    // The operator's zoom: none while the size rule shows the picture.
    bool isZoomed() const { return zoom_.has_value(); }
    // Screen pixels per picture pixel, whichever rule shows the picture.
    double scale() const;
    // The picture point (in picture pixels, fractions kept) under a point of the view.
    QPointF toPicture(QPointF viewPoint) const;

    // Zooms by `factor` keeping the picture point under `viewPoint` where it is
    // (as far as the picture's edges allow). No smaller than the size rule's fit.
    void zoomAbout(double factor, QPointF viewPoint);
    void zoomIn();   // about the centre
    void zoomOut();  // about the centre
    // One picture pixel to one screen pixel (a scale of 1 / devicePixelRatio),
    // unsmoothed, about the centre.
    void actualSize();
    // Back to the size rule; also what a new list of pictures starts with.
    void resetZoom();

    // What the view draws over the picture it shows, in the view only: numbers
    // beside the depth axis's ticks (picture rows and their texts) and a legend
    // of a merged picture's channels. Dropped with the picture.
    struct Overlay {
        std::vector<std::pair<int, QString>> depthLabels;
        struct Entry {
            QRgb colour;
            QString text;
        };
        std::vector<Entry> legend;
    };
    void setOverlay(Overlay overlay);
    const Overlay& overlay() const { return overlay_; }
    // The legend is shown unless the operator put it away (Ctrl+L); the choice stays.
    void toggleLegend();
    bool legendShown() const { return legendShown_ && !overlay_.legend.empty(); }
    // What a picture pixel is, for the read-out line under the pointer and a
    // screen reader; dropped with the picture.
    void setReader(std::function<QString(QPoint)> reader) { reader_ = std::move(reader); }
    // The read-out of the pixel last pointed at ("" when none).
    const QString& readOut() const { return readOut_; }

  signals:
    // The pointer moved over the picture: the picture pixel under it.
    void pointed(QPoint picturePixel);
    // The pointer left the picture.
    void leftPicture();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    struct Zoom {
        double scale = 1.0;
        QPointF centre;  // the picture point at the middle of the viewport
    };
    // The size rule's scale for the current picture at the current view size.
    double fitScale() const;
    // Sets the bars' ranges and values for the zoom and shows them where the
    // zoomed picture is larger than the viewport.
    void placeBars();
    // The zoomed picture's top-left corner in the view's coordinates.
    QPoint zoomedOrigin() const;
    void barMoved();
    void panBy(QPoint delta);
    void tellPointer(QPointF viewPoint);
    void showReadOut(const QString& text);
    void paintOverlay(QPainter& painter);

    QImage image_;
    SizeMode mode_ = SizeMode::CenterImage;
    std::optional<Zoom> zoom_;
    QScrollBar* horizontal_ = nullptr;
    QScrollBar* vertical_ = nullptr;
    bool placing_ = false;  // the bars are being set from the zoom, not by the operator
    std::optional<QPoint> dragFrom_;
    QPoint dragBars_;  // the bars' values when the drag began
    Overlay overlay_;
    bool legendShown_ = true;
    std::function<QString(QPoint)> reader_;
    QString readOut_;
    QString name_;  // what a screen reader hears of the picture when nothing is pointed at
    bool readOutAtTop_ = false;  // the pointer is low in the view: the line goes to the top
};
