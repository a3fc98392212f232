/*
 * Probes many addresses with bounded concurrency to refresh the registry or find new devices. Each
 * scan turns its targets into task functions, hands them to a runner and takes the results one by
 * one, updating the registry between them. The quick scan checks known devices and takes turns
 * with the heartbeat through m_quickScanRun and m_heartbeatRun. The other scans leave out
 * addresses that are already registered, ask through requestInfo and let registerAll store what
 * answers. Results are dropped once the service is gone or no longer discoverable.
 */
#include <QPointer>

#include "common/Log.h"
#include "discovery/Ipv4Address.h"
#include "discovery/NearbyDevicesService.h"

// The probing of scans: the quick re-scan of registered devices, the favourites' last addresses, a
// user-given IP range and the /24 sweeps.

namespace calvane {

using namespace Qt::Literals::StringLiterals;

using DeviceRunner = BoundedTaskRunner<std::optional<Device>>;

QCoro::Task<> NearbyDevicesService::quickScan(bool force) {
  QPointer self(this);
  while (self && discoverable()) {
    // A caller that finds a scan running shares it and starts none of its own, even with force,
    // which lifts only the spacing rule below.
    if (m_quickScanRun.isValid()) {
      const auto running = m_quickScanRun;
      co_await running.wait();
      co_return;
    }
    if (m_heartbeatRun.isValid()) {
      const auto running = m_heartbeatRun;
      co_await running.wait();
      // Starts over after the heartbeat pass, because another quick scan may have begun or
      // discoverability may have changed during the wait.
      continue;
    }
    if (!force && m_lastQuickScanEnd &&
        microsBetween(*m_lastQuickScanEnd, m_clock.now()) < secondsInMicros(kQuickScanSpacingS)) {
      co_return;
    }
    auto run = SharedRun<Unit>::start(asUnitTask(runQuickScan()));
    // A scan that finished without suspending has already cleared the slot in runQuickScan.
    // Storing it now would leave a finished run there, and later calls would join it instead of
    // scanning.
    if (!run.isFinished()) m_quickScanRun = run;
    co_await run.wait();
    co_return;
  }
}

// The scan's own bookkeeping runs inside its task, so it is done before any waiter resumes.
QCoro::Task<> NearbyDevicesService::runQuickScan() {
  QPointer self(this);
  // The failure is kept until the end time is set and the slot is free, so a failed scan counts
  // for the spacing and does not block the next one.
  std::exception_ptr failure;
  try {
    co_await rescanKnownDevices();
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) {
    m_lastQuickScanEnd = m_clock.now();
    m_quickScanRun = {};
  }
  if (failure) std::rethrow_exception(failure);
}

// Unlike a heartbeat pass, this checks all registered devices that are not busy and removes one at
// its first missing answer.
QCoro::Task<> NearbyDevicesService::rescanKnownDevices() {
  QPointer self(this);
  if (!discoverable()) co_return;
  dropStaleDevices();
  const auto busy = busyFingerprints();
  QList<Device> devices;
  for (const Device& d : state().devices)
    if (!busy.contains(d.fingerprint)) devices << d;
  if (devices.isEmpty()) co_return;

  std::vector<BoundedTaskRunner<HeartbeatCheck>::TaskFn> tasks;
  for (const Device& device : devices) {
    tasks.push_back([self, device]() -> QCoro::Task<HeartbeatCheck> {
      // The lambda itself is no coroutine. It returns the task of a captureless one or of a member
      // function, so no coroutine depends on captures that may be gone when it resumes.
      if (!self) return []() -> QCoro::Task<HeartbeatCheck> { co_return HeartbeatCheck{}; }();
      return self->probeForHeartbeat(device);
    });
  }
  auto runner = BoundedTaskRunner<HeartbeatCheck>::start(kScanConcurrency, std::move(tasks));
  while (auto check = co_await runner->next()) {
    if (!self || !discoverable()) {
      runner->cancel();
      co_return;
    }
    if (check->ip.isEmpty()) continue;
    if (!check->fresh) {
      removeDevice(check->ip);
    } else {
      registerDevice(*check->fresh);
    }
  }
}

namespace {

// Runs the tasks and registers every device they bring back, while the registry stays discoverable.
QCoro::Task<> registerAll(QPointer<NearbyDevicesService> self, std::shared_ptr<DeviceRunner> runner) {
  // There are two levels of optional: an empty outer one means the runner has no more results, an
  // empty inner one that a probe found no device.
  while (auto device = co_await runner->next()) {
    if (!self || !self->discoverable()) {
      runner->cancel();
      co_return;
    }
    if (*device) self->registerDevice(**device);
  }
}

}  // namespace

QCoro::Task<> NearbyDevicesService::probeFavorites(QList<FavoriteDevice> favorites) {
  QPointer self(this);
  if (!discoverable()) co_return;
  QList<FavoriteDevice> targets;
  QHash<QString, QString> firstFingerprintAt;
  // Each address is asked for one fingerprint only, that of the first favourite listed there. With
  // A, B and A again at the same address, B is dropped for its fingerprint and the second A as a
  // duplicate, leaving one probe.
  for (const FavoriteDevice& f : favorites) {
    const auto first = firstFingerprintAt.constFind(f.ip);
    if (first != firstFingerprintAt.constEnd()) {
      if (first.value() != f.fingerprint) continue;
    } else {
      firstFingerprintAt.insert(f.ip, f.fingerprint);
    }
    if (deviceAt(f.ip)) continue;
    bool duplicate = false;
    for (const FavoriteDevice& t : targets) duplicate = duplicate || (t.ip == f.ip && t.fingerprint == f.fingerprint);
    if (!duplicate) targets << f;
  }
  if (targets.isEmpty()) co_return;
  std::vector<DeviceRunner::TaskFn> tasks;
  for (const FavoriteDevice& f : targets) {
    tasks.push_back([self, f]() -> QCoro::Task<std::optional<Device>> {
      if (!self) return []() -> QCoro::Task<std::optional<Device>> { co_return std::nullopt; }();
      return self->requestInfo(f.ip, f.port, f.fingerprint);
    });
  }
  co_await registerAll(self, DeviceRunner::start(kScanConcurrency, std::move(tasks)));
}

// False means that nothing was probed: not discoverable, an unreadable range or no address left
// after filtering. True does not mean that a device was found.
QCoro::Task<bool> NearbyDevicesService::scanIpRange(QStringList excluded, int port, QString range) {
  QPointer self(this);
  if (!discoverable()) co_return false;
  const auto parsed = parseIpRange(range);
  if (!parsed) co_return false;
  QStringList targets;
  // The end is included and the counter has 64 bits. For a range ending at 4294967295, the highest
  // IPv4 value, a 32-bit counter would wrap to 0 and the loop would not end.
  for (uint64_t n = parsed->first; n <= parsed->second; ++n) {
    const QString ip = intToIpv4(static_cast<uint32_t>(n));
    if (isHostAddress(ip) && !excluded.contains(ip) && !deviceAt(ip)) targets << ip;
  }
  if (targets.isEmpty()) co_return false;
  std::vector<DeviceRunner::TaskFn> tasks;
  for (const QString& ip : targets) {
    tasks.push_back([self, ip, port]() -> QCoro::Task<std::optional<Device>> {
      if (!self) return []() -> QCoro::Task<std::optional<Device>> { co_return std::nullopt; }();
      return self->requestInfo(ip, port);
    });
  }
  co_await registerAll(self, DeviceRunner::start(kScanConcurrency, std::move(tasks)));
  co_return true;
}

QCoro::Task<> NearbyDevicesService::scanSubnet(QStringList excluded, QString localIp, int port,
                                              std::optional<int> concurrency) {
  QPointer self(this);
  // An address in runningIps marks a sweep in progress, so a second call for it returns at once.
  if (!discoverable() || state().runningIps.contains(localIp)) co_return;
  auto running = state().runningIps;
  running.insert(localIp);
  setState(state().withRunningIps(running));
  auto runner = probeSubnet(localIp, port, excluded, concurrency);
  co_await registerAll(self, runner);
  if (!self) co_return;
  // The set is read again because sweeps from other local addresses may have changed it during the
  // wait; writing back the earlier copy would undo their changes.
  auto after = state().runningIps;
  after.remove(localIp);
  setState(state().withRunningIps(after));
}

std::shared_ptr<DeviceRunner> NearbyDevicesService::probeSubnet(const QString& localIp, int port,
                                                                const QStringList& excluded,
                                                                std::optional<int> concurrency) {
  // The mask clears the last octet: a.b.c.7 gives a.b.c.0. Hosts 1 to 254 without the local 7
  // leave at most 253 targets; 0 and 255 are the network and broadcast addresses of a /24.
  const uint32_t base = ipv4ToInt(localIp).value_or(0) & 0xffffff00u;
  QStringList targets;
  for (uint32_t host = 1; host <= 254; ++host) {
    const QString ip = intToIpv4(base + host);
    if (ip != localIp && !excluded.contains(ip) && !deviceAt(ip)) targets << ip;
  }
  // The runner always gets a task: our own server answers 412 and the probe yields nothing.
  if (targets.isEmpty()) targets << localIp;
  // An earlier runner for the same local address is cancelled before the new one takes its place
  // in m_subnetRunners.
  if (auto old = m_subnetRunners.take(localIp)) old->cancel();

  QPointer self(this);
  std::vector<DeviceRunner::TaskFn> tasks;
  for (const QString& ip : targets) {
    tasks.push_back([self, ip, port]() -> QCoro::Task<std::optional<Device>> {
      // The registry is asked again when the task starts, since the device may have been
      // registered by other means after the target list was built.
      if (!self || self->deviceAt(ip)) {
        return []() -> QCoro::Task<std::optional<Device>> { co_return std::nullopt; }();
      }
      return self->requestInfo(ip, port);
    });
  }
  auto runner = DeviceRunner::start(concurrency.value_or(kScanConcurrency), std::move(tasks));
  m_subnetRunners.insert(localIp, runner);
  return runner;
}

}  // namespace calvane
