/*
 * Runs the scans that find other devices, and takes discovery down and up again when the network
 * or the application's foreground state changes. A scan leaves the network work to the
 * nearby-devices registry, whose scanningNow flag makes both kinds of scan return at once while a
 * smart scan is under way. Restart requests share one looping run, so callers that arrive during
 * it wait for that run. Coroutines here can outlive the service: they hold the registry and the
 * discovery service by shared pointer and check a QPointer to the service before using its members
 * again after a wait.
 */
#include "discovery/ScanService.h"

#include <QPointer>

#include <algorithm>
#include <exception>
#include <vector>

#include "common/Log.h"
#include "common/Platform.h"
#include "discovery/DiscoveryClient.h"
#include "common/DiscoveryLogNotifier.h"
#include "discovery/Ipv4Address.h"
#include "discovery/MulticastService.h"
#include "discovery/NearbyDevicesService.h"
#include "discovery/NetworkState.h"
#include "protocol/ServerDiscovery.h"
#include "protocol/ServerNotifier.h"
#include "security/FavoritesNotifier.h"
#include "settings/SettingsNotifier.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

namespace {
// The first address of each /24 among the network state's legacy scan addresses.
QStringList subnetsOfLegacy(state::Container& container) {
  return subnetsOf(container.read(networkStateProvider).legacyScanAddresses());
}
}  // namespace

ScanService::ScanService(state::Container& container) : m_container(container) {}

NearbyDevicesService& ScanService::nearby() const { return m_container.read(nearbyDevicesProvider); }

bool ScanService::serverRuns() const { return m_container.read(serverProvider).state().has_value(); }

void ScanService::log(const QString& line) const { m_container.read(discoveryLogProvider).addLog(line); }

QCoro::Task<> ScanService::quickScan() {
  QPointer self(this);
  if (!serverRuns() || nearby().state().scanningNow) co_return;
  try {
    auto registry = m_container.readShared(nearbyDevicesProvider);
    co_await registry->quickScan(false);
    if (!self) co_return;
    // Multicast peers are asked only after the known devices were probed, so a probe that throws
    // skips the announcement.
    if (m_container.read(settingsProvider).state().multicastScan) registry->announce(false);
  } catch (...) {
    if (self) log(u"[Scan] Quick scan failed: "_s + exceptionText(std::current_exception()));
  }
}

QCoro::Task<> ScanService::smartScan(bool light, bool force) {
  QPointer self(this);
  if (!serverRuns() || nearby().state().scanningNow) co_return;
  auto registry = m_container.readShared(nearbyDevicesProvider);
  // Set before the first wait, so a second call made while this one is suspended returns at the
  // check above.
  registry->setScanningNow(true);
  try {
    const SettingsState settings = m_container.read(settingsProvider).state();
    if (!light) {
      co_await registry->quickScan(force);
      if (!self) co_return;
    }
    if (settings.mdnsScan) {
      auto discovery = m_container.readShared(serverDiscoveryProvider);
      co_await discovery->startBrowsing();
      if (!self) co_return;
    }
    if (settings.multicastScan) registry->announce(true, light || force);
    // Gives answers 750 ms to arrive before the favourites are probed. With mDNS and multicast
    // both off there is nothing to wait for.
    if (settings.mdnsScan || settings.multicastScan) {
      auto sleep = m_container.read(discoveryClockProvider).sleep;
      co_await sleep(kSettleMs);
      if (!self) co_return;
    }
    const QList<FavoriteDevice> favorites = m_container.read(favoritesProvider).state();
    co_await registry->probeFavorites(favorites);
    if (!self) co_return;

    if (settings.fullNetScan) {
      // Read again because the waits above may have lasted long enough for the port or range to
      // change. Whether the full scan runs at all still follows the settings copied at the start.
      const SettingsState current = m_container.read(settingsProvider).state();
      const int port = current.port;
      QStringList excluded;
      for (const FavoriteDevice& f : favorites) excluded << f.ip;
      bool rangeScanned = false;
      if (current.scanIpRange) {
        rangeScanned = co_await registry->scanIpRange(excluded, port, *current.scanIpRange);
        if (!self) co_return;
      }
      const QStringList sweep = subnetsOfLegacy(m_container);
      // A range scan that returned true replaces the /24 sweeps. The isEmpty test also protects
      // the division by sweep.size() below.
      if (!rangeScanned && !light && !sweep.isEmpty()) {
        if (!isDesktop()) {
          for (const QString& ip : sweep) {
            co_await registry->scanSubnet(excluded, ip, port);
            if (!self) co_return;
          }
        } else {
          // Splits 256 probes among the subnets swept at once, capped at kScanConcurrency: 4
          // subnets get at most 64 each. For 300 subnets the division gives 0, which max raises to
          // 1.
          const int perSubnet =
              std::min(NearbyDevicesService::kScanConcurrency, std::max(1, 256 / static_cast<int>(sweep.size())));
          std::vector<SharedRun<Unit>> sweeps;
          for (const QString& ip : sweep) {
            sweeps.push_back(SharedRun<Unit>::start(asUnitTask(registry->scanSubnet(excluded, ip, port, perSubnet))));
          }
          // The sweeps already run side by side, so this takes about as long as the slowest. A
          // failed sweep rethrows here and ends the waiting, while the later ones run on.
          for (const auto& run : sweeps) co_await run.wait();
          if (!self) co_return;
        }
      }
    }
  } catch (...) {
    if (self) log(u"[Scan] Smart scan failed: "_s + exceptionText(std::current_exception()));
  }
  // Placed after the catch so that a failed step clears the flag too; left set, it would block
  // later scans.
  registry->setScanningNow(false);
}

