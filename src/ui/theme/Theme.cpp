/*
 * Combines the theme inputs (mode, primary colour or its preview, dynamic colours, platform
 * brightness, locale) into the theme that QML reads. Each setter ignores an equal value, stores a
 * new one and calls rebuild(), which drops the cached light and dark themes if they are out of
 * date and emits changed() when the result differs. Getters read through current(), which picks
 * one cache by mode and platform brightness and fills it on demand. Both constructors end in
 * rebuild(), because built() needs m_builtFrom to be set.
 */
#include "ui/theme/Theme.h"

#include <QEvent>
#include <QGuiApplication>
#include <numbers>

#include "ui/controls/QmlScope.h"
#if defined(Q_OS_LINUX)
#include "platform/linux/DesktopAppearance.h"
#endif
#include "ui/theme/ThemeChoice.h"

namespace calvane {

Theme::Theme(QObject* parent) : QObject(parent) { rebuild(); }

Theme::Theme(std::optional<QColor> primaryColor, std::optional<DynamicColors> dynamicColors, AppLocale locale,
             QObject* parent)
    : QObject(parent),
      m_primaryColor(std::move(primaryColor)),
      m_dynamicColors(std::move(dynamicColors)),
      m_locale(locale) {
  rebuild();
}

Theme::~Theme() {
  // The listener captures this, so it must be gone before the object is.
  if (m_settings) m_settings->unlisten(m_settingsListener);
}

const ThemeData& Theme::current() const { return built(themeBrightness(m_themeMode, m_platformBrightness)); }

// The reference points into the cache: a later rebuild() with a different primary colour, dynamic
// colours or locale resets it.
const ThemeData& Theme::built(Brightness brightness) const {
  std::optional<ThemeData>& theme = brightness == Brightness::dark ? m_dark : m_light;
  if (!theme) theme = buildTheme(brightness, m_builtFrom->primary, m_builtFrom->dynamicColors, m_builtFrom->locale);
  return *theme;
}

void Theme::setThemeMode(ThemeMode mode) {
  if (mode == m_themeMode) return;
  m_themeMode = mode;
  rebuild();
}

void Theme::setPrimaryColor(const std::optional<QColor>& color) {
  if (color == m_primaryColor) return;
  m_primaryColor = color;
  rebuild();
}

void Theme::previewPrimaryColor(const std::optional<QColor>& color) {
  // The outer optional says whether a preview is running, the inner one is the previewed colour.
  // Previewing "no colour" is therefore different from not previewing.
  if (m_preview && *m_preview == color) return;
  m_preview = color;
  rebuild();
}

void Theme::endPreview() {
  if (!m_preview) return;
  m_preview.reset();
  rebuild();
}

void Theme::setDynamicColors(const std::optional<DynamicColors>& colors) {
  if (colors == m_dynamicColors) return;
  m_dynamicColors = colors;
  rebuild();
}

void Theme::setPlatformBrightness(Brightness brightness) {
  if (brightness == m_platformBrightness) return;
  m_platformBrightness = brightness;
  rebuild();
  // Sent even when a fixed theme mode leaves the shown theme alone, and after rebuild(), so
  // receivers already see the new state.
  Q_EMIT platformBrightnessChanged();
}

void Theme::setLocale(AppLocale locale) {
  if (locale == m_locale) return;
  m_locale = locale;
  rebuild();
}

void Theme::followSettings(state::Notifier<SettingsState>& settings) {
  // Drops the earlier subscription first, since m_settingsListener holds one id only.
  if (m_settings) m_settings->unlisten(m_settingsListener);
  m_settings = &settings;
  // The listener is removed in the destructor; the notifier outlives the views that show the theme.
  m_settingsListener = settings.listen(
      [this](const SettingsState&, const SettingsState& next) {
        // Both values are set before the single rebuild(), so a change to both emits changed() at
        // most once. A running preview still covers the new primary colour.
        m_themeMode = next.themeMode;
        m_primaryColor = next.primaryColor;
        rebuild();
      },
      true);
}

void Theme::trackPlatformBrightness(DesktopAppearance* appearance) {
  qGuiApp->installEventFilter(this);
#if defined(Q_OS_LINUX)
  m_appearance = appearance ? appearance : &DesktopAppearance::system();
  connect(m_appearance, &DesktopAppearance::changed, this,
          [this] { setPlatformBrightness(calvane::platformBrightness(m_appearance)); });
#else
  m_appearance = appearance;
#endif
  // Takes the first reading now; the filter and the connection only report later changes.
  setPlatformBrightness(calvane::platformBrightness(m_appearance));
}

bool Theme::eventFilter(QObject* watched, QEvent* event) {
  // A filter on the application sees every object's events: the palette change arrives at the
  // application, the system's theme change at each window.
  if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::ThemeChange) {
    setPlatformBrightness(calvane::platformBrightness(m_appearance));
  }
  // The base returns false, so the watched event still reaches its receiver.
  return QObject::eventFilter(watched, event);
}

void Theme::updateSystemUiStyle(const BrightnessSeams& seams) const {
  applyBrightness(current().colorScheme.brightness, seams);
}

QVariantList Theme::backgroundGradientColors() const {
  return {m_gradient.colorAt(0), m_gradient.colorAt(1), m_gradient.colorAt(2)};
}

QVariantList Theme::backgroundGradientStops() const {
  return {m_gradient.stops[0], m_gradient.stops[1], m_gradient.stops[2]};
}

double Theme::backgroundGradientRotation() const {
  return m_gradient.rotationRadians * 180.0 / std::numbers::pi;
}

QColor Theme::elevatedButtonForeground() const {
  const auto& foreground = current().elevatedButtonForeground;
  return foreground ? QColor::fromRgba(*foreground) : QColor();
}

void Theme::rebuild() {
  const std::optional<QColor>& primary = m_preview ? *m_preview : m_primaryColor;
  // Solving a scheme's colours takes milliseconds: a theme is solved again only when what it is built
  // from changed, and then only once it is shown or asked for.
  BuiltFrom inputs{primary, m_dynamicColors, m_locale};
  // An empty m_builtFrom compares unequal, so the first call always fills it. Switching from light
  // to dark mode leaves the inputs equal and keeps both caches.
  if (m_builtFrom != inputs) {
    m_light.reset();
    m_dark.reset();
    m_builtFrom = std::move(inputs);
  }
  const BackgroundGradient gradient = buildBackgroundGradient(current().colorScheme, isRightToLeft(m_locale));
  // Bindings re-read on changed(); an input that leaves the shown theme as it was tells nobody.
  if (current() == m_shown && gradient == m_gradient && m_everBuilt) return;
  // m_shown is a copy because the caches may be reset before the next comparison. The gradient
  // getters read m_gradient, so it must be stored before the signal.
  m_shown = current();
  m_gradient = gradient;
  m_everBuilt = true;
  Q_EMIT changed();
}

Theme* ThemeSingleton::create(QQmlEngine*, QJSEngine* js) { return scopeSingleton(qmlScopeOf(js).theme, "Theme"); }

}  // namespace calvane
