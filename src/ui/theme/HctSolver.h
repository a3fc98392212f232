#pragma once

#include "ui/theme/HctColorMath.h"

namespace calvane::color {

// Finds the sRGB colour of a given CAM16 hue and chroma whose L* is a given tone. Where the display
// cannot show that chroma at that hue and tone, the answer is the colour on the edge of the sRGB gamut
// with the same hue and tone, the most colourful one the display has there.
class HctSolver {
 public:
  static Argb solve(double hue, double chroma, double tone);
};

}  // namespace calvane::color
