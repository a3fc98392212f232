/*
 * Keeps the published device map in step with the private bookkeeping beside it: discovery times
 * go by IP, presence records and pending checks by fingerprint. Registering a device fills both
 * sides and settles its pending check, and removing it clears them again. A passive sighting
 * stamps a presence record even when no device is registered, and such records are pruned once
 * they fall silent. Both timers and a lost mDNS service lead to the same heartbeat trigger.
 */
#include "discovery/NearbyDevicesService.h"

#include <QPointer>

#include "common/Log.h"
#include "discovery/DiscoveryClient.h"
#include "common/DiscoveryLogNotifier.h"
#include "discovery/MulticastService.h"
#include "protocol/ServerNotifier.h"
#include "security/FavoritesNotifier.h"
#include "settings/SettingsNotifier.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

QString toString(PresenceSource source) {
  return source == PresenceSource::udp ? u"_PresenceSource.udp"_s : u"_PresenceSource.mdns"_s;
}

// With one channel absent the other's time is returned, so the result is empty only when neither
// UDP nor mDNS has seen the peer.
std::optional<DiscoveryClock::TimePoint> PresenceRecord::lastPassive() const {
  if (lastUdp && lastMdns) return std::max(*lastUdp, *lastMdns);
  return lastUdp ? lastUdp : lastMdns;
}

// A record that has only lastDiscovered or lastCheck set is not recent, since a successful probe
// is not a passive sighting.
bool PresenceRecord::seenRecently(DiscoveryClock::TimePoint now) const {
  const auto passive = lastPassive();
  return passive && microsBetween(*passive, now) <= secondsInMicros(NearbyDevicesService::kSeenRecentlyS);
}

NearbyDevicesService::NearbyDevicesService(state::Container& container)
    : m_container(container),
      m_probeClient(container.readShared(discoveryClientProvider)),
      m_multicast(container.readShared(multicastProvider)),
      m_clock(container.read(discoveryClockProvider)) {
  // Single-shot, so one start of the follow-up yields at most one extra heartbeat.
  m_followUpTimer.setSingleShot(true);
  QObject::connect(&m_followUpTimer, &QTimer::timeout, this, [this] { triggerHeartbeat(); });
  QObject::connect(&m_heartbeatTimer, &QTimer::timeout, this, [this] { triggerHeartbeat(); });
  startHeartbeatTimer();
}

NearbyDevicesService::~NearbyDevicesService() { dispose(); }

void NearbyDevicesService::log(const QString& line) const { m_container.read(discoveryLogProvider).addLog(line); }

QString NearbyDevicesService::endpointKey(const QString& ip, int port) { return ip + u":"_s + QString::number(port); }

bool NearbyDevicesService::serverRuns() const { return m_container.read(serverProvider).state().has_value(); }

// Creates a default record for an unknown fingerprint. The reference lasts only until m_presence
// next gains or loses an entry.
PresenceRecord& NearbyDevicesService::presenceOf(const QString& fingerprint) { return m_presence[fingerprint]; }

// Looks up without creating a record. The pointer goes into the hash, so use it before anything
// changes m_presence.
const PresenceRecord* NearbyDevicesService::presence(const QString& fingerprint) const {
  const auto it = m_presence.constFind(fingerprint);
  return it == m_presence.constEnd() ? nullptr : &it.value();
}

std::optional<DiscoveryClock::TimePoint> NearbyDevicesService::lastDiscoveredAt(const QString& ip) const {
  const auto it = m_lastDiscoveredAt.constFind(ip);
  if (it == m_lastDiscoveredAt.constEnd()) return std::nullopt;
  return it.value();
}

std::optional<Device> NearbyDevicesService::deviceAt(const QString& ip) const {
  const auto it = state().devices.constFind(ip);
  if (it == state().devices.constEnd()) return std::nullopt;
  return it.value();
}

// The follow-up timer exists for the pending checks, so it stops with the last of them; while
// others remain it keeps running.
void NearbyDevicesService::removePendingCheck(const QString& fingerprint) {
  m_pendingChecks.remove(fingerprint);
  if (m_pendingChecks.isEmpty()) m_followUpTimer.stop();
}

