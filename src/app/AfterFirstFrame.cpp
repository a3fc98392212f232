#include "app/AfterFirstFrame.h"

#include <QCoroSignal>
#include <QTimer>

#include <algorithm>
#include <exception>
#include <memory>

#include "capture/ScreenCapture.h"
#include "common/Log.h"
#include "common/Platform.h"
#include "common/SnackBar.h"
#include "i18n/LocaleSettings.h"
#include "platform/Autostart.h"
#include "platform/PowerEvents.h"
#include "security/FavoritesNotifier.h"
#include "app/TrayExit.h"
#include "settings/PersistenceService.h"
#include "settings/SettingsNotifier.h"
#include "ui/shell/HomeController.h"
#include "ui/shell/HomeTab.h"
#include "ui/shell/Navigator.h"
#include "ui/shell/ShellNetwork.h"
#include "ui/shell/ShellServices.h"

namespace calvane {

namespace {
const Logger kInit(QStringLiteral("Init"));

bool mounted(const FirstFrameContext& context) { return context.home && Navigator::instance().isShown(0); }

QCoro::Task<> applyAutostartLater(state::Container* container, int delayMs) {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(delayMs);
  co_await qCoro(&timer, &QTimer::timeout);
  try {
    const bool enabled = container->read(settingsProvider).state().autostart;
    const auto services = container->readShared(shellServicesProvider);
    if (services->applyAutostartFromSettings) {
      co_await services->applyAutostartFromSettings();
    } else {
      co_await applyAutostart(enabled);
    }
  } catch (...) {
    kInit.warning(QStringLiteral("Applying autostart failed"), exceptionText(std::current_exception()));
  }
}
bool anyPaired(const QList<FavoriteDevice>& favorites) {
  return std::any_of(favorites.cbegin(), favorites.cend(), [](const FavoriteDevice& f) { return f.pairId.has_value(); });
}

void prepareCaptureRoadOncePaired(state::Container& container) {
  auto& favorites = container.read(favoritesProvider);
  if (anyPaired(favorites.state())) {
    prepareCaptureRoad(container);
    return;
  }
  // Both ways of pairing end in a favourite with a pairing id: the one this computer asked for and the
  // one its user accepted.
  auto listener = std::make_shared<int>(-1);
  *listener = favorites.listen([&container, &favorites, listener](const auto&, const QList<FavoriteDevice>& next) {
    if (!anyPaired(next)) return;
    favorites.unlisten(*listener);
    prepareCaptureRoad(container);
  });
}
}  // namespace

QCoro::Task<> initAfterFirstFrame(state::Container& container, FirstFrameContext context) {
  const auto services = container.readShared(shellServicesProvider);
  const auto network = container.readShared(shellNetworkProvider);

  try {
    if (context.updateSystemUiStyle) context.updateSystemUiStyle();
  } catch (...) {
    kInit.warning(QStringLiteral("Updating the window style failed"), exceptionText(std::current_exception()));
  }

  try {
    co_await network->initNetworkState();
  } catch (...) {
    kInit.warning(QStringLiteral("Refreshing the network state failed"), exceptionText(std::current_exception()));
  }
  if (!mounted(context)) co_return;

  try {
    co_await network->startServerFromSettings();
  } catch (...) {
    const QString error = exceptionText(std::current_exception());
    kInit.warning(QStringLiteral("Starting the server failed"), error);
    if (mounted(context)) showErrorSnackBar(error);
  }

  // The first capture is the one a user tries first: its road is set up beside the event loop as soon as
  // a peer can ask for one or be asked (the capture page sets it up for this computer's own card).
  prepareCaptureRoadOncePaired(container);

  if (container.read(persistenceProvider).portMigrated() && mounted(context)) {
    showInfoSnackBar(LocaleSettings::instance().currentTranslations()->text(QStringLiteral("portChangedNotice")));
  }

  // Shared media and cache clearing exist only on phones.

  if (mounted(context)) {
    try {
      co_await services->ensureCaptureAccess();
    } catch (...) {
      kInit.warning(QStringLiteral("Checking capture access failed"), exceptionText(std::current_exception()));
    }
  }

  try {
    co_await network->smartScanLight();
  } catch (...) {
    kInit.warning(QStringLiteral("Starting discovery failed"), exceptionText(std::current_exception()));
  }

  if (isDesktop()) applyAutostartLater(&container, context.autostartDelayMs);
}

QCoro::Task<> onHomeFirstFrame(state::Container& container, FirstFrameContext context) {
  if (context.home) context.home->switchHomeTab(homeTabIndex(HomeTab::capture));
  co_await initAfterFirstFrame(container, context);
  if (context.powerEvents) {
    state::Container* ref = &container;
    ExitSequence* exit = context.exit;
    context.powerEvents->listen([ref, exit](QString event) { return onPowerEvent(*ref, exit, std::move(event)); });
    context.powerEvents->terminateWindow = [exit]() -> QCoro::Task<> {
      if (exit) co_await exit->terminate();
    };
  }
  if (context.home) context.home->setFirstFrameDone();
}

QCoro::Task<> onPowerEvent(state::Container& container, ExitSequence* exit, QString event) {
  const auto network = container.readShared(shellNetworkProvider);
  kInit.fine(QStringLiteral("Power event: ") + event);
  if (event == QLatin1String(kPowerSleep)) {
    co_await network->announceExit();
  } else if (event == QLatin1String(kPowerWokeUp)) {
    co_await network->initNetworkState();
    co_await network->restartDiscovery();
    co_await network->quickScan();
  } else if (event == QLatin1String(kPowerTerminate)) {
    // An exit that already runs sends its own announcement; a second one would tell peers twice.
    if (exit && exit->started()) co_return;
    co_await network->announceExit();
    if (exit) co_await exit->terminate();
  }
}

}  // namespace calvane
