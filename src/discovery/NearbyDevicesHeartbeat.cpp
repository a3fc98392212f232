/*
 * Finds registered peers that have gone silent and removes them from the registry.
 * triggerHeartbeat lets one pass run at a time; the pass drops peers not seen for too long, picks
 * a limited number of the others and probes them in parallel, and each answer goes to
 * onHeartbeatResult as it arrives. Whether a peer is due or stale follows from when it was last
 * registered or heard, tracked by address and by fingerprint. Peers in an active transfer session
 * are not selected. When a pass ends, the follow-up timer is armed if a prompt check is still
 * pending.
 */
#include <QPointer>

#include "common/Log.h"
#include "discovery/DiscoveryClient.h"
#include "discovery/NearbyDevicesService.h"
#include "protocol/SendService.h"
#include "protocol/ServerNotifier.h"

// The heartbeat: every 15 s (and 2 s after a request for a prompt check) a few registered peers are
// probed; peers that answer are refreshed, silent ones are removed after one or two failures.

namespace calvane {

using namespace Qt::Literals::StringLiterals;

namespace {
const Logger kNearbyLog(u"NearbyDevices"_s);

// A session still waiting counts as active, so its peer is spared the probes and the stale removal
// as well.
bool isActive(SessionStatus status) { return status == SessionStatus::waiting || status == SessionStatus::sending; }
}  // namespace

void NearbyDevicesService::startHeartbeatTimer() {
  m_heartbeatTimer.stop();
  m_heartbeatTimer.start(kHeartbeatMs);
}

void NearbyDevicesService::triggerHeartbeat() {
  // A request during a running pass starts no second one; it arms the follow-up if a check is
  // pending.
  if (m_heartbeatRun.isValid()) {
    scheduleFollowUp();
    return;
  }
  // The completion step runs inside the pass's own task, so it also runs when the pass fails.
  auto pass = [](QPointer<NearbyDevicesService> self) -> QCoro::Task<Unit> {
    try {
      co_await self->runHeartbeatPass();
    } catch (...) {
      kNearbyLog.warning(u"Heartbeat pass failed"_s, exceptionText(std::current_exception()));
    }
    co_return Unit{};
  };
  auto run = SharedRun<Unit>::start(pass(QPointer(this)));
  // A pass that ends without suspending, for example because nothing is due, is already finished
  // here, so there is no run to store or wait for.
  if (run.isFinished()) {
    scheduleFollowUp();
    return;
  }
  m_heartbeatRun = run;
  // The task is not awaited: QCoro starts it at once and it lives on after the temporary is gone.
  // It gets the pointer and the run as parameters because those are copied into the coroutine,
  // while captures would die with the lambda object.
  [](QPointer<NearbyDevicesService> self, SharedRun<Unit> run) -> QCoro::Task<> {
    co_await run.wait();
    if (!self) co_return;
    // The slot is cleared only if it still holds this run, so a newer pass keeps its entry.
    if (self->m_heartbeatRun == run) self->m_heartbeatRun = {};
    self->scheduleFollowUp();
  }(QPointer(this), run);
}

void NearbyDevicesService::scheduleFollowUp() {
  // An active timer is not restarted, or frequent requests would keep pushing the check back.
  if (m_followUpTimer.isActive()) return;
  if (hasPendingChecks()) m_followUpTimer.start(kFollowUpMs);
}

// A pending peer counts only if it is registered and not busy. With A pending but in a transfer
// this returns false, since a pass would skip A anyway.
bool NearbyDevicesService::hasPendingChecks() const {
  if (m_pendingChecks.isEmpty()) return false;
  const auto busy = busyFingerprints();
  for (const Device& d : state().devices) {
    if (m_pendingChecks.contains(d.fingerprint) && !busy.contains(d.fingerprint)) return true;
  }
  return false;
}

QCoro::Task<> NearbyDevicesService::runHeartbeatPass() {
  QPointer self(this);
  if (!discoverable() || state().scanningNow || m_quickScanRun.isValid() || !serverRuns()) co_return;
  // Runs before the selection so that stale peers cost no probe. It can empty the registry, hence
  // the test after it.
  dropStaleDevices();
  if (state().devices.isEmpty()) co_return;

  const auto now = m_clock.now();
  const auto busy = busyFingerprints();
  QList<Device> candidates;
  for (const Device& d : state().devices)
    if (!busy.contains(d.fingerprint)) candidates << d;

  QList<Device> pending;
  QSet<QString> pendingFingerprints;
  // Pending peers take their places first and due ones fill the rest: if the pass size were 4, 3
  // pending peers would leave room for 1 due peer.
  for (const Device& d : candidates) {
    if (pending.size() >= kPassSize) break;
    if (m_pendingChecks.contains(d.fingerprint)) {
      pending << d;
      pendingFingerprints.insert(d.fingerprint);
    }
  }
  QList<Device> due;
  for (const Device& d : candidates) {
    if (pending.size() + due.size() >= kPassSize) break;
    if (!pendingFingerprints.contains(d.fingerprint) && isDue(d, now)) due << d;
  }
  const QList<Device> passList = pending + due;
  if (passList.isEmpty()) co_return;

  auto runner = checkDevicesConcurrently(passList);
  while (auto check = co_await runner->next()) {
    // The service may be gone after the wait, so the pointer is tested before the member call
    // discoverable().
    if (!self) {
      runner->cancel();
      co_return;
    }
    if (!discoverable()) {
      runner->cancel();
      co_return;
    }
    onHeartbeatResult(*check);
  }
}

std::shared_ptr<BoundedTaskRunner<HeartbeatCheck>> NearbyDevicesService::checkDevicesConcurrently(
    const QList<Device>& devices) {
  const auto now = m_clock.now();
  std::vector<BoundedTaskRunner<HeartbeatCheck>::TaskFn> tasks;
  QPointer self(this);
  for (const Device& device : devices) {
    tasks.push_back([self, device, now]() -> QCoro::Task<HeartbeatCheck> {
      return [](QPointer<NearbyDevicesService> self, Device device,
                DiscoveryClock::TimePoint now) -> QCoro::Task<HeartbeatCheck> {
        if (!self) co_return HeartbeatCheck{device, device.ip, std::nullopt};
        // Stamped before the request goes out, so a peer that does not answer also counts as
        // checked.
        self->presenceOf(device.fingerprint).lastCheck = now;
        co_return co_await self->probeForHeartbeat(device);
      }(self, device, now);
    });
  }
  return BoundedTaskRunner<HeartbeatCheck>::start(kPassSize, std::move(tasks));
}

// Leaves the registry alone, because a heartbeat pass and a quick re-scan treat silence
// differently. If there is no answer or the request throws, fresh stays empty.
QCoro::Task<HeartbeatCheck> NearbyDevicesService::probeForHeartbeat(Device device) {
  QPointer self(this);
  HeartbeatCheck check{device, device.ip, std::nullopt};
  if (!discoverable()) co_return check;
  kNearbyLog.fine(u"Checking "_s + device.ip);
  auto client = m_probeClient;
  std::optional<Device> fresh;
  try {
    fresh = co_await client->fetchInfo(false, device.ip, device.port, device.fingerprint);
  } catch (...) {
    fresh.reset();
  }
  if (!self || !discoverable()) co_return check;
  check.fresh = std::move(fresh);
  co_return check;
}

void NearbyDevicesService::onHeartbeatResult(const HeartbeatCheck& check) {
  PresenceRecord& record = presenceOf(check.probed.fingerprint);
  if (check.fresh) {
    registerDevice(*check.fresh);
    return;
  }
  record.failedChecks += 1;
  const auto now = m_clock.now();
  const auto seen = lastSeen(check.probed, now);
  const bool stale = !seen || microsBetween(*seen, now) > secondsInMicros(kStaleS);
  // A peer seen recently survives its first failed check and goes at the second; another goes at
  // the first. A stale peer goes whatever its count.
  const int threshold = record.seenRecently(now) ? 2 : 1;
  if (record.failedChecks < threshold && !stale) return;
  log(u"[TCP] Removed "_s + check.probed.alias + u", "_s + check.ip + u" after "_s +
      QString::number(record.failedChecks) + u" failed heartbeat checks"_s);
  removeDevice(check.ip);
}

// Gives the later of the last registration and the last passive sighting, or null when neither is
// known. The presence record supplies the registration time only if the address has none.
// Registered at 100 s and heard at 130 s gives 130 s, provided the record still counts as seen
// recently.
std::optional<DiscoveryClock::TimePoint> NearbyDevicesService::lastSeen(const Device& device,
                                                                        DiscoveryClock::TimePoint now) const {
  std::optional<DiscoveryClock::TimePoint> registered = lastDiscoveredAt(device.ip);
  const PresenceRecord* record = presence(device.fingerprint);
  if (!registered && record) registered = record->lastDiscovered;
  std::optional<DiscoveryClock::TimePoint> passive;
  if (record && record->seenRecently(now)) passive = record->lastPassive();
  if (registered && passive) return std::max(*registered, *passive);
  return registered ? registered : passive;
}

// Unknown, stale and never checked peers are due at once. Others wait for an interval counted from
// their last check, and a check exactly that old makes them due.
bool NearbyDevicesService::isDue(const Device& device, DiscoveryClock::TimePoint now) const {
  const PresenceRecord* record = presence(device.fingerprint);
  if (!record) return true;
  const auto seen = lastSeen(device, now);
  if (!seen || microsBetween(*seen, now) > secondsInMicros(kStaleS)) return true;
  if (!record->lastCheck) return true;
  const qint64 interval = record->seenRecently(now) ? kDueRecentS : kDueOtherS;
  return microsBetween(*record->lastCheck, now) >= secondsInMicros(interval);
}

void NearbyDevicesService::dropStaleDevices() {
  const auto now = m_clock.now();
  prunePresence(now);
  if (state().devices.isEmpty()) return;
  const auto busy = busyFingerprints();
  QStringList staleIps;
  QSet<QString> staleFingerprints;
  for (const Device& d : state().devices) {
    if (busy.contains(d.fingerprint)) continue;
    const auto seen = lastSeen(d, now);
    // The comparison is strict: a peer aged exactly kStaleS stays, while one with no known time
    // goes.
    if (!seen || microsBetween(*seen, now) > secondsInMicros(kStaleS)) {
      staleIps << d.ip;
      staleFingerprints.insert(d.fingerprint);
    }
  }
  if (staleIps.isEmpty()) return;
  // The removals are made on a copy and published by one setState, after the side tables have been
  // cleaned.
  auto next = state().devices;
  for (const QString& ip : staleIps) {
    m_lastDiscoveredAt.remove(ip);
    next.remove(ip);
  }
  for (const QString& fingerprint : staleFingerprints) {
    m_presence.remove(fingerprint);
    m_pendingChecks.remove(fingerprint);
  }
  if (m_pendingChecks.isEmpty()) m_followUpTimer.stop();
  setState(state().withDevices(std::move(next)));
}

QSet<QString> NearbyDevicesService::busyFingerprints() const {
  QSet<QString> busy;
  if (m_container.exists(serverProvider)) {
    const auto& server = m_container.read(serverProvider).state();
    if (server && server->session && isActive(server->session->status)) busy.insert(server->session->sender.fingerprint);
  }
  if (m_container.exists(sendServiceProvider)) {
    for (const SendSessionState& session : m_container.read(sendServiceProvider).state()) {
      if (isActive(session.status)) busy.insert(session.target.fingerprint);
    }
  }
  return busy;
}

}  // namespace calvane
