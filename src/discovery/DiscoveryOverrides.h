#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "protocol/ServerDiscovery.h"
#include "state/Container.h"

namespace calvane {

// What the server asks of discovery, answered by the nearby-devices registry and the DNS-SD service.
class DiscoveryServerBridge : public ServerDiscovery {
 public:
  explicit DiscoveryServerBridge(state::Container& container);

  bool isDiscoverable() const override;
  void registerDevice(const Device& device) override;
  void probeBack(const QString& ip, int port, const std::optional<QString>& fingerprint) override;
  QCoro::Task<> startAdvertising(int port) override;
  QCoro::Task<> startBrowsing() override;
  QCoro::Task<> stopAdvertising() override;
  QCoro::Task<> stopBrowsing() override;

 private:
  state::Container& m_container;
};

// The start-up overrides that connect the server to discovery; the bootstrap adds them to the
// container's overrides.
std::vector<state::Override> discoveryOverrides();

}  // namespace calvane
