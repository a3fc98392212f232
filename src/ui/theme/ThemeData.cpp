/*
 * Turns a brightness, a seed choice, a language and a platform into the values the controls draw
 * with. buildTheme() takes the colour scheme from ThemeChoice first, since most of the later
 * colours are read out of it. The background gradient and the system-bar style are worked out
 * separately, from a finished scheme or a bare brightness. Nothing here keeps state, so equal
 * inputs give equal results.
 */
#include "ui/theme/ThemeData.h"

#include <numbers>

#include "ui/theme/ThemeChoice.h"

namespace calvane {

namespace {

constexpr color::Argb kWhite = 0xffffffff;
constexpr color::Argb kTransparent = 0x00000000;
constexpr color::Argb kApproveGreen = 0xff4caf50;

Brightness opposite(Brightness brightness) {
  return brightness == Brightness::dark ? Brightness::light : Brightness::dark;
}

}  // namespace

std::optional<QString> interfaceFontFamily(AppLocale locale, TargetPlatform platform) {
  // Other platforms return before the language is looked at; the absent value leaves the toolkit's
  // own family in place.
  if (platform != TargetPlatform::windows) return std::nullopt;
  switch (locale) {
    case AppLocale::ja:
      return QStringLiteral("Yu Gothic UI");
    case AppLocale::ko:
      return QStringLiteral("Malgun Gothic");
    case AppLocale::zhHans:
      return QStringLiteral("Microsoft YaHei UI");
    case AppLocale::zhHant:
      return QStringLiteral("Microsoft JhengHei UI");
    default:
      return QStringLiteral("Segoe UI Variable Display");
  }
}

ThemeData buildTheme(Brightness brightness, const std::optional<QColor>& primaryColor,
                     const std::optional<DynamicColors>& dynamicColors, AppLocale locale,
                     TargetPlatform platform) {
  ThemeData theme;
  theme.colorScheme = buildColorScheme(brightness, primaryColor, dynamicColors);
  theme.fontFamily = interfaceFontFamily(locale, platform);

  const bool desktop = platform == TargetPlatform::windows || platform == TargetPlatform::linux ||
                       platform == TargetPlatform::macOS;
  // The margins run left, top, right, bottom: phones keep 16 at the sides but only 8 above and
  // below.
  const QMarginsF padding = desktop ? QMarginsF(16, 16, 16, 16) : QMarginsF(16, 8, 16, 8);
  theme.elevatedButtonPadding = padding;
  theme.textButtonPadding = padding;

  const auto& scheme = theme.colorScheme;
  if (brightness == Brightness::dark) {
    // Raised buttons of the dark theme carry white text and icons, and white state overlays to match.
    theme.elevatedButtonForeground = kWhite;
    // The three opacities are pressed, hovered and focused, in the order of the struct's fields.
    // The light theme sets neither this nor the foreground, so there the control's defaults apply.
    theme.elevatedButtonOverlay = ButtonOverlay{kWhite, 0.10, 0.08, 0.10};
    theme.floatingActionButtonBackground = scheme.primaryContainer;
    theme.floatingActionButtonForeground = scheme.onPrimaryContainer;
  } else {
    theme.floatingActionButtonBackground = scheme.primary;
    theme.floatingActionButtonForeground = scheme.onPrimary;
  }
  theme.dialogBackground = scheme.surfaceContainer;

  const auto green = color::TonalPalette::fromArgb(kApproveGreen);
  const bool dark = brightness == Brightness::dark;
  // Dark pairs a light green (tone 80) with dark text (tone 20); light pairs a mid green (tone 40)
  // with tone 100, which is white. Changing one tone of a pair changes the label's contrast.
  theme.approveBackground = green.tone(dark ? 80 : 40);
  theme.approveForeground = green.tone(dark ? 20 : 100);
  theme.declineBackground = scheme.error;
  theme.declineForeground = scheme.onError;
  return theme;
}

// The opacity replaces the alpha of the stored colour and is not multiplied with it. An index
// outside 0 to 2 throws std::out_of_range, a negative one included, as it becomes a huge unsigned
// number.
QColor BackgroundGradient::colorAt(int index) const {
  QColor color = QColor::fromRgba(colors.at(index));
  color.setAlphaF(float(opacities.at(index)));
  return color;
}

BackgroundGradient buildBackgroundGradient(const ColorScheme& scheme, bool rightToLeft) {
  BackgroundGradient gradient;
  // Same order as the stops: primary at 0.0, surface at 0.32, secondary at 1.0.
  gradient.colors = {scheme.primary, scheme.surface, scheme.secondary};
  gradient.opacities =
      scheme.brightness == Brightness::dark ? std::array{0.1, 0.06, 0.03} : std::array{0.1, 0.04, 0.02};
  const double tilt = std::numbers::pi / 12.0;  // 15°
  gradient.rotationRadians = rightToLeft ? tilt : -tilt;
  return gradient;
}

SystemUiOverlayStyle systemOverlayStyleOf(Brightness themeBrightness, bool withStatusBar) {
  SystemUiOverlayStyle style;
  style.navigationBarColor = kTransparent;
  style.navigationBarDividerColor = kTransparent;
  // Icons take the opposite brightness to stay visible: a dark theme gets light icons.
  style.navigationBarIconBrightness = opposite(themeBrightness);
  style.navigationBarContrastEnforced = false;
  style.statusBarContrastEnforced = false;
  // Without the status bar its colour and brightness fields stay absent, which is different from
  // setting them to transparent.
  if (withStatusBar) {
    style.statusBarColor = kTransparent;
    style.statusBarBrightness = themeBrightness;
    style.statusBarIconBrightness = opposite(themeBrightness);
  }
  return style;
}

}  // namespace calvane
