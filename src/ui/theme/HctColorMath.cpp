/*
 * Converts between ARGB, linear sRGB, XYZ and L*, and derives contrast ratios from luminance.
 * Linear components, Y and L* all run from 0 to 100 here, while encoded components run from 0 to
 * 255. The conversions chain: ARGB is linearised, a matrix gives XYZ, and the Y in its middle row
 * gives L*.
 */
#include "ui/theme/HctColorMath.h"

#include <algorithm>
#include <cmath>

namespace calvane::color {

namespace {

// sRGB primaries against D65 with the Rec. 709 luminance row; the other two rows are chosen so that
// full white lands exactly on the D65 white point below.
constexpr Matrix3 kXyzFromLinearRgb{{
    {0.41233895, 0.35762064, 0.18051042},
    {0.2126, 0.7152, 0.0722},
    {0.01932141, 0.11916382, 0.95034478},
}};

// CIE's exact constants for the linear segment of L* near black.
constexpr double kEpsilon = 216.0 / 24389.0;
constexpr double kKappa = 24389.0 / 27.0;

// The two branches meet at kEpsilon: the cube root is 6/29, and kKappa * kEpsilon is 8, so (8 +
// 16) / 116 is 6/29 too.
double labF(double t) { return t > kEpsilon ? std::cbrt(t) : (kKappa * t + 16.0) / 116.0; }

// Tests the cube against the same threshold as labF, so each value returns through the branch it
// came from.
double labInverseF(double ft) {
  const double ft3 = ft * ft * ft;
  return ft3 > kEpsilon ? ft3 : (116.0 * ft - 16.0) / kKappa;
}

}  // namespace

std::array<double, 3> multiply(const Matrix3& m, const std::array<double, 3>& v) {
  return {m[0][0] * v[0] + m[0][1] * v[1] + m[0][2] * v[2], m[1][0] * v[0] + m[1][1] * v[1] + m[1][2] * v[2],
          m[2][0] * v[0] + m[2][1] * v[1] + m[2][2] * v[2]};
}

// Divides the transposed cofactors by the determinant. A singular matrix is not detected and would
// give infinities or NaN, so the input must be invertible.
Matrix3 inverse(const Matrix3& m) {
  const double c00 = m[1][1] * m[2][2] - m[1][2] * m[2][1];
  const double c01 = m[1][2] * m[2][0] - m[1][0] * m[2][2];
  const double c02 = m[1][0] * m[2][1] - m[1][1] * m[2][0];
  const double det = m[0][0] * c00 + m[0][1] * c01 + m[0][2] * c02;
  return Matrix3{{
      {c00 / det, (m[0][2] * m[2][1] - m[0][1] * m[2][2]) / det,
       (m[0][1] * m[1][2] - m[0][2] * m[1][1]) / det},
      {c01 / det, (m[0][0] * m[2][2] - m[0][2] * m[2][0]) / det,
       (m[0][2] * m[1][0] - m[0][0] * m[1][2]) / det},
      {c02 / det, (m[0][1] * m[2][0] - m[0][0] * m[2][1]) / det,
       (m[0][0] * m[1][1] - m[0][1] * m[1][0]) / det},
  }};
}

double linearized(int component) {
  const double normalized = component / 255.0;
  const double linear =
      normalized <= 0.04045 ? normalized / 12.92 : std::pow((normalized + 0.055) / 1.055, 2.4);
  return linear * 100.0;
}

// Accepts values outside 0 to 100, as colours beyond the gamut produce them: negatives take the
// linear branch, so the power never sees them, and the clamp then brings the result to 0 or 255.
int delinearized(double linearComponent) {
  const double normalized = linearComponent / 100.0;
  const double encoded =
      normalized <= 0.0031308 ? normalized * 12.92 : 1.055 * std::pow(normalized, 1.0 / 2.4) - 0.055;
  return std::clamp(int(std::round(encoded * 255.0)), 0, 255);
}

// The alpha byte plays no part in the result.
LinearRgb linearRgbFromArgb(Argb argb) {
  return {linearized(redOf(argb)), linearized(greenOf(argb)), linearized(blueOf(argb))};
}

Argb argbFromLinearRgb(const LinearRgb& linear) {
  return argbFromRgb(delinearized(linear[0]), delinearized(linear[1]), delinearized(linear[2]));
}

const Xyz& whitePointD65() {
  static const Xyz white{95.047, 100.0, 108.883};
  return white;
}

Xyz xyzFromLinearRgb(const LinearRgb& linear) { return multiply(kXyzFromLinearRgb, linear); }

LinearRgb linearRgbFromXyz(const Xyz& xyz) {
  // Derived from the forward matrix, so a change to that one carries over to both directions.
  static const Matrix3 linearRgbFromXyzMatrix = inverse(kXyzFromLinearRgb);
  return multiply(linearRgbFromXyzMatrix, xyz);
}

Xyz xyzFromArgb(Argb argb) { return xyzFromLinearRgb(linearRgbFromArgb(argb)); }

double lstarFromY(double y) { return 116.0 * labF(y / 100.0) - 16.0; }

double yFromLstar(double lstar) { return 100.0 * labInverseF((lstar + 16.0) / 116.0); }

double lstarFromArgb(Argb argb) { return lstarFromY(xyzFromArgb(argb)[1]); }

// Equal components make a grey: L* 50 has Y of about 18.4, which encodes to 119 in each channel.
Argb argbFromLstar(double lstar) {
  const int component = delinearized(yFromLstar(lstar));
  return argbFromRgb(component, component, component);
}

// Tones 100 and 0 give 105 / 5 = 21, the highest ratio; tones 100 and 40 give about 6.5. Clamping
// keeps tones outside 0 to 100 from going past that range, and the order of the arguments does not
// matter.
double contrastRatioOfTones(double toneA, double toneB) {
  const double lighter = yFromLstar(std::clamp(std::max(toneA, toneB), 0.0, 100.0));
  const double darker = yFromLstar(std::clamp(std::min(toneA, toneB), 0.0, 100.0));
  return (lighter + 5.0) / (darker + 5.0);
}

double contrastRatio(Argb a, Argb b) {
  const double ya = xyzFromArgb(a)[1];
  const double yb = xyzFromArgb(b)[1];
  return (std::max(ya, yb) + 5.0) / (std::min(ya, yb) + 5.0);
}

// fmod keeps the sign of its input, hence the correction: -30 becomes 330, and 390 becomes 30.
double sanitizeDegrees(double degrees) {
  degrees = std::fmod(degrees, 360.0);
  if (degrees < 0) degrees += 360.0;
  return degrees;
}

}  // namespace calvane::color
