#include "window_look.h"

#include <QFontDatabase>
#include <QPalette>
#include <QWidget>

QFont windowFont() {
    const QStringList available = QFontDatabase::families();
    for (const char* family : {"MS Reference Sans Serif", "DejaVu Sans", "Liberation Sans"}) {
        if (available.contains(QLatin1String(family))) return QFont(QLatin1String(family), 10);
    }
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

void paintOnLightestColour(QWidget* w) {
    QPalette p = w->palette();
    const QColor light = p.color(QPalette::Light);
    p.setColor(QPalette::Button, light);
    p.setColor(QPalette::Window, light);
    p.setColor(QPalette::Base, light);
    w->setPalette(p);
    w->setAutoFillBackground(true);
}
