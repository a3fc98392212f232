/*
 * Forwards the server's requests to the nearby-devices registry and the mDNS service. Both are
 * looked up in the container on every call, so the bridge keeps nothing but a reference to the
 * container, which must outlive it. discoveryOverrides makes the bridge the implementation behind
 * serverDiscoveryProvider.
 */
#include "discovery/DiscoveryOverrides.h"

#include "discovery/MdnsService.h"
#include "discovery/NearbyDevicesService.h"

namespace calvane {

DiscoveryServerBridge::DiscoveryServerBridge(state::Container& container) : m_container(container) {}

bool DiscoveryServerBridge::isDiscoverable() const { return m_container.read(nearbyDevicesProvider).discoverable(); }

void DiscoveryServerBridge::registerDevice(const Device& device) {
  m_container.read(nearbyDevicesProvider).registerDevice(device);
}

void DiscoveryServerBridge::probeBack(const QString& ip, int port, const std::optional<QString>& fingerprint) {
  // Not awaited: the probe runs on after the route answered.
  m_container.read(nearbyDevicesProvider).probeBack(ip, port, fingerprint);
}

QCoro::Task<> DiscoveryServerBridge::startAdvertising(int port) {
  // The shared pointer lives in the coroutine's frame and keeps the service alive across the wait,
  // even if the container lets go of it meanwhile. The three methods below do the same.
  auto mdns = m_container.readShared(mdnsProvider);
  co_await mdns->startAdvertising(port);
}

QCoro::Task<> DiscoveryServerBridge::startBrowsing() {
  auto mdns = m_container.readShared(mdnsProvider);
  co_await mdns->startBrowsing();
}

QCoro::Task<> DiscoveryServerBridge::stopAdvertising() {
  auto mdns = m_container.readShared(mdnsProvider);
  co_await mdns->stopAdvertising();
}

QCoro::Task<> DiscoveryServerBridge::stopBrowsing() {
  auto mdns = m_container.readShared(mdnsProvider);
  co_await mdns->stopBrowsing();
}

std::vector<state::Override> discoveryOverrides() {
  // The factory captures nothing and receives the container as an argument, so the override can be
  // made before a container exists.
  return {serverDiscoveryProvider.overrideWith(
      [](state::Container& c) -> std::shared_ptr<ServerDiscovery> { return std::make_shared<DiscoveryServerBridge>(c); })};
}

}  // namespace calvane
