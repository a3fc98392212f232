/*
 * Publishes this device over DNS-SD and turns the services a browse reports into verified
 * endpoints. A found service is resolved, its addresses are ranked and probed in turn, and the
 * first usable one is stored under the service name and reported to the peers object; a lost
 * service undoes that entry. Starts and stops are coroutines that share "pending" slots, so
 * overlapping calls wait for the run in flight. After a wait the code checks a QPointer before
 * touching the service again, and the browse generation tells work of an ended browse from current
 * work.
 */
#include "discovery/MdnsService.h"

#include <QCoroFuture>
#include <QPromise>

#include <algorithm>
#include <exception>

#include "common/Log.h"
#include "common/DiscoveryLogNotifier.h"
#include "discovery/Ipv4Address.h"
#include "discovery/NearbyDevicesService.h"
#include "discovery/NetworkState.h"
#include "security/SecurityContextNotifier.h"
#include "settings/SettingsNotifier.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

namespace {

const Logger kMdnsLog(u"Mdns"_s);

// The registry and the network state, read without watching.
class RegistryMdnsPeers : public MdnsPeers {
 public:
  explicit RegistryMdnsPeers(state::Container& container) : m_container(container) {}

  QStringList localIps() override { return m_container.read(networkStateProvider).state().localIps; }
  std::optional<Device> findByFingerprint(const QString& fingerprint) override {
    return m_container.read(nearbyDevicesProvider).findByFingerprint(fingerprint);
  }
  void markMdnsPresence(const QString& fingerprint) override {
    m_container.read(nearbyDevicesProvider).markMdnsPresence(fingerprint);
  }
  void onMdnsLost(const QString& fingerprint, const QString& ip, int port) override {
    m_container.read(nearbyDevicesProvider).onMdnsLost(fingerprint, ip, port);
  }
  QCoro::Task<std::optional<Device>> probeEndpoint(QString ip, int port, std::optional<QString> fingerprint) override {
    // The shared pointer lives in the coroutine frame, so the registry stays alive until the probe
    // has ended.
    const auto registry = m_container.readShared(nearbyDevicesProvider);
    co_return co_await registry->probeEndpoint(std::move(ip), port, std::move(fingerprint));
  }

 private:
  state::Container& m_container;
};

QFuture<void> startedFuture(QPromise<void>& promise) {
  // Started before its future is handed out, so that waiters see running work until finish() is
  // called.
  promise.start();
  return promise.future();
}

}  // namespace

std::shared_ptr<MdnsPeers> createRegistryMdnsPeers(state::Container& container) {
  return std::make_shared<RegistryMdnsPeers>(container);
}

QString MdnsService::serviceType() { return u"_tolmek-calvane._tcp"_s; }

MdnsService::MdnsService(state::Container& container)
    : m_container(container),
      m_backend(container.readShared(dnsSdBackendProvider)),
      m_peers(container.readShared(mdnsPeersProvider)) {}

MdnsService::~MdnsService() {
  // The listeners capture this object. The QPointer in them is cleared only in QObject's
  // destructor, after the members are gone, so it would not stop an event raised while the backend
  // objects are being destroyed; detaching them first does.
  if (m_broadcast) m_broadcast->setListener({});
  if (m_discovery) m_discovery->setListener({});
}

QString MdnsService::serviceName(const QString& deviceName) {
  // Trimming serves the blank test only; a name with outer spaces is returned with them.
  return deviceName.trimmed().isEmpty() ? u"Calvane"_s : deviceName;
}

QString MdnsService::joinIpv4List(const QStringList& localIps) {
  QString text;
  for (const QString& ip : localIps) {
    if (!isIpv4Literal(ip)) continue;
    // The 1 is the comma. Addresses of 15 characters take 16n - 1 in total: fifteen of them make
    // 239, and the sixteenth would make 255, over the limit of 251, so the list ends there. A
    // shorter address further on is not tried.
    const qsizetype length = text.isEmpty() ? ip.size() : text.size() + 1 + ip.size();
    if (length > kMaxIpv4ListLength) break;
    if (!text.isEmpty()) text += u',';
    text += ip;
  }
  return text;
}

