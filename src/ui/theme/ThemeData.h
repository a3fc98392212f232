#pragma once

#include <QColor>
#include <QMarginsF>
#include <QString>
#include <array>
#include <optional>

#include "common/Platform.h"
#include "i18n/AppLocale.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/DynamicColors.h"

namespace calvane {

// State-layer overlays of a button's foreground colour, by interaction.
struct ButtonOverlay {
  color::Argb color = 0;
  double pressed = 0;
  double hovered = 0;
  double focused = 0;

  bool operator==(const ButtonOverlay&) const = default;
};

// One of the two themes: the colour scheme and the few places where the application departs from the
// Material 3 defaults of the controls.
struct ThemeData {
  ColorScheme colorScheme;
  std::optional<QString> fontFamily;  // absent: the toolkit's default family
  // One step denser than standard on both axes ("comfortable").
  int visualDensityHorizontal = -1;
  int visualDensityVertical = -1;

  QMarginsF elevatedButtonPadding;
  std::optional<color::Argb> elevatedButtonForeground;  // absent: the control's default
  std::optional<ButtonOverlay> elevatedButtonOverlay;
  QMarginsF textButtonPadding;

  bool floatingActionButtonCircular = true;
  color::Argb floatingActionButtonBackground = 0;
  color::Argb floatingActionButtonForeground = 0;

  color::Argb dialogBackground = 0;

  // The pairing page's two answers: a green for Approve (the hue of a plain green, taken to the
  // scheme's primary tones so its label reads in both brightnesses) and the scheme's error for Decline.
  color::Argb approveBackground = 0;
  color::Argb approveForeground = 0;
  color::Argb declineBackground = 0;
  color::Argb declineForeground = 0;

  bool isDark() const { return colorScheme.brightness == Brightness::dark; }
  bool operator==(const ThemeData&) const = default;
};

// The interface font on Windows by language (the system's UI font for Japanese, Korean and both
// Chinese scripts); nothing elsewhere.
std::optional<QString> interfaceFontFamily(AppLocale locale, TargetPlatform platform = currentPlatform());

// The light or the dark theme; `locale` is the current interface language.
ThemeData buildTheme(Brightness brightness, const std::optional<QColor>& primaryColor,
                     const std::optional<DynamicColors>& dynamicColors, AppLocale locale,
                     TargetPlatform platform = currentPlatform());

// The page background: a vertical gradient of primary, surface and secondary at low opacities,
// tilted by 15° (the other way for right-to-left text).
struct BackgroundGradient {
  std::array<color::Argb, 3> colors{};  // opaque colours; the opacities apply on top
  std::array<double, 3> opacities{};
  std::array<double, 3> stops{0.0, 0.32, 1.0};
  double rotationRadians = 0;  // about the centre, from top centre to bottom centre; clamped at the ends

  // The colour at a stop with its opacity applied.
  QColor colorAt(int index) const;
  bool operator==(const BackgroundGradient&) const = default;
};

BackgroundGradient buildBackgroundGradient(const ColorScheme& scheme, bool rightToLeft);

// The phones' system-bar style. On the desktop nothing shows it; it is kept so the pages state
// their style in one way everywhere.
struct SystemUiOverlayStyle {
  std::optional<color::Argb> statusBarColor;
  std::optional<Brightness> statusBarBrightness;
  std::optional<Brightness> statusBarIconBrightness;
  std::optional<color::Argb> navigationBarColor;
  std::optional<color::Argb> navigationBarDividerColor;
  std::optional<Brightness> navigationBarIconBrightness;
  std::optional<bool> navigationBarContrastEnforced;
  std::optional<bool> statusBarContrastEnforced;

  bool operator==(const SystemUiOverlayStyle&) const = default;
};

// The style of a page's region for a theme of this brightness; with `withStatusBar` it also sets a
// transparent status bar with icons that stand out against the theme.
SystemUiOverlayStyle systemOverlayStyleOf(Brightness themeBrightness, bool withStatusBar = false);

}  // namespace calvane
