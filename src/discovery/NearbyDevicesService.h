#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

#include "discovery/BoundedTaskRunner.h"
#include "model/Device.h"
#include "discovery/DiscoveryClock.h"
#include "discovery/NearbyDevicesState.h"
#include "discovery/SharedRun.h"
#include "model/FavoriteDevice.h"
#include "state/Container.h"
#include "state/Notifier.h"

namespace calvane {

class DiscoveryClient;
class MulticastService;

// The passive channels through which a peer can be seen without a probe.
enum class PresenceSource { udp, mdns };
QString toString(PresenceSource source);  // "_PresenceSource.udp"

// What the registry knows about one fingerprint's sightings. Owned and changed in place by the
// registry; never published.
struct PresenceRecord {
  std::optional<DiscoveryClock::TimePoint> lastDiscovered;
  std::optional<DiscoveryClock::TimePoint> lastUdp;
  std::optional<DiscoveryClock::TimePoint> lastMdns;
  std::optional<DiscoveryClock::TimePoint> lastCheck;
  int failedChecks = 0;

  // The later of the two passive sightings.
  std::optional<DiscoveryClock::TimePoint> lastPassive() const;
  // Passively seen within 300 s (300 s exactly still counts).
  bool seenRecently(DiscoveryClock::TimePoint now) const;
};

// One heartbeat check: the device as registered, the IP probed, and what the probe brought back.
struct HeartbeatCheck {
  Device probed;
  QString ip;
  std::optional<Device> fresh;
};

// The registry of nearby peers, keyed by IP with the fingerprint as identity (one fingerprint at one
// IP at a time). Devices enter only through an HTTPS probe or an incoming hello; UDP and DNS-SD
// sightings record presence and trigger probes. The same service runs the heartbeat, the probes and
// the scans' probing.
class NearbyDevicesService : public state::Notifier<NearbyDevicesState> {
 public:
  static constexpr int kPassSize = 8;             // heartbeat probes per pass, and their concurrency
  static constexpr int kScanConcurrency = 85;
  static constexpr int kHeartbeatMs = 15000;
  static constexpr int kFollowUpMs = 2000;
  static constexpr qint64 kSeenRecentlyS = 300;
  static constexpr qint64 kStaleS = 600;
  static constexpr qint64 kDueRecentS = 180;
  static constexpr qint64 kDueOtherS = 30;
  static constexpr qint64 kPruneSpacingS = 30;
  static constexpr qint64 kProbeCacheS = 5;
  static constexpr qint64 kQuickScanSpacingS = 20;

  // Reads discoveryClientProvider, multicastProvider and discoveryClockProvider, and starts the
  // heartbeat timer.
  explicit NearbyDevicesService(state::Container& container);
  ~NearbyDevicesService() override;

  // ---- registry ----
  void registerDevice(const Device& device);
  // With a fingerprint (an exit announcement) only a device with that fingerprint goes.
  bool removeDevice(const QString& ip, const std::optional<QString>& fingerprint = std::nullopt);
  // Case-insensitive; none for an absent or empty fingerprint.
  std::optional<Device> findByFingerprint(const std::optional<QString>& fingerprint) const;
  std::optional<QString> ipOfFingerprint(const std::optional<QString>& fingerprint) const;
  void clearAll();
  void setScanningNow(bool scanning);
  void markPresence(const QString& fingerprint, PresenceSource source);
  void markUdpPresence(const QString& fingerprint) { markPresence(fingerprint, PresenceSource::udp); }
  void markMdnsPresence(const QString& fingerprint) { markPresence(fingerprint, PresenceSource::mdns); }
  // DNS-SD lost the service: forget its mDNS sighting and check the peer promptly.
  void onMdnsLost(const QString& fingerprint, const QString& ip, int port);
  // A presence announcement when discoverable (not waited for).
  void announce(bool burst = true, bool force = false);
  // The exit announcement, once, without the checks of the ordinary ones; completes also on failure.
  QCoro::Task<> announceExit();
  bool discoverable() const { return state().discoverable; }
  void dispose();

  // ---- heartbeat ----
  void startHeartbeatTimer();
  void triggerHeartbeat();
  void scheduleFollowUp();
  bool hasPendingChecks() const;
  QCoro::Task<> runHeartbeatPass();
  void dropStaleDevices();
  QSet<QString> busyFingerprints() const;
  std::optional<DiscoveryClock::TimePoint> lastSeen(const Device& device, DiscoveryClock::TimePoint now) const;
  bool isDue(const Device& device, DiscoveryClock::TimePoint now) const;
  std::shared_ptr<BoundedTaskRunner<HeartbeatCheck>> checkDevicesConcurrently(const QList<Device>& devices);
  QCoro::Task<HeartbeatCheck> probeForHeartbeat(Device device);
  void onHeartbeatResult(const HeartbeatCheck& check);