QList<QPair<QString, QString>> MdnsService::txtRecord(const QString& fingerprint, const QStringList& localIps) {
  QList<QPair<QString, QString>> txt{{u"v"_s, u"S10"_s}, {u"fp"_s, fingerprint}};
  if (const QString ip4 = joinIpv4List(localIps); !ip4.isEmpty()) txt.append({u"ip4"_s, ip4});
  return txt;
}

int MdnsService::rankAddress(const QString& candidate, const QStringList& localIps,
                             const std::optional<QString>& knownIp) {
  if (knownIp && candidate == *knownIp) return 1000;
  for (int prefix : {24, 16}) {
    for (int j = 0; j < localIps.size(); ++j) {
      if (sameIpv4Network(candidate, localIps[j], prefix)) return (prefix == 24 ? 900 : 700) - j;
    }
  }
  if (isLinkLocalIpv4(candidate)) return 100;
  if (isPrivateIpv4(candidate)) return 300;
  return 0;
}

QStringList MdnsService::candidateAddresses(const DnsSdService& service, const QString& fingerprint) {
  const QStringList localIps = m_peers->localIps();
  QStringList collected;
  for (const QString& part : service.txt.value(u"ip4"_s).split(u',')) {
    // A claim in the record is probed only where a peer of ours can be.
    const QString ip = part.trimmed();
    // A record without "ip4" splits into one empty text, which is dropped here as no IPv4 literal.
    if (!isIpv4Literal(ip) || collected.contains(ip)) continue;
    if (isProbeableClaimedAddress(ip, localIps)) collected.append(ip);
  }
  // Resolved addresses only have to be IPv4 and new; the claim test applies to the TXT list alone.
  for (const QString& ip : service.hostAddresses) {
    if (isIpv4Literal(ip) && !collected.contains(ip)) collected.append(ip);
  }
  if (collected.isEmpty()) return {};

  std::optional<QString> knownIp;
  if (const auto known = m_peers->findByFingerprint(fingerprint)) knownIp = known->ip;
  QList<QPair<int, QString>> scored;
  for (const QString& ip : collected) scored.append({rankAddress(ip, localIps, knownIp), ip});
  // The stable sort keeps the order of collection among equal scores, so a claimed address stays
  // ahead of a resolved one when both are, say, merely private (300).
  std::stable_sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  QStringList ordered;
  for (const auto& [score, ip] : scored) ordered.append(ip);
  return ordered;
}

void MdnsService::addLog(const QString& text) { m_container.read(discoveryLogProvider).addLog(text); }

// Ends the exception path of a flow that nobody may be waiting for. Both parameters are taken by
// value because they must outlive the wait in the coroutine frame, and nothing of the service is
// used after it, so the service may be destroyed meanwhile.
QCoro::Task<> MdnsService::guard(QCoro::Task<> task, QString what) {
  try {
    co_await std::move(task);
  } catch (...) {
    kMdnsLog.warning(u"Unexpected mDNS "_s + what + u" failure"_s, exceptionText(std::current_exception()));
  }
}

// --- advertising ---

QCoro::Task<> MdnsService::startAdvertising(int port) {
  // m_broadcast is set only once a start has succeeded. A call after that does nothing, even with
  // another port; a call during the start falls through to runStartup and waits there.
  if (m_broadcast) co_return;
  const std::function<QCoro::Task<>()> step = [this, port] { return advertiseStep(port); };
  co_await runStartup(m_advertiseStartup, step, u"advertise startup"_s);
}

