/*
 * Replaces the DNS-SD daemon and the peer registry with scripted objects, so that MdnsService can
 * be driven without a network. A test sets failures and probe answers first, lets the service run,
 * then calls fire() on the latest advertisement or browse, which hands the event to the listener
 * set there. What was asked of the fakes stays in public fields for the test to read. MdnsFixture
 * puts both fakes into a container through provider overrides and keeps shared pointers to them.
 */
#pragma once

#include <QCoroFuture>
#include <QFuture>
#include <QPromise>

#include <functional>
#include <memory>
#include <optional>

#include "common/DiscoveryLogNotifier.h"
#include "discovery/DnsSdBackend.h"
#include "discovery/MdnsService.h"
#include "security/SecurityContextNotifier.h"
#include "security/TempPersistence.h"
#include "settings/SettingsNotifier.h"

namespace calvane::test {

class FakeAdvertisement : public DnsSdAdvertisement {
 public:
  void setListener(Listener l) override { listener = std::move(l); }
  // As this is a coroutine, the exception is stored in the task and surfaces where the caller
  // awaits it, not at the call. `started` then stays false.
  QCoro::Task<> start() override {
    if (failStart) throw DnsSdError("daemon not running");
    started = true;
    co_return;
  }
  QCoro::Task<> stop() override {
    stopped = true;
    co_return;
  }
  // Runs the listener synchronously, so its direct effects are there when fire() returns. With no
  // listener set the event is dropped.
  void fire(DnsSdAdvertiseEventKind kind, const QString& name) {
    if (listener) listener(DnsSdAdvertiseEvent{kind, name});
  }

  DnsSdServiceInfo info;
  Listener listener;
  bool failStart = false;
  bool started = false;
  bool stopped = false;
};

class FakeBrowse : public DnsSdBrowse {
 public:
  void setListener(Listener l) override { listener = std::move(l); }
  QCoro::Task<> start() override {
    if (failStart) throw DnsSdError("daemon not running");
    started = true;
    co_return;
  }
  QCoro::Task<> stop() override {
    stopped = true;
    co_return;
  }
  // The name is recorded before the failure check, so a refused request is listed too. Success
  // delivers no result by itself: the test has to fire the resolved event.
  QCoro::Task<> resolve(DnsSdService service) override {
    resolveRequests.append(service.name);
    if (failResolve) throw DnsSdError("resolver refused");
    co_return;
  }
  void fire(DnsSdBrowseEventKind kind, const DnsSdService& service) {
    if (listener) listener(DnsSdBrowseEvent{kind, service, {}});
  }

  Listener listener;
  bool failStart = false;
  bool failResolve = false;
  bool started = false;
  bool stopped = false;
  QStringList resolveRequests;
};

class FakeDnsSdBackend : public DnsSdBackend {
 public:
  // The failure flag works once: it moves into this advertisement and is cleared, so a retry gets
  // one that starts.
  std::unique_ptr<DnsSdAdvertisement> prepareAdvertisement(DnsSdServiceInfo info) override {
    auto ad = std::make_unique<FakeAdvertisement>();
    ad->info = std::move(info);
    ad->failStart = failNextAdvertise;
    failNextAdvertise = false;
    // Taken before ownership goes to the caller. The pointer is valid only as long as the caller
    // keeps the advertisement, and the next prepare call replaces it.
    advertisement = ad.get();
    ++advertisementsPrepared;
    return ad;
  }
  std::unique_ptr<DnsSdBrowse> prepareBrowse(QString) override {
    auto b = std::make_unique<FakeBrowse>();
    b->failStart = failNextBrowse;
    failNextBrowse = false;
    browse = b.get();
    ++browsesPrepared;
    return b;
  }

