/*
 * Backs the settings page: it turns the stored settings into labels and colours, writes changes
 * back, and opens the dialogs and pages reached from there. Reads go straight to the settings
 * notifier, whose change signal refreshes the page, so no second copy of the settings is kept.
 * Simple switches start a detached write, while the steps for name, port, theme and autostart run
 * as coroutines that may outlast the page. What these do outside the settings goes through
 * replaceable functions, which attach() takes from the container. Until then the page shows
 * default settings and its actions do nothing.
 */
#include "ui/settings/SettingsPageController.h"

#include <QCoroTimer>
#include <QPointer>
#include <chrono>
#include <exception>

#include "common/Log.h"
#include "common/Platform.h"
#include "common/SnackBar.h"
#include "gallery/GalleryService.h"
#include "i18n/LocaleSettings.h"
#include "platform/Autostart.h"
#include "protocol/ServerNotifier.h"
#include "settings/PersistenceService.h"
#include "settings/SettingsNotifier.h"
#include "settings/ThemeMode.h"
#include "ui/controls/Detached.h"
#include "ui/controls/QmlScope.h"
#include "ui/shell/LinkOpener.h"
#include "ui/shell/ShellServices.h"
#include "ui/welcome/WelcomePageState.h"

namespace calvane {

namespace {
const QString kLogger = QStringLiteral("SettingsPage");

QString catalogText(const char* key) {
  return LocaleSettings::instance().currentTranslations()->text(QString::fromUtf8(key));
}

QUrl screenView(const char* file) { return QUrl(QStringLiteral("qrc:/qt/qml/Calvane/%1").arg(QString::fromUtf8(file))); }

void logWarning(const QString& what, const std::exception& e) {
  Logger(kLogger).warning(what, QString::fromUtf8(e.what()));
}

// The flows run as free coroutines over copies of what they need: they go on after the page is
// gone, and ask `page` whether it is still there before they show anything.
struct Flow {
  // Becomes null when the page is destroyed, which the flows test before showing an error. The
  // members below are copies or shared owners and stay usable after that.
  QPointer<SettingsPageController> page;
  SettingsPageSeams seams;
  std::shared_ptr<SettingsNotifier> settings;
  std::shared_ptr<ServerNotifier> server;
};

QCoro::Task<std::optional<QString>> askTextDialog(Navigator* navigator, QString title, QString initialText) {
  QVariantMap properties;
  properties.insert(QStringLiteral("titleText"), title);
  properties.insert(QStringLiteral("initialText"), initialText);
  const auto result = co_await navigator->push(RouteKind::dialog, screenView("TextInputDialog.qml"), properties);
  // A dialog closed without a result is kept apart from one confirmed with an empty text: the
  // first gives no value, the second an empty string.
  if (!result) co_return std::nullopt;
  co_return result->toString();
}

// True when the dialog stored its settings; the settings follower applies them.
QCoro::Task<bool> networkSettingsDialog(Navigator* navigator) {
  const auto result = co_await navigator->push(RouteKind::dialog, screenView("NetworkSettingsDialog.qml"));
  co_return result && result->toBool();
}

// A task that is already finished, so the steps can hand their caller something to await even when
// there is nothing to do.
QCoro::Task<> nothing() { co_return; }

QCoro::Task<> sleepMs(int milliseconds) { co_await QCoro::sleepFor(std::chrono::milliseconds(milliseconds)); }

QCoro::Task<> deviceNameFlow(Flow flow) {
  const auto text = co_await flow.seams.askText(catalogText("deviceName"), flow.settings->state().deviceName);
  // Cancelling and confirming an empty field both leave the stored name alone.
  if (!text || text->isEmpty()) co_return;
  // An unchanged name needs nothing, unless no server runs: then storing it starts one (the settings
  // follower restarts the server and discovery after every stored name).
  if (*text == flow.settings->state().deviceName && flow.server->isRunning()) co_return;
  try {
    co_await flow.settings->setDeviceName(*text);
  } catch (const std::exception& e) {
    logWarning(QStringLiteral("Failed to save the device name"), e);
    if (flow.page) showErrorSnackBar(QString::fromUtf8(e.what()));
  }
}

QCoro::Task<> portFlow(Flow flow) {
  // The dialog stores what the user confirmed; the settings follower applies it.
  co_await flow.seams.editNetworkSettings();
}

// The mode is stored first and the frame restyled 500 ms later. Neither the wait nor the restyling
// depends on the page, so leaving it early does not skip them; a failed write does.
QCoro::Task<> themeFlow(Flow flow, ThemeMode mode) {
  try {
    co_await flow.settings->setThemeMode(mode);
  } catch (const std::exception& e) {
    logWarning(QStringLiteral("Failed to save the theme"), e);
    if (flow.page) showErrorSnackBar(QString::fromUtf8(e.what()));
    co_return;
  }
  // The frame takes its brightness from the theme the window shows by then.
  co_await flow.seams.wait(500);
  flow.seams.updateSystemUiStyle();
}

QCoro::Task<> autostartFlow(Flow flow, bool enabled) {
  try {
    co_await flow.settings->setAutostart(enabled);
  } catch (const std::exception& e) {
    logWarning(QStringLiteral("Failed to save autostart"), e);
    if (flow.page) showErrorSnackBar(QString::fromUtf8(e.what()));
    // Without a stored choice the system's autostart entry is not touched, so a failed write does
    // not leave the entry changed on its own.
    co_return;
  }
  const bool ok = co_await flow.seams.applyAutostart(enabled);
  // The stored choice stays: the next start tries the entry again.
  if (!ok && flow.page) showErrorSnackBar(catalogText("failedToEditAutostart"));
}
}  // namespace

// Steps through the cycle and wraps at its end: index 2 gives (2 + 1) % 3 = 0.
ThemeMode nextThemeMode(ThemeMode current) {
  const int index = themeModeButtonIndex(current);
  return kThemeModeCycle[(index + 1) % 3];
}

int themeModeButtonIndex(ThemeMode mode) {
  for (int i = 0; i < 3; ++i) {
    if (kThemeModeCycle[i] == mode) return i;
  }
  // A mode that is not in the cycle selects the middle button, and nextThemeMode then goes on to
  // index 2.
  return 1;
}

QString themeModeLabelKey(ThemeMode mode) {
  // The catalog's keys are the modes' names, but for "system", whose text there is "systemAlt".
  return mode == ThemeMode::system ? QStringLiteral("systemAlt") : themeModeName(mode);
}

// Compares the whole rgba value, alpha included: the default colour with another alpha counts as
// "custom". No stored colour at all means "dynamic".
QString accentColorLabelKey(const std::optional<QColor>& stored) {
  if (!stored) return QStringLiteral("dynamic");
  return stored->rgba() == kDefaultPrimaryColor ? QStringLiteral("default") : QStringLiteral("custom");
}

// A stored colour wins over the system's, and the built-in default is the last resort. The
// system's colour comes from its light scheme whatever theme mode is set.
QColor seedColor(const std::optional<QColor>& stored, const std::optional<DynamicColors>& system) {
  if (stored) return *stored;
  if (system) return QColor::fromRgba(system->lightScheme.primary);
  return QColor::fromRgba(kDefaultPrimaryColor);
}

// The address is fixed when the program is built; QStringLiteral needs the macro to expand to a
// string literal.
QUrl makerFeedbackUrl() { return QUrl(QStringLiteral(CALVANE_FEEDBACK_URL)); }
QUrl makerHomepageUrl() { return QUrl(QStringLiteral(CALVANE_HOMEPAGE_URL)); }

SettingsPageSeams defaultSettingsPageSeams(state::Container& container, Navigator& navigator) {
  // The functions below capture these plain pointers, so the container and the navigator must
  // outlive the returned seams and their copies, including those held by running flows.
  state::Container* c = &container;
  Navigator* nav = &navigator;
  SettingsPageSeams seams;
  seams.askText = [nav](QString title, QString text) { return askTextDialog(nav, std::move(title), std::move(text)); };
  seams.editNetworkSettings = [nav] { return networkSettingsDialog(nav); };
  seams.applyAutostart = [](bool enabled) { return calvane::applyAutostart(enabled); };
  seams.wait = [](int milliseconds) { return sleepMs(milliseconds); };
  seams.updateSystemUiStyle = [c, nav] {
    // Looked up when called rather than when the seams are made, so the function used is the one
    // installed by then. Without an attached navigator or an installed function nothing happens.
    auto& services = c->read(shellServicesProvider);
    if (nav->attached() && services.updateSystemUiStyle) services.updateSystemUiStyle();
  };
  seams.openUrl = &openLink;
  seams.purgeExpiredTrash = [c] { return c->read(galleryProvider).purgeExpiredTrash(); };
  seams.open = [nav](RouteKind kind, const QUrl& source, const QVariantMap& properties) {
    nav->open(kind, source, properties);
  };
  return seams;
}

SettingsPageController::SettingsPageController(QObject* parent) : QObject(parent) {}

SettingsPageController::SettingsPageController(state::Container& container, QObject* parent)
    : SettingsPageController(parent) {
  attach(container);
}

SettingsPageController::~SettingsPageController() = default;

void SettingsPageController::componentComplete() {
  // Set when the constructor was given a container; a second attach() would connect the signals
  // twice and send each change to the page double.
  if (m_container) return;
  if (auto* container = containerOf(*this)) {
    attach(*container);
  } else {
    Logger(kLogger).warning(QStringLiteral("No application container: the settings stay empty"));
  }
}

void SettingsPageController::attach(state::Container& container) {
  m_container = &container;
  m_settings = container.readShared(settingsProvider);
  m_server = container.readShared(serverProvider);
  m_seams = container.read(settingsPageSeamsProvider);
  try {
    // Read once: system colours that change later do not reach the swatch through this copy.
    m_dynamicColors = container.read(dynamicColorsProvider);
  } catch (const std::exception&) {
    m_dynamicColors.reset();  // no system colours were given at start
  }
  // The labels depend on the settings as well as on the language, so a settings change announces
  // both. With this as the context object, the connection ends when the page is destroyed.
  connect(m_settings.get(), &state::NotifierBase::changed, this, [this] {
    Q_EMIT settingsChanged();
    Q_EMIT labelsChanged();
  });
  // A new language changes the texts but no setting, so only the labels are announced.
  connect(&LocaleSettings::instance(), &LocaleSettings::localeChanged, this, &SettingsPageController::labelsChanged);
  // Bindings evaluated before this point saw the default settings and have to read again.
  Q_EMIT settingsChanged();
  Q_EMIT labelsChanged();
}

const SettingsState& SettingsPageController::settings() const {
  // Static, so that a reference to it can be returned before attach(); the getters then work on
  // default settings instead of a null notifier.
  static const SettingsState none;
  return m_settings ? m_settings->state() : none;
}

bool SettingsPageController::desktop() const { return isDesktop(); }

QString SettingsPageController::languageLabel() const {
  const auto& locale = settings().locale;
  // No stored locale means the app follows the system, which the catalog has its own text for.
  return locale ? localeDisplayNameOrTag(*locale) : catalogText("system");
}

QString SettingsPageController::themeLabel() const {
  return LocaleSettings::instance().currentTranslations()->text(themeModeLabelKey(settings().themeMode));
}

QString SettingsPageController::accentLabel() const {
  return LocaleSettings::instance().currentTranslations()->text(accentColorLabelKey(settings().primaryColor));
}

QColor SettingsPageController::accentSwatch() const { return seedColor(settings().primaryColor, m_dynamicColors); }

// Generates one setter per switch. It starts the write and returns without waiting, and the page
// shows the new value once the notifier reports the change. The last argument must be a string
// literal, because it is joined to "Failed to save " while compiling.
#define CALVANE_SETTINGS_SWITCH(method, setter, what)                                             \
  void SettingsPageController::method(bool value) {                                              \
    if (m_settings) runDetached(m_settings->setter(value), kLogger, QStringLiteral("Failed to save " what)); \
  }
CALVANE_SETTINGS_SWITCH(setIncludeCursor, setIncludeCursor, "include cursor")
CALVANE_SETTINGS_SWITCH(setPreviewCaptures, setPreviewCaptures, "capture preview")
CALVANE_SETTINGS_SWITCH(setSaveRemoteCaptures, setSaveRemoteCaptures, "save screenshots taken here")
CALVANE_SETTINGS_SWITCH(setHideUnpaired, setHideUnpaired, "hide unpaired devices")
CALVANE_SETTINGS_SWITCH(setBlockUnpaired, setBlockUnpaired, "block pairing requests")
CALVANE_SETTINGS_SWITCH(setCloseToTray, setCloseToTray, "keep running in the background")
#undef CALVANE_SETTINGS_SWITCH

void SettingsPageController::openNetworkLog() {
  // The seam is empty until attach() has run, so a call before that does nothing.
  if (m_seams.open) m_seams.open(RouteKind::page, screenView("NetworkLogPage.qml"), {});
}

void SettingsPageController::openLanguageDialog() {
  if (m_seams.open) m_seams.open(RouteKind::dialog, screenView("LanguageDialog.qml"), {});
}

void SettingsPageController::openAccentColorDialog() {
  if (!m_seams.open) return;
  QVariantMap properties;
  // Absent when no colour is stored: the dialog then restores "no colour" on Cancel.
  if (const auto& color = settings().primaryColor) properties.insert(QStringLiteral("initialColor"), *color);
  m_seams.open(RouteKind::dialog, screenView("AccentColorDialog.qml"), properties);
}

void SettingsPageController::chooseThemeMode(int buttonIndex) {
  // The index comes from the page's buttons and is used directly on the cycle, so anything outside
  // 0..2 is dropped here.
  if (buttonIndex < 0 || buttonIndex >= 3) return;
  themeStep(kThemeModeCycle[buttonIndex]);
}

void SettingsPageController::showWelcomeAgain() {
  // Pushed as a page of its own that fades in, the welcome pages only close when finished;
  // "welcome_completed" stays as it is.
  if (m_seams.open)
    m_seams.open(RouteKind::page, screenView("WelcomePage.qml"), {{QStringLiteral("pageTransition"), QStringLiteral("fade")}});
}

void SettingsPageController::openFeedback() {
  // Tested here as well as for the display, so a call while the entry is not shown opens nothing.
  if (feedbackShown() && m_seams.openUrl) m_seams.openUrl(makerFeedbackUrl());
}

void SettingsPageController::openHomepage() {
  if (homepageShown() && m_seams.openUrl) m_seams.openUrl(makerHomepageUrl());
}

void SettingsPageController::firstFrame() {
  // The seam is tested before the flag is set: a frame drawn before attach() does not use up the
  // one purge this page starts.
  if (m_firstFrameDone || !m_seams.purgeExpiredTrash) return;
  m_firstFrameDone = true;
  runDetached(m_seams.purgeExpiredTrash(), kLogger, QStringLiteral("Failed to purge the trash"));
}

// An ordinary function, not a coroutine: it gathers the Flow while the page surely exists and
// passes it by value into the coroutine, which then does not need this. The other steps do the
// same.
QCoro::Task<> SettingsPageController::deviceNameStep() {
  if (!m_settings) return nothing();
  return deviceNameFlow(Flow{this, m_seams, m_settings, m_server});
}

QCoro::Task<> SettingsPageController::portStep() {
  if (!m_settings) return nothing();
  return portFlow(Flow{this, m_seams, m_settings, m_server});
}

QCoro::Task<> SettingsPageController::themeStep(ThemeMode mode) {
  if (!m_settings) return nothing();
  return themeFlow(Flow{this, m_seams, m_settings, m_server}, mode);
}

// The wanted state is passed along rather than read back later, so the flow stores and applies the
// same value even if the switch is flipped again meanwhile.
QCoro::Task<> SettingsPageController::autostartStep(bool enabled) {
  if (!m_settings) return nothing();
  return autostartFlow(Flow{this, m_seams, m_settings, m_server}, enabled);
}

}  // namespace calvane
