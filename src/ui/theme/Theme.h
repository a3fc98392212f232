#pragma once

#include <QtQml/qqml.h>
#include <QColor>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <optional>

// moc runs with the compiler's GNU predefines, where `linux` is a macro that breaks the platform enum
// these headers pull in; moc needs none of their types, so it does not read them.
#ifndef Q_MOC_RUN
#include "i18n/AppLocale.h"
#include "ui/theme/ColorScheme.h"
#include "ui/theme/DynamicColors.h"
#include "ui/theme/ThemeBrightness.h"
#include "ui/theme/ThemeData.h"
#include "settings/SettingsState.h"
#include "settings/ThemeMode.h"
#include "state/Notifier.h"
#endif

class QJSEngine;
class QQmlEngine;

namespace calvane {

// The current theme for QML: the colour roles of the scheme on show, the font and the few control
// styles, all told through one changed() signal. It only combines its inputs (theme mode, primary
// colour, system colours, platform brightness, language) through buildTheme(); it never writes state.
class Theme : public QObject {
  Q_OBJECT
  Q_PROPERTY(bool dark READ dark NOTIFY changed)
  Q_PROPERTY(QString fontFamily READ fontFamily NOTIFY changed)
  Q_PROPERTY(int transitionDuration READ transitionDuration CONSTANT)
  Q_PROPERTY(QVariantList backgroundGradientColors READ backgroundGradientColors NOTIFY changed)
  Q_PROPERTY(QVariantList backgroundGradientStops READ backgroundGradientStops NOTIFY changed)
  Q_PROPERTY(double backgroundGradientRotation READ backgroundGradientRotation NOTIFY changed)
  Q_PROPERTY(double buttonHorizontalPadding READ buttonHorizontalPadding NOTIFY changed)
  Q_PROPERTY(double buttonVerticalPadding READ buttonVerticalPadding NOTIFY changed)
  Q_PROPERTY(QColor elevatedButtonForeground READ elevatedButtonForeground NOTIFY changed)
  Q_PROPERTY(QColor floatingActionButtonBackground READ floatingActionButtonBackground NOTIFY changed)
  Q_PROPERTY(QColor floatingActionButtonForeground READ floatingActionButtonForeground NOTIFY changed)
  Q_PROPERTY(QColor dialogBackground READ dialogBackground NOTIFY changed)
  Q_PROPERTY(QColor approveBackground READ approveBackground NOTIFY changed)
  Q_PROPERTY(QColor approveForeground READ approveForeground NOTIFY changed)
  Q_PROPERTY(QColor declineBackground READ declineBackground NOTIFY changed)
  Q_PROPERTY(QColor declineForeground READ declineForeground NOTIFY changed)
  Q_PROPERTY(QColor primary READ primary NOTIFY changed)
  Q_PROPERTY(QColor onPrimary READ onPrimary NOTIFY changed)
  Q_PROPERTY(QColor primaryContainer READ primaryContainer NOTIFY changed)
  Q_PROPERTY(QColor onPrimaryContainer READ onPrimaryContainer NOTIFY changed)
  Q_PROPERTY(QColor primaryFixed READ primaryFixed NOTIFY changed)
  Q_PROPERTY(QColor primaryFixedDim READ primaryFixedDim NOTIFY changed)
  Q_PROPERTY(QColor onPrimaryFixed READ onPrimaryFixed NOTIFY changed)
  Q_PROPERTY(QColor onPrimaryFixedVariant READ onPrimaryFixedVariant NOTIFY changed)
  Q_PROPERTY(QColor inversePrimary READ inversePrimary NOTIFY changed)
  Q_PROPERTY(QColor surfaceTint READ surfaceTint NOTIFY changed)
  Q_PROPERTY(QColor secondary READ secondary NOTIFY changed)
  Q_PROPERTY(QColor onSecondary READ onSecondary NOTIFY changed)
  Q_PROPERTY(QColor secondaryContainer READ secondaryContainer NOTIFY changed)
  Q_PROPERTY(QColor onSecondaryContainer READ onSecondaryContainer NOTIFY changed)
  Q_PROPERTY(QColor secondaryFixed READ secondaryFixed NOTIFY changed)
  Q_PROPERTY(QColor secondaryFixedDim READ secondaryFixedDim NOTIFY changed)
  Q_PROPERTY(QColor onSecondaryFixed READ onSecondaryFixed NOTIFY changed)
  Q_PROPERTY(QColor onSecondaryFixedVariant READ onSecondaryFixedVariant NOTIFY changed)
  Q_PROPERTY(QColor tertiary READ tertiary NOTIFY changed)
  Q_PROPERTY(QColor onTertiary READ onTertiary NOTIFY changed)
  Q_PROPERTY(QColor tertiaryContainer READ tertiaryContainer NOTIFY changed)
  Q_PROPERTY(QColor onTertiaryContainer READ onTertiaryContainer NOTIFY changed)
  Q_PROPERTY(QColor tertiaryFixed READ tertiaryFixed NOTIFY changed)
  Q_PROPERTY(QColor tertiaryFixedDim READ tertiaryFixedDim NOTIFY changed)
  Q_PROPERTY(QColor onTertiaryFixed READ onTertiaryFixed NOTIFY changed)
  Q_PROPERTY(QColor onTertiaryFixedVariant READ onTertiaryFixedVariant NOTIFY changed)
  Q_PROPERTY(QColor error READ error NOTIFY changed)
  Q_PROPERTY(QColor onError READ onError NOTIFY changed)
  Q_PROPERTY(QColor errorContainer READ errorContainer NOTIFY changed)
  Q_PROPERTY(QColor onErrorContainer READ onErrorContainer NOTIFY changed)
  Q_PROPERTY(QColor surface READ surface NOTIFY changed)
  Q_PROPERTY(QColor onSurface READ onSurface NOTIFY changed)
  Q_PROPERTY(QColor surfaceDim READ surfaceDim NOTIFY changed)
  Q_PROPERTY(QColor surfaceBright READ surfaceBright NOTIFY changed)
  Q_PROPERTY(QColor surfaceContainerLowest READ surfaceContainerLowest NOTIFY changed)
  Q_PROPERTY(QColor surfaceContainerLow READ surfaceContainerLow NOTIFY changed)
  Q_PROPERTY(QColor surfaceContainer READ surfaceContainer NOTIFY changed)
  Q_PROPERTY(QColor surfaceContainerHigh READ surfaceContainerHigh NOTIFY changed)
  Q_PROPERTY(QColor surfaceContainerHighest READ surfaceContainerHighest NOTIFY changed)
  Q_PROPERTY(QColor surfaceVariant READ surfaceVariant NOTIFY changed)
  Q_PROPERTY(QColor onSurfaceVariant READ onSurfaceVariant NOTIFY changed)
  Q_PROPERTY(QColor background READ background NOTIFY changed)
  Q_PROPERTY(QColor onBackground READ onBackground NOTIFY changed)
  Q_PROPERTY(QColor inverseSurface READ inverseSurface NOTIFY changed)
  Q_PROPERTY(QColor onInverseSurface READ onInverseSurface NOTIFY changed)
  Q_PROPERTY(QColor outline READ outline NOTIFY changed)
  Q_PROPERTY(QColor outlineVariant READ outlineVariant NOTIFY changed)
  Q_PROPERTY(QColor shadow READ shadow NOTIFY changed)
  Q_PROPERTY(QColor scrim READ scrim NOTIFY changed)