// A start-up in flight is waited for; otherwise the step runs guarded, remembered in `slot` until it
// ends (forgotten only if the slot still holds this run).
QCoro::Task<> MdnsService::runStartup(std::optional<Pending>& slot, std::function<QCoro::Task<>()> step, QString what) {
  if (slot) {
    // The future is copied because the slot may be emptied during the wait. This caller's own step
    // is not run, and it is not told whether the other run succeeded.
    const QFuture<void> running = slot->done;
    co_await running;
    co_return;
  }
  QPointer self = this;
  QPromise<void> done;
  const int id = ++m_nextPendingId;
  // Filled before step() is called: a QCoro task runs at once up to its first suspension, and a
  // start requested in that time must already find the slot taken.
  slot = Pending{id, startedFuture(done)};
  auto run = step();
  co_await guard(std::move(run), what);
  // The promise belongs to this frame, so waiters are released even if the service is gone. The
  // slot is a reference to a member and may be touched only after the check of self.
  done.finish();
  if (!self) co_return;
  // The stop functions empty the slot too, and a newer start may have filled it again; the id
  // keeps this run from removing that entry.
  if (slot && slot->id == id) slot.reset();
}

QCoro::Task<> MdnsService::advertiseStep(int port) {
  QPointer self = this;
  // Name, fingerprint and addresses are read once per start. Nothing here updates a running
  // advertisement, so a change needs a stop and a new start to be published.
  const QString name = serviceName(m_container.read(settingsProvider).state().deviceName);
  const QString fingerprint = m_container.read(securityContextProvider).state().certificateHash;
  const DnsSdServiceInfo info{name, serviceType(), port, txtRecord(fingerprint, m_peers->localIps())};
  std::unique_ptr<DnsSdAdvertisement> advertisement;
  QString error;
  try {
    advertisement = m_backend->prepareAdvertisement(info);
    // The listener is attached before start() so that events raised during the start are not
    // missed.
    advertisement->setListener([this, self](const DnsSdAdvertiseEvent& event) {
      if (self) onBroadcastEvent(event);
    });
    co_await advertisement->start();
    // If the service is gone, the advertisement is still owned by this frame and is destroyed with
    // it.
    if (!self) co_return;
    m_broadcast = std::move(advertisement);
    m_broadcastName = name;
    addLog(u"[mDNS] Advertising \""_s + name + u"\" on "_s + serviceType() + u" port "_s + QString::number(port));
    co_return;
  } catch (...) {
    error = exceptionText(std::current_exception());
  }
  if (!self) co_return;
  kMdnsLog.warning(u"Failed to advertise mDNS service"_s, error);
  addLog(u"[mDNS] Advertise failed: "_s + error);
  // Null when prepareAdvertisement itself threw.
  if (advertisement) advertisement->setListener({});
}

void MdnsService::onBroadcastEvent(const DnsSdAdvertiseEvent& event) {
  switch (event.kind) {
    case DnsSdAdvertiseEventKind::nameCollision:
      addLog(u"[mDNS] Advertise name already exists: "_s + event.name);
      break;
    case DnsSdAdvertiseEventKind::registered:
      // The platform renamed the service after a collision; later log lines use the new name.
      if (m_broadcast && event.name != m_broadcastName) {
        m_broadcastName = event.name;
        addLog(u"[mDNS] Advertising as \""_s + event.name + u"\""_s);
      }
      break;
  }
}

QCoro::Task<> MdnsService::stopAdvertising() {
  QPointer self = this;
  // A start in flight has to end first. It sets m_broadcast as its last step, so stopping earlier
  // would find nothing to stop and the advertisement would appear afterwards.
  if (m_advertiseStartup) {
    const QFuture<void> running = m_advertiseStartup->done;
    co_await running;
    if (!self) co_return;
  }
  // Moved out before the wait, so isAdvertising() is false at once and a new start is not turned
  // away by the old advertisement, which this frame keeps alive until stop() returns.
  std::unique_ptr<DnsSdAdvertisement> advertisement = std::move(m_broadcast);
  const QString name = std::exchange(m_broadcastName, QString());
  m_advertiseStartup.reset();
  if (!advertisement) co_return;
  advertisement->setListener({});
  try {
    co_await advertisement->stop();
  } catch (...) {
  }
  if (!self) co_return;
  addLog(u"[mDNS] Stopped advertising \""_s + name + u"\""_s);
}

