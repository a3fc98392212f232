#pragma once

#include "ui/theme/HctColorMath.h"

namespace calvane::color {

// Every tone (0 black .. 100 white) of one hue at one chroma. Where the display cannot reach the
// chroma at a tone, that tone is the most colourful colour the display has at that hue and tone.
class TonalPalette {
 public:
  TonalPalette() = default;
  TonalPalette(double hue, double chroma) : m_hue(hue), m_chroma(chroma) {}
  static TonalPalette fromHueAndChroma(double hue, double chroma) { return {hue, chroma}; }
  // The hue and chroma of a colour.
  static TonalPalette fromArgb(Argb argb);

  double hue() const { return m_hue; }
  double chroma() const { return m_chroma; }
  Argb tone(double tone) const;

  bool operator==(const TonalPalette&) const = default;

 private:
  double m_hue = 0;
  double m_chroma = 0;
};

}  // namespace calvane::color
