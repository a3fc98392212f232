#pragma once

#include <QCoroTask>
#include <QString>
#include <memory>
#include <optional>

#include "model/Device.h"
#include "state/Container.h"

namespace calvane {

// What the server needs of discovery: the registry's switch and updates, the probe-back of a caller
// that announces itself, and DNS-SD advertising. The default does nothing and is always discoverable;
// discovery overrides serverDiscoveryProvider with its registry and DNS-SD service.
class ServerDiscovery {
 public:
  virtual ~ServerDiscovery() = default;

  // NearbyDevicesState::discoverable: while false, info, hello and pair answer 404 "Not available".
  virtual bool isDiscoverable() const { return true; }
  // NearbyDevicesService::registerDevice for the sender of a hello.
  virtual void registerDevice(const Device& device) { (void)device; }
  // NearbyDevicesService::probeBack for a caller of info that asked to be probed (not awaited).
  virtual void probeBack(const QString& ip, int port, const std::optional<QString>& fingerprint) {
    (void)ip, (void)port, (void)fingerprint;
  }
  // MdnsService: started after a start when "mdns_scan" is on, both stopped at every stop.
  virtual QCoro::Task<> startAdvertising(int port) {
    (void)port;
    co_return;
  }
  virtual QCoro::Task<> startBrowsing() { co_return; }
  virtual QCoro::Task<> stopAdvertising() { co_return; }
  virtual QCoro::Task<> stopBrowsing() { co_return; }
};

inline const state::Provider<ServerDiscovery> serverDiscoveryProvider{
    "serverDiscoveryProvider", [](state::Container&) { return std::make_shared<ServerDiscovery>(); }};

}  // namespace calvane
