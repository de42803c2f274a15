#pragma once

#include <QFont>
#include <QProxyStyle>
#include <vector>

class QWidget;

// The window's look: its face, the menu bar's titles a little below the bar's
// top edge, and the lightest control colour under buttons, labels and boxes.
QFont windowFont();

// Alt pressed and released alone puts the bar in keyboard mode, in every style,
// and the arrow keys there pass over the titles that are unavailable.
class MenuBarStyle : public QProxyStyle {
  public:
    explicit MenuBarStyle(int topMargin) : topMargin_(topMargin) {}
    int pixelMetric(PixelMetric metric, const QStyleOption* option,
                    const QWidget* widget) const override;
    int styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                  QStyleHintReturn* returnData) const override;

  private:
    int topMargin_;
};

// With a text colour that stays readable on it in a dark theme too.
void paintOnLightestColour(QWidget* w);

template <class W>
W* onLightestColour(W* w) {
    paintOnLightestColour(w);
    return w;
}

// Moves the focus to the next (or previous) usable control of the order after
// current. Qt stops Tab only at the selected button of a group of radio buttons
// (the arrow keys move within the group), and the frame's pair lost even that
// stop: here every control with a tab index is a stop of its own. False when
// current is not in the order.
bool focusInTabOrder(const std::vector<QWidget*>& order, QWidget* current, bool next);

// The wait cursor for as long as the object lives.
struct WaitCursor {
    WaitCursor();
    ~WaitCursor();
    WaitCursor(const WaitCursor&) = delete;
    WaitCursor& operator=(const WaitCursor&) = delete;
};
