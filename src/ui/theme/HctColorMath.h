#pragma once

#include <array>
#include <cstdint>

// The colour arithmetic under HCT: sRGB encoding, CIE XYZ (D65) and CIE L*. Plain C++, no Qt, so the
// colour model can be checked and reused anywhere.
namespace calvane::color {

// 0xAARRGGBB.
using Argb = std::uint32_t;
// Linear-light sRGB components on a 0..100 scale (100 = the display's full output).
using LinearRgb = std::array<double, 3>;
using Xyz = std::array<double, 3>;
using Matrix3 = std::array<std::array<double, 3>, 3>;

std::array<double, 3> multiply(const Matrix3& m, const std::array<double, 3>& v);
Matrix3 inverse(const Matrix3& m);

constexpr int alphaOf(Argb argb) { return int((argb >> 24) & 0xff); }
constexpr int redOf(Argb argb) { return int((argb >> 16) & 0xff); }
constexpr int greenOf(Argb argb) { return int((argb >> 8) & 0xff); }
constexpr int blueOf(Argb argb) { return int(argb & 0xff); }
constexpr Argb argbFromRgb(int red, int green, int blue) {
  return 0xff000000u | (Argb(red & 0xff) << 16) | (Argb(green & 0xff) << 8) | Argb(blue & 0xff);
}
// Equal red, green and blue components: a grey (black and white included).
constexpr bool isGrey(Argb argb) { return redOf(argb) == greenOf(argb) && greenOf(argb) == blueOf(argb); }

// The sRGB transfer curve, both ways: an 8-bit component to 0..100 linear light and back (rounded to
// the nearest code, clamped to 0..255).
double linearized(int component);
int delinearized(double linearComponent);

LinearRgb linearRgbFromArgb(Argb argb);
Argb argbFromLinearRgb(const LinearRgb& linear);

// The D65 reference white that every conversion here is relative to (Y = 100).
const Xyz& whitePointD65();
// sRGB primaries with the Rec. 709 luminance weights and D65 white; XYZ on the 0..100 scale.
Xyz xyzFromLinearRgb(const LinearRgb& linear);
LinearRgb linearRgbFromXyz(const Xyz& xyz);
Xyz xyzFromArgb(Argb argb);

// CIE lightness L* (0..100) and relative luminance Y (0..100), both ways.
double lstarFromY(double y);
double yFromLstar(double lstar);
double lstarFromArgb(Argb argb);
// The neutral grey of a given L*.
Argb argbFromLstar(double lstar);

// The WCAG contrast ratio (1..21) of two tones: it depends on luminance only, so on L* only.
double contrastRatioOfTones(double toneA, double toneB);
// The contrast ratio of two opaque sRGB colours (1 to 21), from their relative luminances.
double contrastRatio(Argb a, Argb b);

double sanitizeDegrees(double degrees);  // into [0, 360)

}  // namespace calvane::color
