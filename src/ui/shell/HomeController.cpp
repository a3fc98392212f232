/*
 * Runs the home page: it tracks the shown tab, turns menu choices into tab switches or pushed
 * pages, and starts the flows for dropped files, quick options and the server restart. The tab
 * lives both in homeTabProvider and in a local copy, and each change of the copy goes through
 * showTab. Settings are read from their notifier and written as detached tasks whose failures are
 * logged. At start-up, the first-frame work and the tabs built ahead report separately, and
 * startUpSettled waits for both.
 */
#include "ui/shell/HomeController.h"

#include <QGuiApplication>
#include <QScreen>

#include <exception>

#include "common/Log.h"
#include "common/SnackBar.h"
#include "i18n/LocaleSettings.h"
#include "settings/SettingsNotifier.h"
#include "ui/controls/Detached.h"
#include "ui/controls/ImageCache.h"
#include "ui/shell/AppIcon.h"
#include "ui/shell/Navigator.h"
#include "ui/shell/ShellNetwork.h"
#include "ui/shell/ShellServices.h"

namespace calvane {

namespace {
const QString kLogger = QStringLiteral("HomePage");

QString catalogText(const char* key) {
  return LocaleSettings::instance().currentTranslations()->text(QString::fromUtf8(key));
}

QUrl shellView(const char* file) { return QUrl(QStringLiteral("qrc:/qt/qml/Calvane/%1").arg(QString::fromUtf8(file))); }

// The application icon the about page shows, in the size that fits the screen.
QString aboutIconPath() {
  // Without a primary screen the ratio falls back to 1.0, which selects the 256-pixel file.
  return appIconPath(QGuiApplication::primaryScreen() ? QGuiApplication::primaryScreen()->devicePixelRatio() : 1.0);
}
}  // namespace

HomeController::HomeController(state::Container& container, Navigator& navigator, QObject* parent)
    : QObject(parent),
      m_container(container),
      m_navigator(navigator),
      m_settings(container.readShared(settingsProvider)),
      m_services(container.readShared(shellServicesProvider)) {
  connect(m_settings.get(), &state::NotifierBase::changed, this, &HomeController::settingsChanged);
  connect(m_services.get(), &ShellServices::serverRunningChanged, this, &HomeController::serverErrorChanged);
  // A new language leaves the tab as it is, but currentTabLabel shares this signal, so QML must be
  // told to read the label again.
  connect(&LocaleSettings::instance(), &LocaleSettings::localeChanged, this, &HomeController::currentTabChanged);
  // Flows outside the page (a drop import) switch the tab through the provider; the page follows.
  auto& tabs = container.read(homeTabProvider);
  connect(&tabs, &state::NotifierBase::changed, this, [this, &tabs] { showTab(tabs.state()); });
}

HomeController::~HomeController() = default;

// Held false until the first-frame work is done, so a server that is still starting isn't shown as
// an error.
bool HomeController::serverError() const { return m_firstFrameDone && !m_services->serverRunning(); }
int HomeController::galleryZoom() const { return m_settings->state().galleryZoom; }
bool HomeController::includeCursor() const { return m_settings->state().includeCursor; }
bool HomeController::previewCaptures() const { return m_settings->state().previewCaptures; }

void HomeController::switchHomeTab(int index) {
  const auto tab = homeTabFromIndex(index);
  if (!tab) return;
  // The provider's change signal also leads to showTab; whichever of the two calls comes second
  // finds the tab already current and returns, so the page is notified once.
  dispatchSetHomeTab(m_container.read(homeTabProvider), SetHomeTabAction{*tab});
  showTab(*tab);
}

void HomeController::showTab(HomeTab tab) {
  if (m_currentTab == tab) return;
  m_currentTab = tab;
  Logger(kLogger).fine(QStringLiteral("Home tab: ") + toString(tab));
  Q_EMIT currentTabChanged();
}

void HomeController::setGallerySelecting(bool selecting) {
  if (m_gallerySelecting == selecting) return;
  m_gallerySelecting = selecting;
  Q_EMIT gallerySelectingChanged();
}

void HomeController::setDragging(bool dragging) {
  if (m_dragging == dragging) return;
  m_dragging = dragging;
  Q_EMIT isDraggingChanged();
}

void HomeController::onHomeDestinationSelected(int index, bool compact) {
  // Must come before the index lookup, which yields nullopt for 5 and would drop the server-error
  // entry silently.
  if (index > 4) {
    confirmRestartServer();
    return;
  }
  const auto tab = homeTabFromIndex(index);
  if (!tab) return;
  if (!compact) {
    switchHomeTab(index);
    return;
  }
  // In the narrow layout settings and about are pushed over the page and m_currentTab stays put,
  // so closing them returns to the tab that was open.
  switch (*tab) {
    case HomeTab::capture:
    case HomeTab::gallery:
    case HomeTab::devices:
      switchHomeTab(index);
      break;
    case HomeTab::settings:
      openSettingsPage();
      break;
    case HomeTab::about:
      openAboutPage();
      break;
  }
}

void HomeController::onLayoutChanged(bool compact) {
  // Settings and about can't stay current as tabs in the narrow layout, so the first tab replaces
  // them. Widening again doesn't bring them back.
  if (compact && (m_currentTab == HomeTab::settings || m_currentTab == HomeTab::about)) switchHomeTab(0);
}

void HomeController::toggleGalleryZoom() {
  // Toggles between two levels: 0 becomes 1, and any other stored value becomes 0.
  runDetached(m_settings->setGalleryZoom(galleryZoom() == 0 ? 1 : 0), kLogger, QStringLiteral("Failed to save gallery zoom"));
}

void HomeController::setIncludeCursor(bool enabled) {
  runDetached(m_settings->setIncludeCursor(enabled), kLogger, QStringLiteral("Failed to save include cursor"));
}

void HomeController::setPreviewCaptures(bool enabled) {
  runDetached(m_settings->setPreviewCaptures(enabled), kLogger, QStringLiteral("Failed to save capture preview"));
}

void HomeController::filesDropped(const QList<QUrl>& urls) {
  // The import hook may be unset; the drop is then ignored rather than an empty function called.
  if (urls.isEmpty() || !m_services->importDroppedFiles) return;
  runDetached(m_services->importDroppedFiles(urls), kLogger, QStringLiteral("Failed to add dropped files"));
}

void HomeController::openQuickOptions() {
  m_navigator.open(RouteKind::sheet, shellView("QuickOptionsSheet.qml"), {{QStringLiteral("home"), QVariant::fromValue(this)}});
}

void HomeController::openNearbyDevices() {
  m_navigator.open(RouteKind::dialog, m_container.read(screenRegistryProvider).nearbyDevicesDialog);
}

void HomeController::openSettingsPage() {
  m_navigator.open(RouteKind::page, m_container.read(screenRegistryProvider).settingsPage,
                   {{QStringLiteral("showAppBar"), true}});
}

void HomeController::openAboutPage() {
  // Starts before the push so that the icon can be ready when the page first draws it.
  ImageCache::instance().preload(aboutIconPath());
  m_navigator.open(RouteKind::page, m_container.read(screenRegistryProvider).aboutPage,
                   {{QStringLiteral("showAppBar"), true}});
}

QCoro::Task<> HomeController::confirmRestartServerFlow() {
  // The page may be destroyed while the sheet is open or the server restarts. The guarded pointer
  // detects that, and the local navigator pointer spares the later steps a read through this.
  QPointer self = this;
  Navigator* navigator = &m_navigator;
  // Built outside the co_await (docs/DEVELOPING.md, "Compiler pitfalls").
  QVariantMap properties;
  properties.insert(QStringLiteral("title"), catalogText("serverError"));
  properties.insert(QStringLiteral("subtitle"), catalogText("serverErrorHint"));
  properties.insert(QStringLiteral("buttonLabel"), catalogText("restartServer"));
  properties.insert(QStringLiteral("errorStyle"), true);
  const auto result = co_await navigator->push(RouteKind::sheet, shellView("MessageSheet.qml"), properties);
  // The self test comes first because m_container is read next. A sheet closed without a result,
  // or with false, leaves the server alone.
  if (!self || !result || !result->toBool()) co_return;
  const auto network = m_container.readShared(shellNetworkProvider);
  try {
    co_await network->restartServerFromSettings();
    // Only the notice depends on the page; the scan below runs even if the page has gone. If the
    // restart throws, both are skipped and the error is shown instead.
    if (self && navigator->isShown(0)) showInfoSnackBar(catalogText("serverRestarted"));
    co_await network->quickScan();
  } catch (const std::exception& e) {
    showErrorSnackBar(QString::fromUtf8(e.what()));
  }
}

void HomeController::notifyFirstFrame() {
  if (m_firstFrameSeen) return;
  m_firstFrameSeen = true;
  Q_EMIT firstFrameDrawn();
}

void HomeController::setFirstFrameDone() {
  if (m_firstFrameDone) return;
  m_firstFrameDone = true;
  Q_EMIT firstFrameDoneChanged();
  // serverError depends on m_firstFrameDone, so its value may have just changed although the
  // server's state did not.
  Q_EMIT serverErrorChanged();
  settleWhenReady();
}

void HomeController::notifyTabsBuiltAhead() {
  if (m_tabsBuiltAhead) return;
  m_tabsBuiltAhead = true;
  settleWhenReady();
}

void HomeController::settleWhenReady() {
  // Both reporters call this after setting their own flag, since either may finish first; the
  // earlier call does nothing.
  if (m_firstFrameDone && m_tabsBuiltAhead) Q_EMIT startUpSettled();
}

}  // namespace calvane
