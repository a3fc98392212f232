/*
 * Puts in-memory fakes under the discovery code in place of the network, the clock and DNS-SD, so
 * tests can drive it step by step. DiscoveryFixture builds a container whose provider overrides
 * hand out these fakes; they take their answers from the fixture's members and write what they
 * were asked into its lists. A test fills the tables, calls a service through an accessor and then
 * compares the lists or the log. The overrides capture the fixture's address, so it must stay in
 * place while the container lives.
 */
#pragma once

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QStringList>

#include <chrono>
#include <memory>
#include <optional>
#include <ostream>

#include "common/Utils.h"
#include "discovery/DiscoveryClient.h"
#include "discovery/DiscoveryClock.h"
#include "common/DiscoveryLogNotifier.h"
#include "discovery/MulticastService.h"
#include "discovery/NearbyDevicesService.h"
#include "discovery/NetworkState.h"
#include "discovery/ScanService.h"
#include "protocol/ServerDiscovery.h"
#include "protocol/ServerNotifier.h"
#include "security/PeerTestServer.h"
#include "security/TempPersistence.h"
#include "settings/DeviceRawInfo.h"
#include "settings/SettingsNotifier.h"
#include "state/Container.h"
#include "support/TestSupport.h"

// Lets GoogleTest print a QString as readable text in failure messages. It must stand in the
// global namespace, that of QString, because GoogleTest finds it by argument-dependent lookup.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace calvane::test {

// A clock that moves only when the test says so; pauses complete at once.
struct ManualClock {
  // Starts an hour past the zero point, so a default time stamp counts as an hour old, not as
  // current.
  DiscoveryClock::TimePoint now = DiscoveryClock::TimePoint{} + std::chrono::hours(1);
  QList<int> sleeps;
  // Whole microseconds are kept: 0.25 adds 250000.
  void advanceSeconds(double s) { now += std::chrono::microseconds(static_cast<qint64>(s * 1e6)); }
  DiscoveryClock clock() {
    DiscoveryClock c;
    // Both functions capture this object, so it must outlive the returned clock and may not be
    // moved.
    c.now = [this] { return now; };
    // Notes the length and returns without suspending. It doesn't advance now; a test that wants
    // time to pass calls advanceSeconds itself.
    c.sleep = [this](int ms) -> QCoro::Task<> {
      sleeps << ms;
      co_return;
    };
    return c;
  }
};

// Answers probes from a table instead of the network. An address without an answer is silent.
class FakeDiscoveryClient : public DiscoveryClient {
 public:
  using DiscoveryClient::DiscoveryClient;

  QCoro::Task<std::optional<Device>> fetchInfo(bool announce, QString ip, int port,
                                               std::optional<QString> expected) override {
    // Only the address is noted here, while hellos are noted as "ip:port".
    infoCalls << ip;
    (void)announce;
    co_return co_await answer(ip, port, expected);
  }
  QCoro::Task<std::optional<Device>> sendHello(std::optional<QString> expected, QString ip, int port) override {
    helloCalls << ip + QStringLiteral(":") + QString::number(port);
    co_return co_await answer(ip, port, expected);
  }
  QCoro::Task<bool> isOwnServerAlive(int) override { co_return ownServerAlive; }

  QHash<QString, Device> answers;  // by IP
  int delayMs = 0;                 // every answer comes this much later
  QStringList infoCalls;
  QStringList helloCalls;
  int inFlight = 0;
  int maxInFlight = 0;
  bool ownServerAlive = true;

 private:
  // Shared by both kinds of probe. The counters cover the wait, so maxInFlight shows overlapping
  // probes only when delayMs is above zero; otherwise nothing suspends and it stays at 1.
  QCoro::Task<std::optional<Device>> answer(QString ip, int port, std::optional<QString> expected) {
    ++inFlight;
    maxInFlight = std::max(maxInFlight, inFlight);
    if (delayMs > 0) co_await delayMillis(delayMs);
    --inFlight;
    // Looked up after the wait, so an answer added or removed meanwhile takes effect.
    const auto it = answers.constFind(ip);
    if (it == answers.constEnd()) co_return std::nullopt;
    // As with a real probe, another fingerprint than the expected one gives no device; case is
    // ignored.
    if (expected && expected->toLower() != it->fingerprint.toLower()) co_return std::nullopt;
    Device device = *it;
    // The device carries the probed port, whatever port the table entry has.
    device.port = port;
    co_return device;
  }
};

// Records the announcements that would go out.
struct SentDatagram {
  QString interfaceName;  // empty: the default route
  QByteArray payload;
  QString group;
  quint16 port = 0;
};

