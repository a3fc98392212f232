#pragma once

#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "settings/SettingsState.h"
#include "state/Container.h"
#include "ui/shell/Navigator.h"
#include "ui/theme/DynamicColors.h"

namespace calvane {

class ServerNotifier;
class SettingsNotifier;

// The theme entry's modes in the order of its three buttons; a tap on the entry moves to the next.
inline constexpr ThemeMode kThemeModeCycle[] = {ThemeMode::light, ThemeMode::system, ThemeMode::dark};
ThemeMode nextThemeMode(ThemeMode current);
int themeModeButtonIndex(ThemeMode mode);
// The catalog key of the theme entry's second line.
QString themeModeLabelKey(ThemeMode mode);
// The catalog key of the accent entry's second line: "dynamic" with no colour stored, "default" for
// exactly the default seed colour, "custom" for any other.
QString accentColorLabelKey(const std::optional<QColor>& stored);
// The colour of the accent entry's swatch: the stored one, else the system's, else the default.
QColor seedColor(const std::optional<QColor>& stored, const std::optional<DynamicColors>& system);

// The maker's pages as the build names them; empty when the build sets no address (the entry hides).
QUrl makerFeedbackUrl();
QUrl makerHomepageUrl();

// What the settings page does outside itself; the defaults use the navigator, the platform and the
// gallery. Tests replace them (the page's own copy, or the provider). A stored name, port or discovery
// setting is applied by the settings follower, not by the page.
struct SettingsPageSeams {
  // TextInputDialog: the trimmed text, or nullopt when cancelled or dismissed.
  std::function<QCoro::Task<std::optional<QString>>(QString title, QString initialText)> askText;
  // NetworkSettingsDialog: true when it stored its settings, false when it closed without saving.
  std::function<QCoro::Task<bool>()> editNetworkSettings;
  // The operating system's start entry; false when it could not be brought in line.
  std::function<QCoro::Task<bool>(bool enabled)> applyAutostart;
  std::function<QCoro::Task<>(int milliseconds)> wait;
  // The window frame follows the theme's brightness; does nothing without a window.
  std::function<void()> updateSystemUiStyle;
  std::function<void(const QUrl&)> openUrl;
  std::function<QCoro::Task<>()> purgeExpiredTrash;
  // Opens a page or dialog of the settings (language, accent colour, network log, welcome).
  std::function<void(RouteKind kind, const QUrl& source, const QVariantMap& properties)> open;
};

SettingsPageSeams defaultSettingsPageSeams(state::Container& container, Navigator& navigator);

inline const state::Provider<SettingsPageSeams> settingsPageSeamsProvider{
    "settingsPageSeamsProvider",
    [](state::Container& c) { return std::make_shared<SettingsPageSeams>(defaultSettingsPageSeams(c, Navigator::instance())); }};

// The settings tab, and the settings page pushed on its own in the narrow layout: every setting with
// its entry, in four sections. SettingsPage.qml lays it out; the flows live here. A flow started from
// the page goes on when the page closes; what needs the page (a notice, a new label) waits for it to
// be there still.
class SettingsPageController : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(bool desktop READ desktop CONSTANT)
  Q_PROPERTY(bool includeCursor READ includeCursor NOTIFY settingsChanged)
  Q_PROPERTY(bool previewCaptures READ previewCaptures NOTIFY settingsChanged)
  Q_PROPERTY(bool saveRemoteCaptures READ saveRemoteCaptures NOTIFY settingsChanged)
  Q_PROPERTY(QString deviceName READ deviceName NOTIFY settingsChanged)
  Q_PROPERTY(int port READ port NOTIFY settingsChanged)
  Q_PROPERTY(bool hideUnpaired READ hideUnpaired NOTIFY settingsChanged)
  Q_PROPERTY(bool blockUnpaired READ blockUnpaired NOTIFY settingsChanged)
  Q_PROPERTY(QString languageLabel READ languageLabel NOTIFY labelsChanged)
  Q_PROPERTY(int themeIndex READ themeIndex NOTIFY settingsChanged)
  Q_PROPERTY(QString themeLabel READ themeLabel NOTIFY labelsChanged)
  Q_PROPERTY(QString accentLabel READ accentLabel NOTIFY labelsChanged)
  Q_PROPERTY(QColor accentSwatch READ accentSwatch NOTIFY settingsChanged)
  Q_PROPERTY(bool autostart READ autostart NOTIFY settingsChanged)
  Q_PROPERTY(bool closeToTray READ closeToTray NOTIFY settingsChanged)
  Q_PROPERTY(bool feedbackShown READ feedbackShown CONSTANT)
  Q_PROPERTY(bool homepageShown READ homepageShown CONSTANT)

