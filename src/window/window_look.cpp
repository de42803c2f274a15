/*
 * Gives the window its font, menu bar behaviour, light control colours, tab movement and wait
 * cursor. The pieces work independently of one another; only the wait cursor changes
 * application-wide state.
 */
#include "window/window_look.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPalette>
#include <QWidget>
#include <algorithm>

#include "window/readable_palette.h"

QFont windowFont() {
    const QStringList available = QFontDatabase::families();
    for (const char* family : {"MS Reference Sans Serif", "DejaVu Sans", "Liberation Sans"}) {
        if (available.contains(QLatin1String(family))) return QFont(QLatin1String(family), 10);
    }
    // None of the three families is installed: the hint lets Qt pick a sans serif face at the same
    // size.
    QFont font;
    font.setStyleHint(QFont::SansSerif);
    font.setPointSize(10);
    return font;
}

int MenuBarStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                              const QWidget* widget) const {
    if (metric == PM_MenuBarVMargin) return topMargin_;
    return QProxyStyle::pixelMetric(metric, option, widget);
}

int MenuBarStyle::styleHint(StyleHint hint, const QStyleOption* option, const QWidget* widget,
                            QStyleHintReturn* returnData) const {
    if (hint == SH_MenuBar_AltKeyNavigation) return 1;
    // The arrow keys pass over a title that is unavailable.
    if (hint == SH_Menu_AllowActiveAndDisabled) return 0;
    return QProxyStyle::styleHint(hint, option, widget, returnData);
}

void paintOnLightestColour(QWidget* w) {
    // Computed once from the widget's present palette and roles; a later change to them needs
    // another call.
    w->setPalette(lightestColourPalette(w->palette(), w->foregroundRole(), w->backgroundRole()));
    // Without this a plain widget such as a label leaves its background unfilled.
    w->setAutoFillBackground(true);
}

bool focusInTabOrder(const std::vector<QWidget*>& order, QWidget* current, bool next) {
    const auto at = std::find(order.begin(), order.end(), current);
    if (at == order.end()) return false;
    const int count = int(order.size());
    const int from = int(at - order.begin());
    for (int k = 1; k < count; ++k) {
        // Adding count - k steps back without a negative index: from 1 of 5, k = 1 gives 5 % 5 = 0
        // and k = 2 gives 4.
        QWidget* w = order[size_t((from + (next ? k : count - k)) % count)];
        if (w->isEnabled() && w->isVisible()) {
            w->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    // No other control is usable, so the focus stays; current was still in the order.
    return true;
}

WaitCursor::WaitCursor() {
    QApplication::setOverrideCursor(Qt::WaitCursor);
}

// Override cursors stack, so nested objects each remove one.
WaitCursor::~WaitCursor() {
    QApplication::restoreOverrideCursor();
}