// --- browsing ---

QCoro::Task<> MdnsService::startBrowsing() {
  if (m_discovery) co_return;
  const std::function<QCoro::Task<>()> step = [this] { return browseStep(); };
  co_await runStartup(m_browseStartup, step, u"browse startup"_s);
}

QCoro::Task<> MdnsService::browseStep() {
  QPointer self = this;
  const QString ownFingerprint = m_container.read(securityContextProvider).state().certificateHash;
  // Each browse gets its own number, which its listener passes along with the events. stopBrowsing
  // raises the counter as well, so whatever still carries an old number gives up at its next
  // comparison.
  const int generation = ++m_generation;
  std::unique_ptr<DnsSdBrowse> browse;
  QString error;
  try {
    browse = m_backend->prepareBrowse(serviceType());
    // The raw pointer stays valid when the unique_ptr is moved into m_discovery, because the
    // browse object itself does not move.
    DnsSdBrowse* events = browse.get();
    browse->setListener([this, self, events, ownFingerprint, generation](const DnsSdBrowseEvent& event) {
      if (self) onDiscoveryEvent(event, events, ownFingerprint, generation);
    });
    co_await browse->start();
    if (!self) co_return;
    m_discovery = std::move(browse);
    addLog(u"[mDNS] Browsing "_s + serviceType());
    co_return;
  } catch (...) {
    error = exceptionText(std::current_exception());
  }
  if (!self) co_return;
  kMdnsLog.warning(u"Failed to start mDNS browse"_s, error);
  addLog(u"[mDNS] Browse failed: "_s + error);
  if (browse) browse->setListener({});
}

QCoro::Task<> MdnsService::stopBrowsing() {
  QPointer self = this;
  // As with advertising, a browse still starting would otherwise be stored after this stop.
  if (m_browseStartup) {
    const QFuture<void> running = m_browseStartup->done;
    co_await running;
    if (!self) co_return;
  }
  std::unique_ptr<DnsSdBrowse> browse = std::move(m_discovery);
  m_browseStartup.reset();
  // Verifications in flight see the new number after their current probe and quit. Clearing the
  // tables does not strand anyone: waiters hold their own copy of the future. The peers are not
  // told of a loss for the endpoints dropped here.
  ++m_generation;
  m_endpoints.clear();
  m_verifications.clear();
  if (!browse) co_return;
  browse->setListener({});
  try {
    co_await browse->stop();
  } catch (...) {
  }
  if (!self) co_return;
  addLog(u"[mDNS] Stopped browsing "_s + serviceType());
}

// Found services are resolved through the browse that reported them, which is alive while it calls its
// listener; the resolution never touches the browse after it was asked for.
void MdnsService::onDiscoveryEvent(const DnsSdBrowseEvent& event, DnsSdBrowse* browse, const QString& ownFingerprint,
                                   int generation) {
  switch (event.kind) {
    case DnsSdBrowseEventKind::found: {
      // The listener does not wait for the task. A QCoro task runs eagerly and goes on after its
      // Task object is destroyed, and guard catches what it throws.
      auto resolve = guard(resolveService(browse, event.service), u"resolve "_s + event.service.name);
      Q_UNUSED(resolve);
      break;
    }
    case DnsSdBrowseEventKind::resolved: {
      auto verify = guard(onServiceResolved(event.service, ownFingerprint, generation), u"verify "_s + event.service.name);
      Q_UNUSED(verify);
      break;
    }
    case DnsSdBrowseEventKind::lost:
      onServiceLost(event.service, generation);
      break;
    case DnsSdBrowseEventKind::resolveFailed:
      addLog(u"[mDNS] Resolve failed for "_s + event.service.name);
      break;
  }
}

