#include "window/readable_palette.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kReadable = 4.5;

double channel(double c) {
    return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

double luminance(const QColor& c) {
    const QColor rgb = c.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}

// Black or white, whichever reads better on the background; one of the two
// always reaches 4.5:1.
QColor bestOf(const QColor& background) {
    const QColor black(Qt::black), white(Qt::white);
    return contrastRatio(black, background) >= contrastRatio(white, background) ? black : white;
}

QColor mix(const QColor& from, const QColor& to, double t) {
    const QColor a = from.toRgb(), b = to.toRgb();
    return QColor::fromRgbF(float(a.redF() + (b.redF() - a.redF()) * t),
                            float(a.greenF() + (b.greenF() - a.greenF()) * t),
                            float(a.blueF() + (b.blueF() - a.blueF()) * t));
}

}  // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QPalette lightestColourPalette(QPalette palette, QPalette::ColorRole textRole,
                               QPalette::ColorRole ownBackground) {
    for (const QPalette::ColorGroup group :
         {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const QColor light = palette.color(group, QPalette::Light);
        const QColor text = palette.color(group, textRole);
        QColor readable = text;
        if (group != QPalette::Disabled) {
            if (contrastRatio(text, light) < kReadable) readable = bestOf(light);
        } else {
            // The theme dims disabled text to a contrast it chose against the
            // control's own background; Light may take that away (grey on grey).
            // Then the readable colour is faded toward Light to the same contrast.
            const double meant =
                std::min(kReadable, contrastRatio(text, palette.color(group, ownBackground)));
            if (contrastRatio(text, light) < meant) {
                const QColor full = bestOf(light);
                readable = full;
                for (double t = 0.05; t < 1.0; t += 0.05) {
                    const QColor faded = mix(full, light, t);
                    if (contrastRatio(faded, light) < meant) break;
                    readable = faded;
                }
            }
        }
        palette.setColor(group, textRole, readable);
        palette.setColor(group, QPalette::Button, light);
        palette.setColor(group, QPalette::Window, light);
        palette.setColor(group, QPalette::Base, light);
    }
    return palette;
}