  FakeAdvertisement* advertisement = nullptr;
  FakeBrowse* browse = nullptr;
  int advertisementsPrepared = 0;
  int browsesPrepared = 0;
  bool failNextAdvertise = false;
  bool failNextBrowse = false;
};

// The registry and network state as the DNS-SD side sees them. Probes answer from `answers` (by IP);
// with `holdProbes` they wait until release() is called.
class FakeMdnsPeers : public MdnsPeers {
 public:
  QStringList localIps() override { return ips; }
  std::optional<Device> findByFingerprint(const QString& fingerprint) override {
    // Without this check an empty fingerprint would match a registered device that has none.
    if (fingerprint.isEmpty()) return std::nullopt;
    for (const Device& d : registry) {
      if (d.fingerprint.toLower() == fingerprint.toLower()) return d;
    }
    return std::nullopt;
  }
  void markMdnsPresence(const QString& fingerprint) override { marked.append(fingerprint); }
  void onMdnsLost(const QString& fingerprint, const QString& ip, int port) override {
    lost.append(fingerprint + QLatin1Char('@') + ip + QLatin1Char(':') + QString::number(port));
  }
  QCoro::Task<std::optional<Device>> probeEndpoint(QString ip, int port, std::optional<QString> fingerprint) override {
    probes.append(ip + QLatin1Char(':') + QString::number(port) + QLatin1Char(' ') + fingerprint.value_or(QStringLiteral("-")));
    if (holdProbes) {
      const QFuture<void> gate = m_gate.future();
      co_await gate;
    }
    // Looked up after the gate opens, so answers added while a probe is held still count.
    co_return answers.contains(ip) ? std::optional(answers.value(ip)) : std::nullopt;
  }

  // The gate works once per object: after release() its future stays finished, and later probes
  // pass straight through even with holdProbes set.
  void hold() {
    holdProbes = true;
    m_gate.start();
  }
  void release() { m_gate.finish(); }

  QStringList ips;
  QList<Device> registry;
  QHash<QString, Device> answers;
  QStringList probes;
  QStringList marked;
  QStringList lost;
  bool holdProbes = false;

 private:
  QPromise<void> m_gate;
};

inline Device peerDevice(const QString& ip, int port, const QString& fingerprint, const QString& alias = QStringLiteral("Peer")) {
  Device d;
  d.ip = ip;
  d.port = port;
  d.fingerprint = fingerprint;
  d.alias = alias;
  d.deviceType = DeviceType::windows;
  return d;
}

inline DnsSdService peerService(const QString& name, int port, QMap<QString, QString> txt, QStringList addresses = {}) {
  return DnsSdService{name, MdnsService::serviceType(), port, std::move(txt), std::move(addresses)};
}

// A container with a real preference store (device name "PC", our fingerprint "aa11"), the fake backend
// and the fake peers.
class MdnsFixture {
 public:
  static constexpr const char* kOwnFingerprint = "aa11";

  MdnsFixture()
      : persistence(StoredSecurityContext{QStringLiteral("key"), QStringLiteral("cert"), QString::fromLatin1(kOwnFingerprint)}),
        backend(std::make_shared<FakeDnsSdBackend>()),
        peers(std::make_shared<FakeMdnsPeers>()),
        container({persistenceProvider.overrideWithShared(persistence.service),
                   dnsSdBackendProvider.overrideWithShared(backend), mdnsPeersProvider.overrideWithShared(peers)}) {
    run(container.read(settingsProvider).setDeviceName(QStringLiteral("PC")));
  }

  MdnsService& mdns() { return container.read(mdnsProvider); }
  QStringList log() {
    QStringList lines;
    for (const LogEntry& e : container.read(discoveryLogProvider).state()) lines.append(e.log);
    return lines;
  }
  void clearLog() { container.read(discoveryLogProvider).clear(); }

  // Declaration order matters: the container is built from the three members before it and is
  // destroyed ahead of them.
  TempPersistence persistence;
  std::shared_ptr<FakeDnsSdBackend> backend;
  std::shared_ptr<FakeMdnsPeers> peers;
  state::Container container;
};

}  // namespace calvane::test