QCoro::Task<> MdnsService::resolveService(DnsSdBrowse* browse, DnsSdService service) {
  // A service reported with addresses needs no lookup. Otherwise success yields nothing here; the
  // details are handled when a resolved event comes in.
  if (!service.hostAddresses.isEmpty()) co_return;
  QPointer self = this;
  QString error;
  try {
    co_await browse->resolve(service);
    co_return;
  } catch (...) {
    error = exceptionText(std::current_exception());
  }
  if (!self) co_return;
  kMdnsLog.warning(u"Failed to resolve mDNS service "_s + service.name, error);
  addLog(u"[mDNS] Resolve failed for "_s + service.name + u": "_s + error);
}

QCoro::Task<> MdnsService::onServiceResolved(DnsSdService service, QString ownFingerprint, int generation) {
  if (generation != m_generation) co_return;
  // Without this flag a record lacking "fp" would equal an own certificate hash that is still
  // empty, and would be dropped as our own.
  const bool hasFingerprint = service.txt.contains(u"fp"_s);
  const QString fingerprint = service.txt.value(u"fp"_s);
  if (hasFingerprint && fingerprint == ownFingerprint) co_return;
  const QString version = service.txt.value(u"v"_s);
  // A missing version is let through; "S10" passes, "2.1" is dropped.
  if (!version.isEmpty() && !version.startsWith(u'S')) co_return;

  // Lower case makes two spellings of one fingerprint share a run. Without a fingerprint the
  // service name has to identify the peer. A second event for a key waits for the run in progress
  // and then ends without probing its own addresses.
  const QString key = fingerprint.isEmpty() ? service.name : fingerprint.toLower();
  if (const auto running = m_verifications.find(key); running != m_verifications.end()) {
    const QFuture<void> other = running->done;
    co_await other;
    co_return;
  }
  QPointer self = this;
  QPromise<void> done;
  const int id = ++m_nextPendingId;
  m_verifications.insert(key, Pending{id, startedFuture(done)});
  // The exception is held back until the waiters are released and the table entry is removed, then
  // passed on to guard, which logs it.
  std::exception_ptr failure;
  try {
    co_await verifyEndpoints(service, fingerprint, generation);
  } catch (...) {
    failure = std::current_exception();
  }
  done.finish();
  if (!self) co_return;
  // stopBrowsing may have cleared the table and a later browse may have entered the same key, so
  // only the entry with this run's id is removed.
  if (const auto it = m_verifications.find(key); it != m_verifications.end() && it->id == id) {
    m_verifications.erase(it);
  }
  if (failure) std::rethrow_exception(failure);
}

QCoro::Task<> MdnsService::verifyEndpoints(DnsSdService service, QString fingerprint, int generation) {
  QPointer self = this;
  if (generation != m_generation) co_return;
  const QStringList candidates = candidateAddresses(service, fingerprint);
  if (candidates.isEmpty()) co_return;
  // A registered device spares the probe only if it has the advertised port and an address among
  // the candidates. The lambda's references point into this coroutine's frame and so remain valid
  // across the waits.
  const auto usableKnown = [&](const std::optional<Device>& known) {
    return known && known->port == service.port && candidates.contains(known->ip);
  };
  if (const auto known = m_peers->findByFingerprint(fingerprint); usableKnown(known)) {
    acceptEndpoint(service, *known, fingerprint, true);
    co_return;
  }
  const std::optional<QString> expected = fingerprint.isEmpty() ? std::nullopt : std::optional(fingerprint);
  // Keeps the peers object alive during a probe even if the service is destroyed.
  const auto peers = m_peers;
  // Candidates are tried one after another in rank order, and the first that answers ends the
  // search.
  for (const QString& candidate : candidates) {
    if (generation != m_generation) co_return;
    const std::optional<Device> device = co_await peers->probeEndpoint(candidate, service.port, expected);
    // self comes first, since reading m_generation needs a living service.
    if (!self || generation != m_generation) co_return;
    if (device) {
      acceptEndpoint(service, *device, fingerprint, false);
      co_return;
    }
    if (!fingerprint.isEmpty()) {
      // The registry may have learned the device during the probe, for instance through a UDP
      // announcement; the remaining candidates then need no probe.
      if (const auto known = m_peers->findByFingerprint(fingerprint); usableKnown(known)) {
        acceptEndpoint(service, *known, fingerprint, true);
        co_return;
      }
    }
  }
  addLog(u"[mDNS] Could not verify any endpoint for "_s + service.name + u" in "_s + candidates.join(u','));
}

