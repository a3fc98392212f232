#include "ui/theme/TonalPalette.h"

#include "ui/theme/Hct.h"

namespace calvane::color {

namespace {

// Yellows are the hues whose lightest tones the sRGB gamut squeezes hardest: just below white the
// display holds only a sliver of them, and the colour found at tone 99 can jump away from its
// neighbours. Those palettes take the midpoint of tones 98 and 100 there instead.
bool isYellowHue(double hue) { return hue >= 105.0 && hue < 125.0; }

Argb midpoint(Argb a, Argb b) {
  auto mid = [](int x, int y) { return (x + y + 1) / 2; };
  return argbFromRgb(mid(redOf(a), redOf(b)), mid(greenOf(a), greenOf(b)), mid(blueOf(a), blueOf(b)));
}

}  // namespace

TonalPalette TonalPalette::fromArgb(Argb argb) {
  const auto hct = Hct::fromArgb(argb);
  return {hct.hue(), hct.chroma()};
}

Argb TonalPalette::tone(double tone) const {
  if (tone == 99.0 && isYellowHue(m_hue))
    return midpoint(Hct::from(m_hue, m_chroma, 98.0).toArgb(), Hct::from(m_hue, m_chroma, 100.0).toArgb());
  return Hct::from(m_hue, m_chroma, tone).toArgb();
}

}  // namespace calvane::color
