/*
 * Finds out whether the platform is light or dark and passes a brightness on to the system bars
 * and the window frame. Reading prefers the system's stated preference and falls back to the
 * palette. Writing goes through the callables in BrightnessSeams, which are checked before use
 * because they may be empty.
 */
#include "ui/theme/ThemeBrightness.h"

#include <QGuiApplication>
#include <QPalette>
#include <exception>

#include "common/Log.h"

#if defined(_WIN32)
#include "platform/windows/ThemeBrightnessWindows.h"
#elif defined(Q_OS_LINUX)
#include "platform/linux/DesktopAppearance.h"
#endif

namespace calvane {

namespace {

bool isDesktopPlatform(TargetPlatform platform) {
  return platform == TargetPlatform::windows || platform == TargetPlatform::linux ||
         platform == TargetPlatform::macOS;
}

}  // namespace

Brightness platformBrightness() {
#if defined(_WIN32)
  if (auto dark = win::appsUseDarkTheme()) return *dark ? Brightness::dark : Brightness::light;
  // The null argument selects the pointer overload, which then decides from the palette.
  return platformBrightness(nullptr);
#elif defined(Q_OS_LINUX)
  return platformBrightness(&DesktopAppearance::system());
#else
  return platformBrightness(nullptr);
#endif
}

Brightness platformBrightness(const DesktopAppearance* appearance) {
#if defined(Q_OS_LINUX)
  if (appearance) {
    switch (appearance->scheme()) {
      case DesktopAppearance::Scheme::dark:
        return Brightness::dark;
      case DesktopAppearance::Scheme::light:
        return Brightness::light;
      // No stated preference leaves the switch and is decided by the palette, as a null appearance
      // is.
      case DesktopAppearance::Scheme::noPreference:
        break;
    }
  }
#else
  Q_UNUSED(appearance);
#endif
  const QColor window = QGuiApplication::palette().color(QPalette::Window);
  // Lightness runs from 0 to 255 and is split in the middle: a window colour of #202020 gives 32
  // and counts as dark, #f0f0f0 gives 240 and counts as light.
  return window.lightness() < 128 ? Brightness::dark : Brightness::light;
}

void setWindowFrameBrightness(QWindow* window, Brightness brightness) {
#if defined(_WIN32)
  if (window)
    win::setWindowFrameDark(reinterpret_cast<void*>(window->winId()), brightness == Brightness::dark);
#else
  Q_UNUSED(window);
  Q_UNUSED(brightness);
#endif
}

BrightnessSeams systemBrightnessSeams(QPointer<QWindow> window) {
  // The lambda holds the QPointer by value. It turns null when the window is destroyed, and
  // setWindowFrameBrightness() then does nothing on Windows, as it always does elsewhere.
  return BrightnessSeams{
      .applySystemUiStyle = [](const SystemUiOverlayStyle&) {},
      .setFrameBrightness =
          [window](Brightness brightness) { setWindowFrameBrightness(window.data(), brightness); },
      .platformBrightness = [] { return platformBrightness(); },
  };
}

SystemUiOverlayStyle systemUiStyleForBrightness(Brightness brightness, TargetPlatform platform) {
  // Icons must contrast with the bar behind them: a dark theme on Android gets a black navigation
  // bar with light icons. The other platforms get the brightness itself, not its opposite.
  const Brightness opposite = brightness == Brightness::dark ? Brightness::light : Brightness::dark;
  SystemUiOverlayStyle style;
  style.statusBarColor = 0x00000000;
  if (platform == TargetPlatform::android) {
    style.navigationBarColor = brightness == Brightness::dark ? 0xff000000 : 0xffffffff;
    style.navigationBarIconBrightness = opposite;
    style.navigationBarContrastEnforced = false;
    style.statusBarIconBrightness = opposite;
  } else {
    style.statusBarBrightness = brightness;
  }
  return style;
}

void applyBrightness(Brightness brightness, const BrightnessSeams& seams, TargetPlatform platform) {
  if (seams.applySystemUiStyle) seams.applySystemUiStyle(systemUiStyleForBrightness(brightness, platform));
  // Desktop platforms get both calls, the others only the style.
  if (isDesktopPlatform(platform) && seams.setFrameBrightness) seams.setFrameBrightness(brightness);
}

void updateWindowBrightness(const BrightnessSeams& seams) {
  if (seams.setFrameBrightness && seams.platformBrightness)
    seams.setFrameBrightness(seams.platformBrightness());
}

void didChangePlatformBrightness(ThemeMode mode, const BrightnessSeams& seams, TargetPlatform platform) {
  // With a fixed light or dark mode the frame must not follow the platform.
  if (!isDesktopPlatform(platform) || mode != ThemeMode::system) return;
  static const Logger logger(QStringLiteral("WindowWatcher"));
  // An exception from either callable is logged and stops here, so the caller carries on.
  try {
    updateWindowBrightness(seams);
  } catch (const std::exception& e) {
    logger.warning(QStringLiteral("Failed to update window brightness"), QString::fromUtf8(e.what()));
  } catch (...) {
    logger.warning(QStringLiteral("Failed to update window brightness"), QStringLiteral("unknown error"));
  }
}

}  // namespace calvane
