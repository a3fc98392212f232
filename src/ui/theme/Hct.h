#pragma once

#include "ui/theme/HctColorMath.h"

// HCT: hue and chroma from the CAM16 colour appearance model, tone from CIE L*. Hue and chroma say
// what a colour looks like under standard viewing; tone alone fixes its luminance, so two colours'
// contrast follows from their tones whatever their hues.
namespace calvane::color {

// CAM16's description of how a colour is seen: the adopted white, the adapting luminance, the
// background and the surround, with every derived constant computed once.
struct ViewingConditions {
  double n = 0;                  // background luminance relative to white
  double aw = 0;                 // achromatic response of white
  double nbb = 0;                // background induction factor (= ncb)
  double ncb = 0;                // chromatic induction factor
  double c = 0;                  // surround's impact on lightness
  double nc = 0;                 // surround's chromatic induction
  std::array<double, 3> rgbD{};  // per-channel degree-of-adaptation gains
  double fl = 0;                 // luminance-level adaptation factor
  double flRoot = 0;             // fl^0.25
  double z = 0;                  // lightness non-linearity exponent base

  // adaptingLuminance in cd/m²; backgroundLstar the L* of the background; the surround is "average"
  // (F 1.0, c 0.69, Nc 1.0); with discountingIlluminant the adaptation is complete.
  static ViewingConditions make(const Xyz& whitePoint, double adaptingLuminance, double backgroundLstar,
                                bool discountingIlluminant);

  // A display in a normally lit room: D65 white, 200 lux on a mid-grey (L* 50) background, average
  // surround, adaptation not complete.
  static const ViewingConditions& standard();
};

// The CAM16 appearance correlates of one colour.
struct Cam16 {
  double hue = 0;     // degrees, 0..360
  double chroma = 0;  // C
  double j = 0;       // lightness J
  double q = 0;       // brightness Q
  double m = 0;       // colourfulness M
  double s = 0;       // saturation s

  static Cam16 fromXyz(const Xyz& xyz, const ViewingConditions& vc = ViewingConditions::standard());
  static Cam16 fromArgb(Argb argb, const ViewingConditions& vc = ViewingConditions::standard());

  // The model run backwards: the linear sRGB (0..100, unclamped: components may fall outside the
  // display's gamut) of lightness j, chroma and hue (radians).
  static LinearRgb linearRgbFromJch(double j, double chroma, double hueRadians,
                                    const ViewingConditions& vc = ViewingConditions::standard());
};

class Hct {
 public:
  // The displayable colour of that hue and tone with the chroma asked for or, where the display cannot
  // show it, the highest chroma it can show at that hue and tone.
  static Hct from(double hue, double chroma, double tone);
  static Hct fromArgb(Argb argb);

  double hue() const { return m_hue; }
  double chroma() const { return m_chroma; }
  double tone() const { return m_tone; }
  Argb toArgb() const { return m_argb; }

 private:
  explicit Hct(Argb argb);

  double m_hue = 0;
  double m_chroma = 0;
  double m_tone = 0;
  Argb m_argb = 0;
};

}  // namespace calvane::color