 public:
  explicit Theme(QObject* parent = nullptr);
  // Built at once from what the application starts with, so that its colours are solved only once.
  Theme(std::optional<QColor> primaryColor, std::optional<DynamicColors> dynamicColors, AppLocale locale,
        QObject* parent = nullptr);
  ~Theme() override;

  void setThemeMode(ThemeMode mode);
  void setPrimaryColor(const std::optional<QColor>& color);
  // Shows `color` in place of the stored primary colour until endPreview(), without touching the
  // settings: a colour wheel recolours the window on every move and stores only where the drag ends.
  void previewPrimaryColor(const std::optional<QColor>& color);
  void endPreview();
  bool previewing() const { return m_preview.has_value(); }
  void setDynamicColors(const std::optional<DynamicColors>& colors);
  void setPlatformBrightness(Brightness brightness);
  void setLocale(AppLocale locale);
  // Takes theme mode and primary colour from the settings now and on every change.
  void followSettings(state::Notifier<SettingsState>& settings);  // the SettingsNotifier
  // Re-reads the platform's brightness whenever the platform's palette or theme changes, or the
  // desktop's stated preference does (`appearance`, the system's when not given; Linux only).
  void trackPlatformBrightness(DesktopAppearance* appearance = nullptr);

  ThemeMode themeMode() const { return m_themeMode; }
  Brightness platformBrightness() const { return m_platformBrightness; }
  const ThemeData& lightTheme() const { return built(Brightness::light); }
  const ThemeData& darkTheme() const { return built(Brightness::dark); }
  const ThemeData& current() const;