QCoro::Task<> ScanService::restartDiscovery() {
  // Counted before looking for a run, because the loop compares this number to learn that another
  // pass is due.
  ++m_restartRequests;
  if (!m_restartRun.isValid()) {
    auto run = SharedRun<Unit>::start(asUnitTask(restartLoop()));
    // A run that ended without suspending has already cleared m_restartRun. Storing it now would
    // make later requests join a finished run and restart nothing.
    if (!run.isFinished()) m_restartRun = run;
    co_await run.wait();
    co_return;
  }
  const auto running = m_restartRun;
  co_await running.wait();
}

// Repeats until the request count noted before a pass is still current after it. If request 1
// starts the loop and requests 2 and 3 arrive during its pass, the count is 3 against a served 1,
// so one more pass serves both.
QCoro::Task<> ScanService::restartLoop() {
  QPointer self(this);
  int served = -1;
  while (self && m_restartRequests != served) {
    const int noted = m_restartRequests;
    try {
      co_await restartOnce();
      if (!self) co_return;
      ++m_restartsRun;
      served = noted;
    } catch (...) {
      if (!self) co_return;
      ++m_restartsRun;
      // A failure reaches the waiters only if no newer request came in; otherwise the next pass
      // decides the outcome. The run is cleared before the throw so that the next request starts a
      // fresh one.
      if (m_restartRequests == noted) {
        m_restartRun = {};
        throw;
      }
      served = noted;
    }
  }
  if (self) m_restartRun = {};
}

QCoro::Task<> ScanService::restartOnce() {
  QPointer self(this);
  auto discovery = m_container.readShared(serverDiscoveryProvider);
  auto registry = m_container.readShared(nearbyDevicesProvider);
  co_await discovery->stopAdvertising();
  co_await discovery->stopBrowsing();
  if (!self) co_return;
  const bool multicastOn = co_await registry->restartMulticast();
  if (!self) co_return;
  // Without multicast, known devices are probed directly instead. This goes to the registry and so
  // does not look at scanningNow.
  if (!multicastOn) {
    co_await registry->quickScan(false);
    if (!self) co_return;
  }
  const auto& server = m_container.read(serverProvider).state();
  if (server && registry->discoverable() && m_container.read(settingsProvider).state().mdnsScan) {
    // Copied before the waits, since the server state may change while advertising starts.
    const int port = server->port;
    co_await discovery->startAdvertising(port);
    if (!self) co_return;
    co_await discovery->startBrowsing();
  }
}

QCoro::Task<> ScanService::dispatch(QuickScanIfIdleAction) {
  if (nearby().state().scanningNow) co_return;
  co_await quickScan();
}

QCoro::Task<> onNetworkStateChanged(state::Container& container, NetworkState, NetworkState) {
  auto scans = container.readShared(scanProvider);
  co_await scans->restartDiscovery();
}

QCoro::Task<std::optional<QString>> onAppLifecycleChanged(state::Container& container, AppLifecycle event) {
  if (isDesktop()) co_return std::nullopt;
  auto multicast = container.readShared(multicastProvider);
  auto discovery = container.readShared(serverDiscoveryProvider);
  if (event == AppLifecycle::background) {
    // The exit is announced first, while discovery is still up; then pending listener operations
    // finish before DNS-SD stops.
    co_await container.read(nearbyDevicesProvider).announceExit();
    co_await multicast->waitForListenerOperations();
    co_await discovery->stopAdvertising();
    co_await discovery->stopBrowsing();
    co_return std::nullopt;
  }
  InitNetworkStateAction init;
  // The network state is refreshed first, so that the listener and the scan below start after it.
  co_await container.read(networkStateProvider).dispatch(init);
  co_await multicast->startListener();
  auto server = container.readShared(serverProvider);
  bool restarted = false;
  std::optional<QString> restartError;
  if (server->state()) {
    auto client = container.readShared(discoveryClientProvider);
    // A server state can remain although the server no longer answers after a time in the
    // background, so it is probed on its own port and restarted only if that fails.
    const bool alive = co_await client->isOwnServerAlive(server->state()->port);
    if (!alive) {
      try {
        co_await server->restartServerFromSettings();
        restarted = true;
      } catch (...) {
        // Kept rather than thrown, so that the quick scan and DNS-SD below still get their turn;
        // the caller receives the text at the end.
        restartError = exceptionText(std::current_exception());
      }
    }
    co_await container.read(scanProvider).quickScan();
  }
  // The server state is tested again because a failed restart may have left none.
  if (!restarted && container.read(settingsProvider).state().mdnsScan && server->state()) {
    co_await discovery->startAdvertising(server->state()->port);
    co_await discovery->startBrowsing();
  }
  co_return restartError;
}

}  // namespace calvane