void NearbyDevicesService::registerDevice(const Device& device) {
  const auto now = m_clock.now();
  m_lastDiscoveredAt[device.ip] = now;
  PresenceRecord& record = presenceOf(device.fingerprint);
  record.lastDiscovered = now;
  record.lastCheck = now;
  record.failedChecks = 0;
  removePendingCheck(device.fingerprint);

  const auto& devices = state().devices;
  // A copy, because the log lines further down still read the old IP after setState has replaced
  // the state this loop walks.
  std::optional<Device> existing;
  for (const Device& d : devices) {
    if (d.fingerprint == device.fingerprint) {
      existing = d;
      break;
    }
  }
  // An unchanged device publishes nothing, but its times, failure count and pending check were
  // already refreshed above.
  if (existing && *existing == device) return;
  auto next = devices;
  if (existing && existing->ip != device.ip) {
    m_lastDiscoveredAt.remove(existing->ip);
    next.remove(existing->ip);
    next.insert(device.ip, device);
    setState(state().withDevices(std::move(next)));
    log(u"[TCP] Updated "_s + device.alias + u", "_s + existing->ip + u" => "_s + device.ip);
    return;
  }
  next.insert(device.ip, device);
  setState(state().withDevices(std::move(next)));
  log((existing ? u"[TCP] Updated "_s : u"[TCP] Discovered "_s) + device.alias + u", "_s + device.ip);
}

bool NearbyDevicesService::removeDevice(const QString& ip, const std::optional<QString>& fingerprint) {
  const auto device = deviceAt(ip);
  if (!device) return false;
  // An address can pass from one peer to another, so a late exit announcement from the former
  // holder must not remove the device now registered there.
  if (fingerprint && fingerprint->toLower() != device->fingerprint.toLower()) {
    log(u"[UDP] Ignored exit announcement from "_s + ip + u" with mismatched fingerprint"_s);
    return false;
  }
  m_lastDiscoveredAt.remove(ip);
  auto next = state().devices;
  next.remove(ip);
  setState(state().withDevices(std::move(next)));
  // The device is a copy taken before the removal, so its fingerprint is still at hand for the
  // maps that are keyed by it.
  removePendingCheck(device->fingerprint);
  m_presence.remove(device->fingerprint);
  return true;
}

// The map is keyed by IP, so this walks the devices and returns the first match in key order.
std::optional<Device> NearbyDevicesService::findByFingerprint(const std::optional<QString>& fingerprint) const {
  if (!fingerprint || fingerprint->isEmpty()) return std::nullopt;
  const QString wanted = fingerprint->toLower();
  for (const Device& d : state().devices)
    if (d.fingerprint.toLower() == wanted) return d;
  return std::nullopt;
}

std::optional<QString> NearbyDevicesService::ipOfFingerprint(const std::optional<QString>& fingerprint) const {
  const auto device = findByFingerprint(fingerprint);
  if (!device) return std::nullopt;
  return device->ip;
}

void NearbyDevicesService::clearAll() {
  m_lastDiscoveredAt.clear();
  m_presence.clear();
  m_pendingChecks.clear();
  m_followUpTimer.stop();
  // Replaces only the devices; runningIps, scanningNow and discoverable carry over.
  setState(state().withDevices({}));
}

void NearbyDevicesService::setScanningNow(bool scanning) {
  if (scanning != state().scanningNow) {
    Logger(QStringLiteral("NearbyDevices")).fine(scanning ? QStringLiteral("Scan started") : QStringLiteral("Scan finished"));
  }
  setState(state().withScanningNow(scanning));
}

void NearbyDevicesService::markPresence(const QString& fingerprint, PresenceSource source) {
  // Without this, all peers that sent no fingerprint would share one record under the empty key.
  if (fingerprint.isEmpty()) return;
  const auto now = m_clock.now();
  // Pruning erases from m_presence, so it has to come before the reference to the record is taken.
  maybePrunePresence(now);
  PresenceRecord& record = presenceOf(fingerprint);
  (source == PresenceSource::mdns ? record.lastMdns : record.lastUdp) = now;
}