 public:
  explicit SettingsPageController(QObject* parent = nullptr);
  explicit SettingsPageController(state::Container& container, QObject* parent = nullptr);
  ~SettingsPageController() override;

  void classBegin() override {}
  void componentComplete() override;
  void attach(state::Container& container);

  SettingsPageSeams& seams() { return m_seams; }

  bool desktop() const;
  bool includeCursor() const { return settings().includeCursor; }
  bool previewCaptures() const { return settings().previewCaptures; }
  bool saveRemoteCaptures() const { return settings().saveRemoteCaptures; }
  QString deviceName() const { return settings().deviceName; }
  int port() const { return settings().port; }
  bool hideUnpaired() const { return settings().hideUnpaired; }
  bool blockUnpaired() const { return settings().blockUnpaired; }
  QString languageLabel() const;
  int themeIndex() const { return themeModeButtonIndex(settings().themeMode); }
  QString themeLabel() const;
  QString accentLabel() const;
  QColor accentSwatch() const;
  bool autostart() const { return settings().autostart; }
  bool closeToTray() const { return settings().closeToTray; }
  bool feedbackShown() const { return !makerFeedbackUrl().isEmpty(); }
  bool homepageShown() const { return !makerHomepageUrl().isEmpty(); }

  // The switches: each stores its setting, which the page then shows.
  Q_INVOKABLE void setIncludeCursor(bool value);
  Q_INVOKABLE void setPreviewCaptures(bool value);
  Q_INVOKABLE void setSaveRemoteCaptures(bool value);
  Q_INVOKABLE void setHideUnpaired(bool value);
  Q_INVOKABLE void setBlockUnpaired(bool value);
  Q_INVOKABLE void setCloseToTray(bool value);
  Q_INVOKABLE void setAutostart(bool value) { autostartStep(value); }

  Q_INVOKABLE void editDeviceName() { deviceNameStep(); }
  Q_INVOKABLE void editPortAndDiscovery() { portStep(); }
  Q_INVOKABLE void openNetworkLog();
  Q_INVOKABLE void openLanguageDialog();
  Q_INVOKABLE void openAccentColorDialog();
  // The theme entry's tap (the next mode) and its buttons (light, system, dark).
  Q_INVOKABLE void cycleThemeMode() { themeStep(nextThemeMode(settings().themeMode)); }
  Q_INVOKABLE void chooseThemeMode(int buttonIndex);
  Q_INVOKABLE void showWelcomeAgain();
  Q_INVOKABLE void openFeedback();
  Q_INVOKABLE void openHomepage();
  // After the page's first frame: the expired trash goes, once for this page.
  Q_INVOKABLE void firstFrame();

  QCoro::Task<> deviceNameStep();
  QCoro::Task<> portStep();
  QCoro::Task<> themeStep(ThemeMode mode);
  QCoro::Task<> autostartStep(bool enabled);

 Q_SIGNALS:
  void settingsChanged();
  void labelsChanged();

 private:
  const SettingsState& settings() const;

  state::Container* m_container = nullptr;
  std::shared_ptr<SettingsNotifier> m_settings;
  std::shared_ptr<ServerNotifier> m_server;
  std::optional<DynamicColors> m_dynamicColors;
  SettingsPageSeams m_seams;
  bool m_firstFrameDone = false;
};

}  // namespace calvane
