#pragma once

#include <QCoroTask>

#include <memory>

#include "state/Container.h"

namespace calvane {

// The network side that the shell starts, restarts and stops: the local addresses, the HTTPS server
// and discovery. The application's calls the services that own them; tests record the calls in its
// place. Failures are the services' own exceptions; the shell catches them where its steps say so.
class ShellNetwork {
 public:
  virtual ~ShellNetwork() = default;

  // Watches connectivity (once) and refreshes the local addresses.
  virtual QCoro::Task<> initNetworkState() = 0;
  // The server with the settings' name and port; throws the bind's error.
  virtual QCoro::Task<> startServerFromSettings() = 0;
  // Stop, then start with the stored name and port; throws the bind's error.
  virtual QCoro::Task<> restartServerFromSettings() = 0;
  // The light scan after the first frame.
  virtual QCoro::Task<> smartScanLight() = 0;
  virtual QCoro::Task<> restartDiscovery() = 0;
  virtual QCoro::Task<> quickScan() = 0;
  // The "exit" datagram, sent once; completes also on failure.
  virtual QCoro::Task<> announceExit() = 0;
};

// Calls the notifiers and services of the container: the network state, the server, the scans and
// the nearby-devices registry.
class ContainerShellNetwork final : public ShellNetwork {
 public:
  explicit ContainerShellNetwork(state::Container& container) : m_container(container) {}

  QCoro::Task<> initNetworkState() override;
  QCoro::Task<> startServerFromSettings() override;
  QCoro::Task<> restartServerFromSettings() override;
  QCoro::Task<> smartScanLight() override;
  QCoro::Task<> restartDiscovery() override;
  QCoro::Task<> quickScan() override;
  QCoro::Task<> announceExit() override;

 private:
  state::Container& m_container;
};

inline const state::Provider<ShellNetwork> shellNetworkProvider{
    "shellNetworkProvider", [](state::Container& c) { return std::make_shared<ContainerShellNetwork>(c); }};

}  // namespace calvane