void NearbyDevicesService::maybePrunePresence(DiscoveryClock::TimePoint now) {
  // The first call finds no earlier prune and goes through. After that, a call 29 s later returns
  // here and one 30 s later prunes.
  if (m_lastPrune && microsBetween(*m_lastPrune, now) < secondsInMicros(kPruneSpacingS)) return;
  m_lastPrune = now;
  prunePresence(now);
}

// A registered device keeps its record however long it has been silent. For the others, a last
// passive sighting 301 s ago, or none at all, drops the record, while one exactly 300 s ago keeps
// it.
void NearbyDevicesService::prunePresence(DiscoveryClock::TimePoint now) {
  QSet<QString> registered;
  for (const Device& d : state().devices) registered.insert(d.fingerprint);
  for (auto it = m_presence.begin(); it != m_presence.end();) {
    const auto passive = it.value().lastPassive();
    const bool silent = !passive || microsBetween(*passive, now) > secondsInMicros(kSeenRecentlyS);
    if (!registered.contains(it.key()) && silent) {
      // Erasing already yields the next iterator, so only the other branch advances.
      it = m_presence.erase(it);
    } else {
      ++it;
    }
  }
}

void NearbyDevicesService::onMdnsLost(const QString& fingerprint, const QString& ip, int port) {
  std::optional<Device> device = findByFingerprint(fingerprint);
  if (!device) {
    // The fingerprint may be empty or unknown here, so address and port together serve as the
    // fallback identity.
    for (const Device& d : state().devices) {
      if (d.ip == ip && d.port == port) {
        device = d;
        break;
      }
    }
  }
  // The registered spelling wins, because the hash lookups below are case-sensitive while
  // findByFingerprint is not.
  const QString key = device ? device->fingerprint : fingerprint;
  if (key.isEmpty()) return;
  // Only the mDNS time is forgotten. A recent UDP sighting still counts, and find avoids creating
  // a record for an unknown peer.
  if (auto it = m_presence.find(key); it != m_presence.end()) it.value().lastMdns.reset();
  if (!device) return;
  // Inserted before the trigger, so that a pass started by it can already find the pending check.
  m_pendingChecks.insert(device->fingerprint);
  triggerHeartbeat();
}

void NearbyDevicesService::announce(bool burst, bool force) {
  if (!discoverable()) return;
  m_multicast->announce(burst, false, force);
}

QCoro::Task<> NearbyDevicesService::announceExit() {
  // The local shared pointer keeps the multicast service alive while suspended, even if this
  // object is destroyed meanwhile; no member is used after the await.
  auto multicast = m_multicast;
  co_await multicast->announce(false, true, false);
}

// Also run by the destructor. A second call finds the timers stopped and no runners left, so it
// changes nothing.
void NearbyDevicesService::dispose() {
  m_heartbeatTimer.stop();
  m_followUpTimer.stop();
  for (auto& runner : m_subnetRunners) runner->cancel();
  m_subnetRunners.clear();
}

QCoro::Task<> NearbyDevicesService::updateFavoriteEndpoint(Device device) {
  UpdateFavoriteEndpointAction action(device.fingerprint, device.alias, device.ip, device.port);
  co_await m_container.read(favoritesProvider).dispatch(std::move(action));
}

QCoro::Task<bool> NearbyDevicesService::restartMulticast() {
  // This object may be destroyed during an await. The guard is checked after the listener start
  // and after the quick scan, before members are used again, and the result is then true because
  // multicast was on.
  QPointer self(this);
  auto multicast = m_multicast;
  multicast->invalidateInterfaceCache();
  const auto& settings = m_container.read(settingsProvider).state();
  if (discoverable() && settings.multicastScan) {
    co_await multicast->startListener();
    if (!self) co_return true;
    // Without a running server the listener still starts, but the scan and the forced announcement
    // are left out.
    if (serverRuns()) {
      co_await quickScan(false);
      if (!self) co_return true;
      multicast->announce(false, false, true);
    }
    co_return true;
  }
  co_await multicast->stopListener();
  co_return false;
}

}  // namespace calvane
