// Legibility of colours on a background, as WCAG 2 measures it: the relative luminance of
// an sRGB colour and the contrast ratio of two colours (1 to 21).
#pragma once

#include <QColor>

namespace melvaro {

// The ratio text and pictures need against their background.
inline constexpr double kReadableContrast = 4.5;

double RelativeLuminance(const QColor& colour);
// (L1 + 0.05) / (L2 + 0.05), the lighter colour's luminance over the darker's.
double ContrastRatio(const QColor& a, const QColor& b);
// `colour` itself when it reaches `ratio` against `background`; else the colour mixed
// with black or white (whichever can reach the ratio, the one that goes further when
// neither can) by the least amount that reaches it, so that the hue stays.
QColor ReadableOn(const QColor& colour, const QColor& background, double ratio = kReadableContrast);

}  // namespace melvaro
