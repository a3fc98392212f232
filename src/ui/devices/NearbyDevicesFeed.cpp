/*
 * Gives the screens one interface to discovery, with an inert base and an implementation that
 * forwards to the container's providers. State is read afresh on each call and nothing is cached,
 * so a listener that gets the forwarded change signal reads current values. Scans and probes are
 * coroutines that hold their service by shared pointer until it answers.
 */
#include "ui/devices/NearbyDevicesFeed.h"

#include <QCoroFuture>
#include <QHostInfo>
#include <QtConcurrent/QtConcurrentRun>

#include "common/Log.h"
#include "discovery/DiscoveryClient.h"
#include "discovery/NearbyDevicesService.h"
#include "discovery/ScanService.h"

namespace calvane {

QCoro::Task<> NearbyDevicesFeed::quickScanIfIdle() { co_return; }

QCoro::Task<> NearbyDevicesFeed::forceSmartScan() { co_return; }

QCoro::Task<> NearbyDevicesFeed::smartScan() { co_return; }

QCoro::Task<std::optional<Device>> NearbyDevicesFeed::fetchInfo(QString ip, int port) {
  (void)ip, (void)port;
  co_return std::nullopt;
}

QCoro::Task<bool> NearbyDevicesFeed::hostNameResolves(QString name) {
  (void)name;
  co_return false;
}

namespace {

// Blocks until the lookup ends, so it must stay off the UI thread; hostNameResolves() runs it on
// the thread pool. A lookup without error but with no address counts as unresolved.
bool resolvesBlocking(const QString& name) {
  const QHostInfo info = QHostInfo::fromName(name);
  return info.error() == QHostInfo::NoError && !info.addresses().isEmpty();
}

class DiscoveryFeed : public NearbyDevicesFeed {
 public:
  // Keeps a reference, so the container must outlive the feed.
  explicit DiscoveryFeed(state::Container& container) : m_container(container) {
    connect(&container.read(nearbyDevicesProvider), &state::NotifierBase::changed, this, &NearbyDevicesFeed::changed);
  }

  QList<Device> devices() const override { return m_container.read(nearbyDevicesProvider).state().devices.values(); }
  bool scanningNow() const override { return m_container.read(nearbyDevicesProvider).state().scanningNow; }

  QCoro::Task<> quickScanIfIdle() override {
    auto scans = m_container.readShared(scanProvider);
    // The action lives in the coroutine's frame and so stays valid until the awaited dispatch has
    // finished.
    QuickScanIfIdleAction action;
    co_await scans->dispatch(action);
  }
  QCoro::Task<> forceSmartScan() override {
    auto scans = m_container.readShared(scanProvider);
    co_await scans->forceSmartScan();
  }
  QCoro::Task<> smartScan() override {
    auto scans = m_container.readShared(scanProvider);
    co_await scans->smartScan();
  }
  QCoro::Task<std::optional<Device>> fetchInfo(QString ip, int port) override {
    // The shared pointer keeps the client alive while the probe is waiting for its answer.
    auto client = m_container.readShared(discoveryClientProvider);
    co_return co_await client->fetchInfo(true, std::move(ip), port);
  }

  QCoro::Task<bool> hostNameResolves(QString name) override {
    // A named future: g++ 12 destroys a lambda temporary inside the co_await twice.
    auto future = QtConcurrent::run(resolvesBlocking, name);
    co_return co_await future;
  }

 private:
  state::Container& m_container;
};

}  // namespace

std::shared_ptr<NearbyDevicesFeed> discoveryNearbyDevicesFeed(state::Container& container) {
  return std::make_shared<DiscoveryFeed>(container);
}

}  // namespace calvane