void MdnsService::acceptEndpoint(const DnsSdService& service, const Device& device, const QString& fingerprint,
                                 bool known) {
  // Can differ only after a probe, because a known device was accepted for its equal port. The
  // device's own port is the one stored.
  if (service.port != device.port) {
    addLog(u"[mDNS] "_s + service.name + u" advertised port "_s + QString::number(service.port) +
           u", but reported "_s + QString::number(device.port));
  }
  const QString endpointFingerprint = fingerprint.isEmpty() ? device.fingerprint : fingerprint;
  // Keyed by service name because onServiceLost looks entries up by it. A repeated sighting
  // replaces the earlier endpoint.
  m_endpoints.insert(service.name, MdnsEndpoint{device.ip, device.port, endpointFingerprint});
  addLog((known ? u"[mDNS] Using known endpoint "_s : u"[mDNS] Verified "_s) + service.name + u" at "_s + device.ip +
         u":"_s + QString::number(device.port));
  m_peers->markMdnsPresence(endpointFingerprint);
}

void MdnsService::onServiceLost(const DnsSdService& service, int generation) {
  if (generation != m_generation) return;
  const auto it = m_endpoints.find(service.name);
  if (it == m_endpoints.end()) return;
  // Copied because erase() invalidates the iterator while the values are still needed for the log
  // and the peers.
  const MdnsEndpoint endpoint = it.value();
  m_endpoints.erase(it);
  addLog(u"[mDNS] Lost "_s + service.name + u" at "_s + endpoint.ip);
  m_peers->onMdnsLost(endpoint.fingerprint, endpoint.ip, endpoint.port);
}

// --- the platform without DNS-SD ---

namespace {

class UnavailableAdvertisement : public DnsSdAdvertisement {
 public:
  void setListener(Listener) override {}
  QCoro::Task<> start() override {
    throw DnsSdError("DNS-SD is not available on this platform");
    // Never reached, but it makes the function a coroutine, so the exception is delivered to
    // whoever awaits the task instead of being thrown from the call itself.
    co_return;
  }
  QCoro::Task<> stop() override { co_return; }
};

class UnavailableBrowse : public DnsSdBrowse {
 public:
  void setListener(Listener) override {}
  QCoro::Task<> start() override {
    throw DnsSdError("DNS-SD is not available on this platform");
    co_return;
  }
  QCoro::Task<> stop() override { co_return; }
  QCoro::Task<> resolve(DnsSdService) override {
    throw DnsSdError("DNS-SD is not available on this platform");
    co_return;
  }
};

}  // namespace

// Preparing succeeds and start() fails, so a platform without DNS-SD goes through the same logged
// failure path as any other failed start.
std::unique_ptr<DnsSdAdvertisement> UnavailableDnsSdBackend::prepareAdvertisement(DnsSdServiceInfo) {
  return std::make_unique<UnavailableAdvertisement>();
}

std::unique_ptr<DnsSdBrowse> UnavailableDnsSdBackend::prepareBrowse(QString) {
  return std::make_unique<UnavailableBrowse>();
}

}  // namespace calvane
