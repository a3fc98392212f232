#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

#include "model/Device.h"
#include "discovery/DnsSdBackend.h"
#include "state/Container.h"

namespace calvane {

// The verified address of one DNS-SD service.
struct MdnsEndpoint {
  QString ip;
  int port = 0;
  QString fingerprint;

  bool operator==(const MdnsEndpoint&) const = default;
};

// What the DNS-SD side uses of the registry and of the network state. The default reads
// nearbyDevicesProvider and networkStateProvider; tests put in a fake.
class MdnsPeers {
 public:
  virtual ~MdnsPeers() = default;
  // NetworkState.localIps, read without watching.
  virtual QStringList localIps() = 0;
  // NearbyDevicesService::findByFingerprint (case-insensitive; none for an empty fingerprint).
  virtual std::optional<Device> findByFingerprint(const QString& fingerprint) = 0;
  virtual void markMdnsPresence(const QString& fingerprint) = 0;
  virtual void onMdnsLost(const QString& fingerprint, const QString& ip, int port) = 0;
  // NearbyDevicesService::probeEndpoint: the hello probe, expecting `fingerprint` when given.
  virtual QCoro::Task<std::optional<Device>> probeEndpoint(QString ip, int port,
                                                           std::optional<QString> fingerprint) = 0;
};

std::shared_ptr<MdnsPeers> createRegistryMdnsPeers(state::Container& container);

inline const state::Provider<MdnsPeers> mdnsPeersProvider{
    "mdnsPeersProvider", [](state::Container& c) { return createRegistryMdnsPeers(c); }};

// Makes this installation visible as the DNS-SD service "_tolmek-calvane._tcp" and watches for the
// services of other installations. A service's word is not trusted: its addresses are ranked and
// probed over HTTPS, and only a peer that answers (with the advertised fingerprint) is handed to the
// registry as a sighting. Everything is written to the discovery log; unexpected failures go to "Mdns".
class MdnsService : public QObject {
  // A QObject only so that flows can hold a QPointer across their waits.
 public:
  static QString serviceType();  // "_tolmek-calvane._tcp"
  static constexpr int kMaxIpv4ListLength = 251;

  // Reads the backend and the peers seam once; the settings, network state and security context are
  // read at each start.
  explicit MdnsService(state::Container& container);
  ~MdnsService() override;

  // Each completes when the step is done; failures are logged, never thrown.
  QCoro::Task<> startAdvertising(int port);
  QCoro::Task<> stopAdvertising();
  QCoro::Task<> startBrowsing();
  QCoro::Task<> stopBrowsing();

  bool isAdvertising() const { return m_broadcast != nullptr; }
  bool isBrowsing() const { return m_discovery != nullptr; }
  // The name the running advertisement publishes under (Avahi may have renamed it after a collision).
  QString advertisedName() const { return m_broadcastName; }
  const QHash<QString, MdnsEndpoint>& endpoints() const { return m_endpoints; }
  int browseGeneration() const { return m_generation; }

  // The device name as stored, or "Calvane" when it is blank.
  static QString serviceName(const QString& deviceName);
  // The local IPv4 addresses joined by ",", stopping before an address that would make the text
  // longer than 251 characters; non-IPv4 texts are skipped. Empty means: no "ip4" key.
  static QString joinIpv4List(const QStringList& localIps);
  // The TXT record in its order: "v", "fp", and "ip4" when there are addresses.
  static QList<QPair<QString, QString>> txtRecord(const QString& fingerprint, const QStringList& localIps);
  // Higher is better: the known IP 1000, same /24 as local IP j 900-j, same /16 700-j, private 300,
  // link-local 100, else 0.
  static int rankAddress(const QString& candidate, const QStringList& localIps,
                         const std::optional<QString>& knownIp);
  // The service's IPv4 candidates (TXT "ip4" first, then resolved addresses), best first. Addresses
  // a peer merely claims in its TXT record are kept only when they are private, link-local or inside
  // one of our own /24 networks, so a record cannot point the probes anywhere on the internet.
  QStringList candidateAddresses(const DnsSdService& service, const QString& fingerprint);

 private:
  struct Pending;
  QCoro::Task<> runStartup(std::optional<Pending>& slot, std::function<QCoro::Task<>()> step, QString what);
  QCoro::Task<> advertiseStep(int port);
  QCoro::Task<> browseStep();
  QCoro::Task<> guard(QCoro::Task<> task, QString what);
  void onBroadcastEvent(const DnsSdAdvertiseEvent& event);
  void onDiscoveryEvent(const DnsSdBrowseEvent& event, DnsSdBrowse* browse, const QString& ownFingerprint,
                        int generation);
  QCoro::Task<> resolveService(DnsSdBrowse* browse, DnsSdService service);
  QCoro::Task<> onServiceResolved(DnsSdService service, QString ownFingerprint, int generation);
  QCoro::Task<> verifyEndpoints(DnsSdService service, QString fingerprint, int generation);
  void acceptEndpoint(const DnsSdService& service, const Device& device, const QString& fingerprint,
                      bool known);
  void onServiceLost(const DnsSdService& service, int generation);
  void addLog(const QString& text);

  state::Container& m_container;
  std::shared_ptr<DnsSdBackend> m_backend;
  std::shared_ptr<MdnsPeers> m_peers;

  // Work in flight that later callers wait for; the id tells whether an entry is still the one a
  // finishing task put there.
  struct Pending {
    int id = 0;
    QFuture<void> done;
  };

  std::unique_ptr<DnsSdAdvertisement> m_broadcast;
  QString m_broadcastName;
  std::optional<Pending> m_advertiseStartup;

  std::unique_ptr<DnsSdBrowse> m_discovery;
  std::optional<Pending> m_browseStartup;
  int m_generation = 0;

  QHash<QString, MdnsEndpoint> m_endpoints;
  QHash<QString, Pending> m_verifications;
  int m_nextPendingId = 0;
};

inline const state::Provider<MdnsService> mdnsProvider{
    "mdnsProvider", [](state::Container& c) { return std::make_shared<MdnsService>(c); }};

}  // namespace calvane
