#include "app/AppShell.h"

#include <QCoroSignal>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPalette>
#include <QThreadPool>
#include <QTimer>

#include <exception>

#include "app/AfterFirstFrame.h"
#include "app/ShellProviders.h"
#include "common/Log.h"
#include "common/MemoryTuning.h"
#include "common/Platform.h"
#include "i18n/LocaleSettings.h"
#include "i18n/TranslationProvider.h"
#include "ui/theme/DynamicColors.h"
#include "platform/PowerEvents.h"
#include "platform/TerminationSignals.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemeBrightness.h"
#include "app/TrayExit.h"
#include "platform/WindowManager.h"
#include "app/WindowWatcher.h"
#include "settings/PersistenceService.h"
#include "settings/SettingsNotifier.h"
#include "ui/shell/HomeController.h"
#include "ui/controls/ImageCache.h"
#include "ui/controls/QmlScope.h"
#include "ui/shell/Navigator.h"
#include "ui/shell/ShellNetwork.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/SnackBarPresenter.h"
#include "ui/settings/ResetSettings.h"
#include "ui/viewer/ImageViewerController.h"
#include "ui/welcome/WelcomePageState.h"

namespace calvane {

namespace {
const Logger kTray(QStringLiteral("TrayHelper"));
const QString kInitLogger = QStringLiteral("Init");

QCoro::Task<> closeViaWatcherLater(QPointer<AppShell> shell, WindowWatcher* watcher) {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(200);
  co_await qCoro(&timer, &QTimer::timeout);
  if (shell && watcher) co_await watcher->onWindowClose();
}

QCoro::Task<> finishWelcomeOf(QPointer<AppShell> shell) {
  if (shell) co_await shell->onWelcomeFinished();
}
}  // namespace

AppShell::AppShell(state::Container& container) : m_container(container) {
  m_snackBars = std::make_unique<SnackBarPresenter>();
  m_snackBars->install();
  m_translations = std::make_unique<TranslationProvider>(LocaleSettings::instance());
  m_theme = std::make_unique<Theme>(container.read(settingsProvider).state().primaryColor,
                                    container.read(dynamicColorsProvider), LocaleSettings::instance().currentLocale());
  m_theme->followSettings(container.read(settingsProvider));
  m_theme->trackPlatformBrightness();
  connect(m_theme.get(), &Theme::changed, this, &AppShell::applyTheme);
  connect(m_theme.get(), &Theme::platformBrightnessChanged, this, [this] {
    if (!m_container.exists(mainWindowHostProvider)) return;
    didChangePlatformBrightness(m_container.read(settingsProvider).state().themeMode,
                                systemBrightnessSeams(m_container.read(mainWindowHostProvider).window()));
  });
  applyLayoutDirection();
  m_toolkitTexts.apply(LocaleSettings::instance().currentLocale());
  connect(&LocaleSettings::instance(), &LocaleSettings::localeChanged, this, [this] {
    m_theme->setLocale(LocaleSettings::instance().currentLocale());
    m_toolkitTexts.apply(LocaleSettings::instance().currentLocale());
    applyLayoutDirection();
  });
  m_home = std::make_unique<HomeController>(container, Navigator::instance());
  m_showWelcome = !container.read(persistenceProvider).getWelcomeCompleted();
  // The welcome pages end the first start through this action: they await it (their button shows the
  // progress meanwhile) and are usable again when storing the answer fails.
  container.read(welcomeActionsProvider).finish = [self = QPointer(this)] { return finishWelcomeOf(self); };
  // A reset of the settings ends the application the way the tray's Quit does.
  container.read(appExitProvider).exitApp = [self = QPointer(this)] {
    if (self) self->exitApp(false);
  };

  auto window = container.readShared(windowManagerProvider);
  auto host = container.readShared(mainWindowHostProvider);
  auto tray = container.readShared(trayHelperProvider);
  auto network = container.readShared(shellNetworkProvider);
  ExitSteps steps;
  steps.desktop = isDesktop();
  steps.holdBackPictures = [] { PictureImageProvider::holdBack(); };
  steps.hideWindow = [window] { window->hide(); };
  steps.destroyTray = [tray] { tray->destroyTray(); };
  steps.announceExit = [network]() { return network->announceExit(); };
  steps.releaseWindow = [window, host] {
    window->setPreventClose(false);
    window->destroy();
    host->releaseWindow();
  };
  steps.endProcess = [](int status) { QCoreApplication::exit(status); };
  m_exit = std::make_unique<ExitSequence>(std::move(steps));

  m_powerEvents = createPlatformPowerEvents();
  // From here on a SIGTERM ends through the one exit, with its announcement; the power events take
  // the signal over once the first frame's work has run.
  termination::setHandler([self = QPointer(this)] {
    if (self) self->exitApp(false);
  });
}

AppShell::~AppShell() {
  termination::setHandler({});
  if (snackBarHost() == m_snackBars.get()) setSnackBarHost(nullptr);
}

void AppShell::run() {
  auto& host = m_container.read(mainWindowHostProvider);
  QmlScope scope;
  scope.container = &m_container;
  scope.app = this;
  scope.snackBars = m_snackBars.get();
  scope.translations = m_translations.get();
  scope.screens = &m_container.read(screenRegistryProvider);
  scope.shell = &m_container.read(shellServicesProvider);
  scope.theme = m_theme.get();
  setQmlScope(host.engine(), scope);
  applyTheme();
  m_container.read(shellServicesProvider).updateSystemUiStyle = [self = QPointer(this)] {
    if (self) self->updateSystemUiStyle();
  };

  WindowWatcherOptions options;
  QPointer self = this;
  options.exitApp = [self](bool windowAlreadyHidden) -> QCoro::Task<> {
    if (self) co_await self->exitApp(windowAlreadyHidden);
  };
  // options.trayAvailable stays empty: the watcher then asks whether the desktop has a tray at all,
  // not whether our icon object exists (it exists also where no tray can show it).
  m_windowWatcher = std::make_unique<WindowWatcher>(m_container, std::move(options));

  setUpTray();
  connect(&m_container.read(singleInstanceProvider), &SingleInstance::showRequested, this, [this] {
    try {
      showMainWindow(m_container);
    } catch (const std::exception& e) {
      Logger(kInitLogger).warning(QStringLiteral("Failed to show window"), QString::fromUtf8(e.what()));
    }
  });

  // The first-frame work: after the home page's first frame; right away when the window starts
  // hidden (nothing is drawn then, but the server and discovery must still start).
  connect(m_home.get(), &HomeController::firstFrameDrawn, this, [this] {
    if (m_firstFrameStarted) return;
    m_firstFrameStarted = true;
    m_windowWatcher->enablePreventClose();
    FirstFrameContext context;
    context.home = m_home.get();
    context.powerEvents = m_powerEvents.get();
    context.exit = m_exit.get();
    context.updateSystemUiStyle = [this] { updateSystemUiStyle(); };
    Logger(kInitLogger).info(QStringLiteral("First frame shown"));
    onHomeFirstFrame(m_container, context);
    prepareImageViewer(m_container.read(mainWindowHostProvider).engine());
  });

  // What the start-up allocated and let go is given back once it has settled, beside the event loop.
  connect(m_home.get(), &HomeController::startUpSettled, this, [] {
    QThreadPool::globalInstance()->start([] {
      QElapsedTimer timer;
      timer.start();
      releaseFreeMemory();
      Logger(kInitLogger).fine(QStringLiteral("Free memory given back in %1 ms").arg(timer.elapsed()));
    });
  });

  host.loadRootView();
  if (!host.window()->isVisible()) QTimer::singleShot(0, m_home.get(), &HomeController::notifyFirstFrame);
}

void AppShell::setUpTray() {
  auto& tray = m_container.read(trayHelperProvider);
  connect(&tray, &TrayHelper::iconClicked, this, &AppShell::onTrayIconClicked);
  connect(&tray, &TrayHelper::menuItemClicked, this, [this](const QString& key) {
    const auto entry = trayEntryMatches(key);
    if (!entry) return;
    if (*entry == TrayEntry::open) {
      showMainWindow(m_container);
    } else {
      exitApp(false);
    }
  });
  // The tray menu is not part of the views: a new language needs a new icon with new labels.
  connect(&LocaleSettings::instance(), &LocaleSettings::localeChanged, this, [this] {
    m_container.read(trayHelperProvider).initTray();
  });
}

bool isMainWindowOnTop(const WindowManager& window) {
  if (!window.isVisible() || window.isMinimized()) return false;
  // In front is what the user sees: a click on the tray may take the keyboard focus away from a
  // window that still lies on top of the others.
  return window.isOnTop().value_or(window.isFocused());
}

bool AppShell::isMainWindowOnTop() const { return calvane::isMainWindowOnTop(m_container.read(windowManagerProvider)); }

void AppShell::onTrayIconClicked() {
  try {
    if (isMainWindowOnTop()) {
      hideMainWindow(m_container);
    } else {
      showMainWindow(m_container);
    }
  } catch (const std::exception& e) {
    kTray.warning(QStringLiteral("Failed to toggle window"), QString::fromUtf8(e.what()));
  }
}

QCoro::Task<> AppShell::exitApp(bool windowAlreadyHidden) { return m_exit->exitApp(windowAlreadyHidden); }

void AppShell::quit() { exitApp(false); }

void AppShell::closeWindowSoon() { closeViaWatcherLater(this, m_windowWatcher.get()); }

QCoro::Task<> AppShell::onWelcomeFinished() {
  QPointer self = this;
  auto persistence = m_container.readShared(persistenceProvider);
  co_await persistence->setWelcomeCompleted();
  if (!self) co_return;
  m_showWelcome = false;
  Q_EMIT showWelcomeChanged();
}

bool AppShell::darkTheme() const { return m_theme->dark(); }

QColor AppShell::primaryColor() const { return m_theme->primary(); }

void AppShell::updateSystemUiStyle() {
  m_theme->updateSystemUiStyle(systemBrightnessSeams(m_container.read(mainWindowHostProvider).window()));
}

QString AppShell::platform() const {
  switch (currentPlatform()) {
    case TargetPlatform::linux:
      return QStringLiteral("linux");
    case TargetPlatform::macOS:
      return QStringLiteral("macos");
    case TargetPlatform::windows:
      return QStringLiteral("windows");
    default:
      return QStringLiteral("other");
  }
}

QObject* AppShell::home() const { return m_home.get(); }

void AppShell::applyLayoutDirection() {
  // Everything that reads the application's direction (the page background's tilt, the home
  // page's rows) follows the language, not the machine's locale.
  QGuiApplication::setLayoutDirection(LocaleSettings::instance().isRightToLeft() ? Qt::RightToLeft : Qt::LeftToRight);
}

void AppShell::applyTheme() {
  auto& host = m_container.read(mainWindowHostProvider);
  host.setDarkTheme(darkTheme());
  host.setPrimaryColor(primaryColor());
  host.setSurfaceColors(m_theme->surface(), m_theme->onSurface());
  host.setFontFamily(m_theme->fontFamily());
  Q_EMIT themeChanged();
}

}  // namespace calvane