  // ---- probes ----
  // The de-duplicated hello probe of a passive sighting.
  QCoro::Task<std::optional<Device>> probeEndpoint(QString ip, int port, std::optional<QString> expectedFingerprint);
  QCoro::Task<std::optional<Device>> sendHello(QString ip, int port, std::optional<QString> expectedFingerprint);
  // The info probe of scans and re-checks; updates a favourite's address, does not register.
  QCoro::Task<std::optional<Device>> requestInfo(QString ip, int port,
                                                 std::optional<QString> expectedFingerprint = std::nullopt);
  // A caller of our info route asked to be probed back.
  QCoro::Task<> probeBack(QString ip, int port, std::optional<QString> fingerprint);
  // Still answering? A device that does not is removed.
  QCoro::Task<bool> recheckDevice(Device device);
  std::optional<Device> checkCachedFingerprint(const std::optional<Device>& device,
                                               const std::optional<QString>& expectedFingerprint);

  // ---- scans ----
  QCoro::Task<> quickScan(bool force = false);
  QCoro::Task<> rescanKnownDevices();
  QCoro::Task<> probeFavorites(QList<FavoriteDevice> favorites);
  QCoro::Task<bool> scanIpRange(QStringList excluded, int port, QString range);
  QCoro::Task<> scanSubnet(QStringList excluded, QString localIp, int port, std::optional<int> concurrency = std::nullopt);
  std::shared_ptr<BoundedTaskRunner<std::optional<Device>>> probeSubnet(const QString& localIp, int port,
                                                                        const QStringList& excluded,
                                                                        std::optional<int> concurrency);

  // ---- restart ----
  // Rebuilds or stops the multicast listener; true when multicast is on.
  QCoro::Task<bool> restartMulticast();

  // ---- what tests and diagnostics look at ----
  const PresenceRecord* presence(const QString& fingerprint) const;
  const QSet<QString>& pendingChecks() const { return m_pendingChecks; }
  void addPendingCheck(const QString& fingerprint) { m_pendingChecks.insert(fingerprint); }
  std::optional<DiscoveryClock::TimePoint> lastDiscoveredAt(const QString& ip) const;
  bool heartbeatRunning() const { return m_heartbeatRun.isValid(); }
  bool quickScanRunning() const { return m_quickScanRun.isValid(); }
  bool followUpPending() const { return m_followUpTimer.isActive(); }
  bool heartbeatTimerActive() const { return m_heartbeatTimer.isActive(); }

 private:
  PresenceRecord& presenceOf(const QString& fingerprint);
  void maybePrunePresence(DiscoveryClock::TimePoint now);
  void prunePresence(DiscoveryClock::TimePoint now);
  void removePendingCheck(const QString& fingerprint);
  std::optional<Device> deviceAt(const QString& ip) const;
  bool serverRuns() const;
  QCoro::Task<> updateFavoriteEndpoint(Device device);
  QCoro::Task<> runQuickScan();
  void log(const QString& line) const;
  static QString endpointKey(const QString& ip, int port);

  state::Container& m_container;
  std::shared_ptr<DiscoveryClient> m_probeClient;
  std::shared_ptr<MulticastService> m_multicast;
  DiscoveryClock m_clock;

  QHash<QString, SharedRun<std::optional<Device>>> m_inFlightProbes;
  QHash<QString, DiscoveryClock::TimePoint> m_lastProbeAt;
  QHash<QString, DiscoveryClock::TimePoint> m_lastDiscoveredAt;
  QHash<QString, PresenceRecord> m_presence;
  QSet<QString> m_pendingChecks;
  QHash<QString, std::shared_ptr<BoundedTaskRunner<std::optional<Device>>>> m_subnetRunners;
  SharedRun<Unit> m_quickScanRun;
  SharedRun<Unit> m_heartbeatRun;
  std::optional<DiscoveryClock::TimePoint> m_lastQuickScanEnd;
  std::optional<DiscoveryClock::TimePoint> m_lastPrune;
  QTimer m_heartbeatTimer;
  QTimer m_followUpTimer;
};

inline const state::Provider<NearbyDevicesService> nearbyDevicesProvider{
    "nearbyDevicesProvider", [](state::Container& c) { return std::make_shared<NearbyDevicesService>(c); }};

}  // namespace calvane