  // Applies the shown theme's brightness to the system bars and, on the desktop, the window frame.
  void updateSystemUiStyle(const BrightnessSeams& seams) const;

  bool dark() const { return current().isDark(); }
  QString fontFamily() const { return current().fontFamily.value_or(QString()); }
  // The theme change animates linearly over this many milliseconds.
  int transitionDuration() const { return 200; }
  QVariantList backgroundGradientColors() const;
  QVariantList backgroundGradientStops() const;
  double backgroundGradientRotation() const;  // degrees, as QML's rotation takes it
  double buttonHorizontalPadding() const { return current().elevatedButtonPadding.left(); }
  double buttonVerticalPadding() const { return current().elevatedButtonPadding.top(); }
  // Invalid when the control keeps its default.
  QColor elevatedButtonForeground() const;
  QColor floatingActionButtonBackground() const {
    return QColor::fromRgba(current().floatingActionButtonBackground);
  }
  QColor floatingActionButtonForeground() const {
    return QColor::fromRgba(current().floatingActionButtonForeground);
  }
  QColor dialogBackground() const { return QColor::fromRgba(current().dialogBackground); }
  QColor approveBackground() const { return QColor::fromRgba(current().approveBackground); }
  QColor approveForeground() const { return QColor::fromRgba(current().approveForeground); }
  QColor declineBackground() const { return QColor::fromRgba(current().declineBackground); }
  QColor declineForeground() const { return QColor::fromRgba(current().declineForeground); }

