#pragma once

#include <QFont>
#include <QProxyStyle>

class QWidget;

// The window's look: its face, the menu bar's titles a little below the bar's
// top edge, and the lightest control colour under buttons, labels and boxes.
QFont windowFont();

class MenuBarStyle : public QProxyStyle {
  public:
    explicit MenuBarStyle(int topMargin) : topMargin_(topMargin) {}
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override;

  private:
    int topMargin_;
};

void paintOnLightestColour(QWidget* w);

template <class W>
W* onLightestColour(W* w) {
    paintOnLightestColour(w);
    return w;
}
