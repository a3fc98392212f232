/*
 * Computes CAM16 appearance values from a colour, runs the model backwards, and pairs an ARGB
 * colour with its hue, chroma and tone. ViewingConditions::make prepares the constants that both
 * directions share; fromXyz goes through cone-like space, adaptation and compression to the
 * correlates, and linearRgbFromJch undoes those steps in reverse. A round trip works only when
 * both directions get the same conditions. Hct::from leaves the search for a displayable colour to
 * HctSolver and then measures what it returns.
 */
#include "ui/theme/Hct.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "ui/theme/HctSolver.h"

namespace calvane::color {

namespace {

// CAM16's cone-like space (Li et al. 2017), from XYZ.
constexpr Matrix3 kM16{{
    {0.401288, 0.650173, -0.051461},
    {-0.250268, 1.204414, 0.045854},
    {-0.002079, 0.048952, 0.953127},
}};

// Inverted once, on the first call, and derived from kM16 so that the two directions cannot drift
// apart.
const Matrix3& inverseM16() {
  static const Matrix3 m = inverse(kM16);
  return m;
}

// Average surround.
constexpr double kSurroundF = 1.0;
constexpr double kSurroundC = 0.69;
constexpr double kSurroundNc = 1.0;

double signum(double x) { return x < 0 ? -1.0 : (x > 0 ? 1.0 : 0.0); }

// Post-adaptation non-linear compression, written without CIECAM02's +0.1 offset; the offsets it
// would add cancel out of every correlate used here (the 0.305 terms below carry them).
double compress(double adapted, double fl) {
  // The sign is taken off before the fractional power, which would give NaN for a negative base,
  // and put back afterwards. The magnitude of the result approaches 400 but does not exceed it.
  const double f = std::pow(fl * std::abs(adapted) / 100.0, 0.42);
  return signum(adapted) * 400.0 * f / (f + 27.13);
}

// Solves compress for its input: a magnitude of 200 gives back the base 27.13 * 200 / 200 = 27.13.
// Magnitudes above 400 would make the base negative, so it is held at 0 to keep the power from
// yielding NaN.
double decompress(double compressed, double fl) {
  const double magnitude = std::abs(compressed);
  const double base = std::max(0.0, 27.13 * magnitude / (400.0 - magnitude));
  return signum(compressed) * 100.0 / fl * std::pow(base, 1.0 / 0.42);
}

// The cosine keeps this between 0.7 and 1.2.
double eccentricity(double hueRadians) { return 0.25 * (std::cos(hueRadians + 2.0) + 3.8); }

}  // namespace

ViewingConditions ViewingConditions::make(const Xyz& whitePoint, double adaptingLuminance,
                                          double backgroundLstar, bool discountingIlluminant) {
  ViewingConditions vc;
  const auto rgbW = multiply(kM16, whitePoint);
  const double la = adaptingLuminance;
  const double degree =
      discountingIlluminant
          ? 1.0
          : std::clamp(kSurroundF * (1.0 - (1.0 / 3.6) * std::exp((-la - 42.0) / 92.0)), 0.0, 1.0);
  // Mixes full adaptation with none. At degree 1 the gain brings white to the same value in all
  // three channels; at degree 0 it is 1 and the channel passes unchanged.
  for (int i = 0; i < 3; ++i) vc.rgbD[i] = degree * (whitePoint[1] / rgbW[i]) + 1.0 - degree;

  // The adapting luminance must be above 0: at 0, fl becomes 0, and decompress divides by it. The
  // standard conditions give fl of about 0.39.
  const double k = 1.0 / (5.0 * la + 1.0);
  const double k4 = k * k * k * k;
  const double k4f = 1.0 - k4;
  vc.fl = k4 * la + 0.1 * k4f * k4f * std::cbrt(5.0 * la);
  vc.flRoot = std::pow(vc.fl, 0.25);

  // For a background of L* 50, n is about 0.184. A background of L* 0 would make n zero and nbb
  // infinite.
  vc.n = yFromLstar(backgroundLstar) / whitePoint[1];
  vc.z = 1.48 + std::sqrt(vc.n);
  vc.nbb = 0.725 / std::pow(vc.n, 0.2);
  vc.ncb = vc.nbb;
  vc.c = kSurroundC;
  vc.nc = kSurroundNc;

  std::array<double, 3> rgbA{};
  // Needs rgbD, fl and nbb, so it has to come after them. The weights in aw match those of p2 in
  // fromXyz, which is why white itself gets a lightness of 100.
  for (int i = 0; i < 3; ++i) rgbA[i] = compress(vc.rgbD[i] * rgbW[i], vc.fl);
  vc.aw = (2.0 * rgbA[0] + rgbA[1] + 0.05 * rgbA[2]) * vc.nbb;
  return vc;
}

const ViewingConditions& ViewingConditions::standard() {
  // 200 lux falling on a grey of L* 50: the adapting field's luminance in cd/m².
  static const ViewingConditions vc =
      make(whitePointD65(), 200.0 / std::numbers::pi * yFromLstar(50.0) / 100.0, 50.0, false);
  return vc;
}

Cam16 Cam16::fromXyz(const Xyz& xyz, const ViewingConditions& vc) {
  const auto rgb = multiply(kM16, xyz);
  std::array<double, 3> rgbA{};
  for (int i = 0; i < 3; ++i) rgbA[i] = compress(vc.rgbD[i] * rgb[i], vc.fl);

  // Opponent dimensions: red-green a, yellow-blue b.
  const double a = (11.0 * rgbA[0] - 12.0 * rgbA[1] + rgbA[2]) / 11.0;
  const double b = (rgbA[0] + rgbA[1] - 2.0 * rgbA[2]) / 9.0;
  const double u = (20.0 * rgbA[0] + 20.0 * rgbA[1] + 21.0 * rgbA[2]) / 20.0;
  const double p2 = (40.0 * rgbA[0] + 20.0 * rgbA[1] + rgbA[2]) / 20.0;

  Cam16 cam;
  // atan2 returns -180 to 180 degrees; wrapping turns -30 into 330.
  cam.hue = sanitizeDegrees(std::atan2(b, a) * 180.0 / std::numbers::pi);
  const double hueRadians = cam.hue * std::numbers::pi / 180.0;

  const double achromatic = p2 * vc.nbb;
  cam.j = 100.0 * std::pow(achromatic / vc.aw, vc.c * vc.z);
  cam.q = 4.0 / vc.c * std::sqrt(cam.j / 100.0) * (vc.aw + 4.0) * vc.flRoot;

  const double p1 = 50000.0 / 13.0 * eccentricity(hueRadians) * vc.nc * vc.ncb;
  // The 0.305 keeps the divisor above zero for black, where a, b and u are all 0 and t comes out
  // as 0.
  const double t = p1 * std::hypot(a, b) / (u + 0.305);
  const double alpha = std::pow(t, 0.9) * std::pow(1.64 - std::pow(0.29, vc.n), 0.73);
  cam.chroma = alpha * std::sqrt(cam.j / 100.0);
  cam.m = cam.chroma * vc.flRoot;
  cam.s = 50.0 * std::sqrt(alpha * vc.c / (vc.aw + 4.0));
  return cam;
}

Cam16 Cam16::fromArgb(Argb argb, const ViewingConditions& vc) { return fromXyz(xyzFromArgb(argb), vc); }

LinearRgb Cam16::linearRgbFromJch(double j, double chroma, double hueRadians, const ViewingConditions& vc) {
  // Chroma was scaled by the root of j, so it is divided out here. The test for j 0 avoids a
  // division by zero, and alpha 0 leads to a and b of 0, a pure grey.
  const double alpha = (chroma == 0.0 || j == 0.0) ? 0.0 : chroma / std::sqrt(j / 100.0);
  const double t = std::pow(alpha / std::pow(1.64 - std::pow(0.29, vc.n), 0.73), 1.0 / 0.9);
  const double hueCos = std::cos(hueRadians);
  const double hueSin = std::sin(hueRadians);

  const double achromatic = vc.aw * std::pow(j / 100.0, 1.0 / vc.c / vc.z);
  const double p1 = eccentricity(hueRadians) * (50000.0 / 13.0) * vc.nc * vc.ncb;
  const double p2 = achromatic / vc.nbb;
  // a and b from t = p1·|(a, b)| / (u + 0.305), with u written in p2, a and b.
  const double gamma = 23.0 * (p2 + 0.305) * t / (23.0 * p1 + 11.0 * t * hueCos + 108.0 * t * hueSin);
  const double a = gamma * hueCos;
  const double b = gamma * hueSin;

  // Solves the p2, a and b equations of fromXyz for the three channels. With a and b at 0 all
  // three equal 460/1403 of p2.
  const std::array<double, 3> rgbA{(460.0 * p2 + 451.0 * a + 288.0 * b) / 1403.0,
                                   (460.0 * p2 - 891.0 * a - 261.0 * b) / 1403.0,
                                   (460.0 * p2 - 220.0 * a - 6300.0 * b) / 1403.0};
  std::array<double, 3> rgb{};
  // Compression is undone before the adaptation gain, the reverse of the order in fromXyz.
  for (int i = 0; i < 3; ++i) rgb[i] = decompress(rgbA[i], vc.fl) / vc.rgbD[i];
  return linearRgbFromXyz(multiply(inverseM16(), rgb));
}

// Hue, chroma and tone are measured from the stored ARGB value, so after Hct::from they may differ
// slightly from the numbers asked for. Tone is L*, not CAM16's j.
Hct::Hct(Argb argb) : m_argb(argb) {
  const auto cam = Cam16::fromArgb(argb);
  m_hue = cam.hue;
  m_chroma = cam.chroma;
  m_tone = lstarFromArgb(argb);
}

Hct Hct::from(double hue, double chroma, double tone) { return Hct(HctSolver::solve(hue, chroma, tone)); }

Hct Hct::fromArgb(Argb argb) { return Hct(argb); }

}  // namespace calvane::color
