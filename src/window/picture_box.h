#pragma once

#include <QImage>
#include <QWidget>

// The picture view. It shows at most one picture, held in memory: the file is
// read whole and closed at once, so the view never keeps it open.
class PictureBox : public QWidget {
    Q_OBJECT
  public:
    // How the picture is shown; chosen when it is loaded and kept on resize.
    enum class SizeMode { CenterImage, Zoom };

    explicit PictureBox(QWidget* parent = nullptr);

    // Loads the file, decoded by its content whatever its name. A picture no
    // larger than the view is shown centred at its own size, a larger one scaled
    // to fit with its proportions kept. Throws KemdraError naming the file when
    // it cannot be read; the view is then empty.
    void load(const QString& path);
    // Drops the picture.
    void clear();

    bool hasPicture() const { return !image_.isNull(); }
    const QImage& image() const { return image_; }
    SizeMode sizeMode() const { return mode_; }
    // Where the picture lands inside the view at the view's current size.
    QRect pictureRect() const;

  protected:
    void paintEvent(QPaintEvent* event) override;

  private:
    QImage image_;
    SizeMode mode_ = SizeMode::CenterImage;
};
