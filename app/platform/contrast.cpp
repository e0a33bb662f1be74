/*
 * Computes WCAG 2 luminance and contrast, and shifts a colour until it reads on a background:
 * ReadableOn picks white or black to mix towards and binary-searches the amount, testing each step
 * with ContrastRatio.
 */
#include "platform/contrast.h"

#include <algorithm>
#include <cmath>

namespace melvaro {

namespace {

double Linear(double channel) {
  // The sRGB transfer curve: small channels scale linearly, larger ones follow the 2.4 power; 0.5
  // becomes about 0.214.
  return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
}

QColor Mixed(const QColor& colour, const QColor& towards, double amount) {
  auto mix = [amount](int from, int to) {
    // Rounds each channel: amount 0 gives the colour, 1 gives `towards`; alpha is not carried
    // over.
    return static_cast<int>(std::lround(from + (to - from) * amount));
  };
  return QColor(mix(colour.red(), towards.red()), mix(colour.green(), towards.green()),
                mix(colour.blue(), towards.blue()));
}

}  // namespace

double RelativeLuminance(const QColor& colour) {
  const QColor rgb = colour.toRgb();
  return 0.2126 * Linear(rgb.redF()) + 0.7152 * Linear(rgb.greenF()) + 0.0722 * Linear(rgb.blueF());
}

double ContrastRatio(const QColor& a, const QColor& b) {
  const double la = RelativeLuminance(a), lb = RelativeLuminance(b);
  // The argument order does not matter; white on black gives (1 + 0.05) / (0 + 0.05) = 21.
  return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor ReadableOn(const QColor& colour, const QColor& background, double ratio) {
  const QColor opaque = colour.toRgb();
  if (ContrastRatio(opaque, background) >= ratio) return opaque;
  const QColor white(255, 255, 255), black(0, 0, 0);
  const double toWhite = ContrastRatio(white, background);
  const double toBlack = ContrastRatio(black, background);
  // When just one of white and black reaches the ratio it wins; when both or neither do, the
  // higher contrast wins.
  const QColor& end = (toWhite >= ratio) != (toBlack >= ratio)
                          ? (toWhite >= ratio ? white : black)
                          : (toWhite >= toBlack ? white : black);
  // If even pure white or black falls short, that end is returned as the closest reachable.
  if (ContrastRatio(end, background) < ratio) return end;
  // The contrast grows with the amount mixed in: the least amount that reaches the
  // ratio, found to a 256th (one step of a channel).
  int low = 0, high = 256;
  while (low < high) {
    const int middle = (low + high) / 2;
    if (ContrastRatio(Mixed(opaque, end, middle / 256.0), background) >= ratio)
      high = middle;
    else
      low = middle + 1;
  }
  return Mixed(opaque, end, low / 256.0);
}

}  // namespace melvaro
