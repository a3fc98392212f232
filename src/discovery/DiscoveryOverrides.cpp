#include "discovery/DiscoveryOverrides.h"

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
  (void)port;
  co_return;
}

QCoro::Task<> DiscoveryServerBridge::startBrowsing() { co_return; }

QCoro::Task<> DiscoveryServerBridge::stopAdvertising() { co_return; }

QCoro::Task<> DiscoveryServerBridge::stopBrowsing() { co_return; }

std::vector<state::Override> discoveryOverrides() {
  return {serverDiscoveryProvider.overrideWith(
      [](state::Container& c) -> std::shared_ptr<ServerDiscovery> { return std::make_shared<DiscoveryServerBridge>(c); })};
}

}  // namespace calvane