  QColor primary() const { return role(&ColorScheme::primary); }
  QColor onPrimary() const { return role(&ColorScheme::onPrimary); }
  QColor primaryContainer() const { return role(&ColorScheme::primaryContainer); }
  QColor onPrimaryContainer() const { return role(&ColorScheme::onPrimaryContainer); }
  QColor primaryFixed() const { return role(&ColorScheme::primaryFixed); }
  QColor primaryFixedDim() const { return role(&ColorScheme::primaryFixedDim); }
  QColor onPrimaryFixed() const { return role(&ColorScheme::onPrimaryFixed); }
  QColor onPrimaryFixedVariant() const { return role(&ColorScheme::onPrimaryFixedVariant); }
  QColor inversePrimary() const { return role(&ColorScheme::inversePrimary); }
  QColor surfaceTint() const { return role(&ColorScheme::surfaceTint); }
  QColor secondary() const { return role(&ColorScheme::secondary); }
  QColor onSecondary() const { return role(&ColorScheme::onSecondary); }
  QColor secondaryContainer() const { return role(&ColorScheme::secondaryContainer); }
  QColor onSecondaryContainer() const { return role(&ColorScheme::onSecondaryContainer); }
  QColor secondaryFixed() const { return role(&ColorScheme::secondaryFixed); }
  QColor secondaryFixedDim() const { return role(&ColorScheme::secondaryFixedDim); }
  QColor onSecondaryFixed() const { return role(&ColorScheme::onSecondaryFixed); }
  QColor onSecondaryFixedVariant() const { return role(&ColorScheme::onSecondaryFixedVariant); }
  QColor tertiary() const { return role(&ColorScheme::tertiary); }
  QColor onTertiary() const { return role(&ColorScheme::onTertiary); }
  QColor tertiaryContainer() const { return role(&ColorScheme::tertiaryContainer); }
  QColor onTertiaryContainer() const { return role(&ColorScheme::onTertiaryContainer); }
  QColor tertiaryFixed() const { return role(&ColorScheme::tertiaryFixed); }
  QColor tertiaryFixedDim() const { return role(&ColorScheme::tertiaryFixedDim); }
  QColor onTertiaryFixed() const { return role(&ColorScheme::onTertiaryFixed); }
  QColor onTertiaryFixedVariant() const { return role(&ColorScheme::onTertiaryFixedVariant); }
  QColor error() const { return role(&ColorScheme::error); }
  QColor onError() const { return role(&ColorScheme::onError); }
  QColor errorContainer() const { return role(&ColorScheme::errorContainer); }
  QColor onErrorContainer() const { return role(&ColorScheme::onErrorContainer); }
  QColor surface() const { return role(&ColorScheme::surface); }
  QColor onSurface() const { return role(&ColorScheme::onSurface); }
  QColor surfaceDim() const { return role(&ColorScheme::surfaceDim); }
  QColor surfaceBright() const { return role(&ColorScheme::surfaceBright); }
  QColor surfaceContainerLowest() const { return role(&ColorScheme::surfaceContainerLowest); }
  QColor surfaceContainerLow() const { return role(&ColorScheme::surfaceContainerLow); }
  QColor surfaceContainer() const { return role(&ColorScheme::surfaceContainer); }
  QColor surfaceContainerHigh() const { return role(&ColorScheme::surfaceContainerHigh); }
  QColor surfaceContainerHighest() const { return role(&ColorScheme::surfaceContainerHighest); }
  QColor surfaceVariant() const { return role(&ColorScheme::surfaceVariant); }
  QColor onSurfaceVariant() const { return role(&ColorScheme::onSurfaceVariant); }
  QColor background() const { return role(&ColorScheme::background); }
  QColor onBackground() const { return role(&ColorScheme::onBackground); }
  QColor inverseSurface() const { return role(&ColorScheme::inverseSurface); }
  QColor onInverseSurface() const { return role(&ColorScheme::onInverseSurface); }
  QColor outline() const { return role(&ColorScheme::outline); }
  QColor outlineVariant() const { return role(&ColorScheme::outlineVariant); }
  QColor shadow() const { return role(&ColorScheme::shadow); }
  QColor scrim() const { return role(&ColorScheme::scrim); }

 Q_SIGNALS:
  void changed();
  // The platform switched between light and dark (the window watcher's frame follows it).
  void platformBrightnessChanged();

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QColor role(color::Argb ColorScheme::*field) const {
    return QColor::fromRgba(current().colorScheme.*field);
  }
  void rebuild();

  ThemeMode m_themeMode = ThemeMode::system;
  std::optional<QColor> m_primaryColor;
  std::optional<std::optional<QColor>> m_preview;
  std::optional<DynamicColors> m_dynamicColors;
  Brightness m_platformBrightness = Brightness::light;
  DesktopAppearance* m_appearance = nullptr;
  AppLocale m_locale = AppLocale::en;
  // Each brightness is solved when it is first shown or asked for, from m_builtFrom.
  const ThemeData& built(Brightness brightness) const;
  mutable std::optional<ThemeData> m_light;
  mutable std::optional<ThemeData> m_dark;
  // What m_light and m_dark are built from: the mode and the platform's brightness only choose
  // between them.
  struct BuiltFrom {
    std::optional<QColor> primary;
    std::optional<DynamicColors> dynamicColors;
    AppLocale locale;
    bool operator==(const BuiltFrom&) const = default;
  };
  std::optional<BuiltFrom> m_builtFrom;
  ThemeData m_shown;
  BackgroundGradient m_gradient;
  bool m_everBuilt = false;
  state::Notifier<SettingsState>* m_settings = nullptr;
  int m_settingsListener = 0;
};

// "Theme" in QML: the shell's theme (the engine's scope). A wrapper, since Qt 6.4 makes a default-constructible singleton with its
// constructor and never calls the type's own create().
struct ThemeSingleton {
  Q_GADGET
  QML_FOREIGN(calvane::Theme)
  QML_NAMED_ELEMENT(Theme)
  QML_SINGLETON

 public:
  static Theme* create(QQmlEngine* engine, QJSEngine* js);
};

}  // namespace calvane
