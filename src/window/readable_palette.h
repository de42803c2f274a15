#pragma once

#include <QColor>
#include <QPalette>

// Contrast between two colours as the readability guidelines measure it, from 1
// (the same) to 21 (black on white).
double contrastRatio(const QColor& a, const QColor& b);

// The palette of a control that stands on the theme's lightest control colour
// (QPalette::Light) instead of its own background, with a text colour readable
// on it. The theme's own text colour is kept wherever it reads at 4.5:1 or
// better on Light (always in a light theme); elsewhere, in a dark theme whose
// Light is a mid-grey under white text, the text turns black or white,
// whichever reads better. Disabled text stays dimmed, but no dimmer against
// Light than the theme meant it against the control's own background.
//   textRole: the control's text (WindowText, ButtonText or Text)
//   ownBackground: the background the theme draws the control on (Window,
//   Button or Base)
QPalette lightestColourPalette(QPalette palette, QPalette::ColorRole textRole,
                               QPalette::ColorRole ownBackground);