// Appends to a list owned by the fixture, since the socket itself belongs to the service. Both
// pointers must outlive it.
class RecordingAnnounceSocket : public AnnounceSocket {
 public:
  explicit RecordingAnnounceSocket(QList<SentDatagram>* sent, const QStringList* refused)
      : m_sent(sent), m_refused(refused) {}
  void open() override {}
  void setOutgoingInterface(const MulticastInterface& iface) override { m_interface = iface.name; }
  qint64 send(const QByteArray& payload, const QHostAddress& group, quint16 port) override {
    // The chosen interface holds for one send only. A send without a new choice is recorded with
    // an empty name, the default route.
    const QString name = std::exchange(m_interface, QString());
    // A refused interface fails like a socket error and leaves no record. An empty name in the
    // list refuses the default route.
    if (m_refused->contains(name)) return -1;
    m_sent->append(SentDatagram{name, payload, group.toString(), port});
    return payload.size();
  }
  void close() override {}

 private:
  QList<SentDatagram>* m_sent;
  const QStringList* m_refused;
  QString m_interface;
};

// This installation (identity A) with a registry whose probes, clock and multicast sockets are fakes,
// and a DNS-SD stand-in that records its calls.
class DiscoveryFixture {
 public:
  class RecordingServerDiscovery : public ServerDiscovery {
   public:
    // Set by the override right after construction; the methods write through it unchecked.
    QStringList* calls;
    QCoro::Task<> startAdvertising(int port) override {
      *calls << QStringLiteral("startAdvertising:%1").arg(port);
      co_return;
    }
    QCoro::Task<> startBrowsing() override {
      *calls << QStringLiteral("startBrowsing");
      co_return;
    }
    QCoro::Task<> stopAdvertising() override {
      *calls << QStringLiteral("stopAdvertising");
      // A real wait, as the platform's DNS-SD service has one: restarts overlap with later requests.
      co_await delayMillis(1);
    }
    QCoro::Task<> stopBrowsing() override {
      *calls << QStringLiteral("stopBrowsing");
      co_return;
    }
  };

  DiscoveryFixture()
      : container(std::vector<state::Override>{
            persistenceProvider.overrideWithShared(store.service),
            deviceRawInfoProvider.overrideWithValue(DeviceRawInfo{DeviceType::linux, QStringLiteral("Linux"), 1}),
            discoveryClockProvider.overrideWith([this](state::Container&) {
              return std::make_shared<DiscoveryClock>(clock.clock());
            }),
            discoveryClientProvider.overrideWith([this](state::Container& c) -> std::shared_ptr<DiscoveryClient> {
              client = std::make_shared<FakeDiscoveryClient>(c);
              return client;
            }),
            multicastProvider.overrideWith([this](state::Container& c) {
              MulticastSeams seams;
              // Read at the time of the call, so a test can change the interfaces after the
              // service exists.
              seams.listInterfaces = [this] { return interfaces; };
              seams.createAnnounceSocket = [this] {
                return std::make_unique<RecordingAnnounceSocket>(&sent, &refusedInterfaces);
              };
              return std::make_shared<MulticastService>(c, seams);
            }),
            serverDiscoveryProvider.overrideWith([this](state::Container&) -> std::shared_ptr<ServerDiscovery> {
              auto d = std::make_shared<RecordingServerDiscovery>();
              d->calls = &mdnsCalls;
              return d;
            }),
        }) {
    // One private IPv4 interface as the starting state; tests replace or extend it.
    interfaces = {MulticastInterface{QStringLiteral("eth0"), {QHostAddress(QStringLiteral("192.168.1.20"))}, {}}};
  }

  NearbyDevicesService& nearby() { return container.read(nearbyDevicesProvider); }
  FakeDiscoveryClient& probes() {
    // The client exists only once its provider has been read. Reading the registry first brings
    // that about, as client would otherwise still be null.
    container.read(nearbyDevicesProvider);
    return *client;
  }
  MulticastService& multicast() { return container.read(multicastProvider); }
  ScanService& scans() { return container.read(scanProvider); }
  SettingsNotifier& settings() { return container.read(settingsProvider); }

  // A running server without a listener, as far as discovery can tell.
  void startServer(int port = 41283) {
    container.read(serverProvider).setState(ServerState{nullptr, QStringLiteral("This PC"), port});
  }
  // An empty state is what discovery sees as no server.
  void stopServer() { container.read(serverProvider).setState(std::nullopt); }

  static Device peer(const QString& ip, const QString& fingerprint, const QString& alias = QStringLiteral("Peer"),
                     DeviceType type = DeviceType::windows) {
    return Device{ip, 41283, fingerprint, alias, QStringLiteral("Model"), type, 1};
  }

  QStringList logLines() {
    QStringList lines;
    for (const auto& e : container.read(discoveryLogProvider).state()) lines << e.log;
    return lines;
  }
  bool logged(const QString& line) { return logLines().contains(line); }

  // Order matters: the container comes last, so it is destroyed first, while the store, clock and
  // lists that its services point to still exist.
  TempPersistence store{identityA()};
  ManualClock clock;
  std::shared_ptr<FakeDiscoveryClient> client;
  QList<MulticastInterface> interfaces;
  QList<SentDatagram> sent;
  QStringList refusedInterfaces;
  QStringList mdnsCalls;
  state::Container container;
};

}  // namespace calvane::test
