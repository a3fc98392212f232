#include "ui/theme/HctSolver.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>

#include "ui/theme/Hct.h"

namespace calvane::color {

namespace {

double luminanceOf(const LinearRgb& linear) {
  return 0.2126 * linear[0] + 0.7152 * linear[1] + 0.0722 * linear[2];
}

bool inGamut(const LinearRgb& linear) {
  constexpr double slack = 1e-9;
  return std::all_of(linear.begin(), linear.end(),
                     [](double c) { return c >= -slack && c <= 100.0 + slack; });
}

LinearRgb atLightness(double j, double chroma, double hueRadians) {
  return Cam16::linearRgbFromJch(j, chroma, hueRadians);
}

// The quick path for colours the display can show. Luminance grows roughly with J², so Newton steps on
// that model from J = 11·√Y reach the target luminance in two or three steps; the search stops once the
// luminance is within 0.002 (far below one 8-bit step), after at most five tries. These exact stopping
// rules are part of the answer: a colour that lies almost on a rounding boundary rounds by where the
// search stopped, and the reference colour tables were made with these rules (searching on to full
// precision changes about one colour in a hundred by one 8-bit step).
std::optional<LinearRgb> quickSolve(double chroma, double hueRadians, double y) {
  double j = 11.0 * std::sqrt(y);
  for (int attempt = 0; attempt < 5; ++attempt) {
    const LinearRgb linear = atLightness(j, chroma, hueRadians);
    const double luminance = luminanceOf(linear);
    if (luminance <= 0) return std::nullopt;
    if (attempt == 4 || std::abs(luminance - y) < 0.002) {
      // A channel up to 0.01 % over full output is taken as full output: the clamp moves hue and
      // chroma by far less than the search for the gamut's edge would, and the reference tables
      // take such colours the same way.
      const bool shown =
          std::all_of(linear.begin(), linear.end(), [](double c) { return c >= 0 && c <= 100.01; });
      return shown ? std::optional(linear) : std::nullopt;
    }
    j -= (luminance - y) * j / (2.0 * luminance);
  }
  return std::nullopt;
}

// The J whose luminance is exactly `y` at this chroma and hue, in or out of gamut: the same Newton steps
// inside a bracket that only shrinks, run until the bracket cannot shrink further.
LinearRgb exactSolve(double chroma, double hueRadians, double y) {
  double lo = 0.0;
  double hi = 100.0;
  while (luminanceOf(atLightness(hi, chroma, hueRadians)) < y && hi < 1e4) hi *= 2.0;

  double j = std::clamp(11.0 * std::sqrt(y), lo, hi);
  LinearRgb linear = atLightness(j, chroma, hueRadians);
  for (int i = 0; i < 200; ++i) {
    const double luminance = luminanceOf(linear);
    const double error = luminance - y;
    if (error == 0.0) break;
    (error < 0 ? lo : hi) = j;
    double next = luminance > 0 ? j - error * j / (2.0 * luminance) : (lo + hi) / 2.0;
    if (!(next > lo && next < hi)) next = (lo + hi) / 2.0;
    if (next == j || hi - lo <= 1e-14 * hi) break;
    j = next;
    linear = atLightness(j, chroma, hueRadians);
  }
  return linear;
}

// The largest chroma between `shown` (in gamut) and `notShown` (out of gamut) that the display shows.
LinearRgb gamutEdge(double shown, double notShown, double hueRadians, double y) {
  LinearRgb best = exactSolve(shown, hueRadians, y);
  while (notShown - shown > 1e-11) {
    const double middle = (shown + notShown) / 2.0;
    const LinearRgb candidate = exactSolve(middle, hueRadians, y);
    if (inGamut(candidate)) {
      shown = middle;
      best = candidate;
    } else {
      notShown = middle;
    }
  }
  return best;
}

}  // namespace

Argb HctSolver::solve(double hue, double chroma, double tone) {
  if (chroma < 1e-4 || tone < 1e-4 || tone > 100.0 - 1e-4) return argbFromLstar(std::clamp(tone, 0.0, 100.0));

  const double hueRadians = sanitizeDegrees(hue) * std::numbers::pi / 180.0;
  const double y = yFromLstar(tone);
  if (auto linear = quickSolve(chroma, hueRadians, y)) return argbFromLinearRgb(*linear);

  // Out of gamut at this chroma. Normally the neutral of this tone is shown and the edge lies between
  // chroma 0 and the chroma asked for.
  if (inGamut(exactSolve(0.0, hueRadians, y)))
    return argbFromLinearRgb(gamutEdge(0.0, chroma, hueRadians, y));

  // Very near white (above about tone 98.8) even the model's neutral, which is slightly warmer than the
  // display's white, cannot be shown; what the display has there is a sliver of colours of a few hues.
  // Look for this hue in that sliver and take its most colourful member; without one, the display's
  // own grey keeps at least the tone.
  constexpr int samples = 64;
  for (int i = samples; i >= 1; --i) {
    const double candidate = chroma * i / samples;
    if (inGamut(exactSolve(candidate, hueRadians, y))) {
      return argbFromLinearRgb(i == samples
                                   ? exactSolve(candidate, hueRadians, y)
                                   : gamutEdge(candidate, chroma * (i + 1) / samples, hueRadians, y));
    }
  }
  return argbFromLstar(tone);
}

}  // namespace calvane::color
