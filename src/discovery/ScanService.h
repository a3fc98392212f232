#pragma once

#include <QCoroTask>
#include <QObject>

#include "discovery/SharedRun.h"
#include "state/Container.h"

namespace calvane {

class NearbyDevicesService;
struct NetworkState;

// Dispatched by the capture page after its first frame: a quick scan unless a smart scan runs.
struct QuickScanIfIdleAction {
  QuickScanIfIdleAction() {}
  bool operator==(const QuickScanIfIdleAction&) const = default;
};

// Mobile builds stop and restart discovery when the application leaves and re-enters the foreground.
enum class AppLifecycle { foreground, background };

// The entry point of scans and of the discovery restart, for the screens and the shell. None of its
// operations throws except restartDiscovery (when its last restart failed).
class ScanService : public QObject {
  Q_OBJECT
 public:
  static constexpr int kSettleMs = 750;

  explicit ScanService(state::Container& container);

  // Re-probes the registered devices when a server runs and no smart scan runs.
  QCoro::Task<> quickScan();
  // One pass over the enabled discovery methods while the server runs; light skips the quick scan and
  // the /24 sweeps and forces the announcement.
  QCoro::Task<> smartScan(bool light = false, bool force = false);
  QCoro::Task<> forceSmartScan() { return smartScan(false, true); }
  // Restarts DNS-SD and multicast; requests that arrive during a restart are merged into exactly one
  // more restart.
  QCoro::Task<> restartDiscovery();
  QCoro::Task<> dispatch(QuickScanIfIdleAction action);

  int restartRequests() const { return m_restartRequests; }
  // Completed restarts, for diagnostics and tests.
  int restartsRun() const { return m_restartsRun; }

 private:
  QCoro::Task<> restartLoop();
  QCoro::Task<> restartOnce();
  bool serverRuns() const;
  NearbyDevicesService& nearby() const;
  void log(const QString& line) const;

  state::Container& m_container;
  int m_restartRequests = 0;
  int m_restartsRun = 0;
  SharedRun<Unit> m_restartRun;
};

inline const state::Provider<ScanService> scanProvider{
    "scanProvider", [](state::Container& c) { return std::make_shared<ScanService>(c); }};

// The root view's listener of networkStateProvider: restarts discovery.
QCoro::Task<> onNetworkStateChanged(state::Container& container, NetworkState previous, NetworkState next);
// Nothing on a desktop. Gives the error of a server restart that failed on the way back to the
// foreground, for the caller to show.
QCoro::Task<std::optional<QString>> onAppLifecycleChanged(state::Container& container, AppLifecycle event);

}  // namespace calvane
