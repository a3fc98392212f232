#pragma once

#include <functional>
#include <memory>

#include "state/Container.h"

namespace calvane {

// Tells about changes of this computer's network addresses (an adapter coming up, a new DHCP lease).
// Events come in bursts; the network state waits for the burst to end. The platform layer provides
// the real watcher (netlink on Linux, the IP helper's notifications on Windows).
class ConnectivityWatcher {
 public:
  virtual ~ConnectivityWatcher() = default;
  // Starts watching; `onChange` runs on the event loop for every event. Called once.
  virtual void start(std::function<void()> onChange) = 0;
};

// Watches nothing: the addresses are then refreshed only at start and on wake-up.
class NullConnectivityWatcher : public ConnectivityWatcher {
 public:
  void start(std::function<void()>) override {}
};

inline const state::Provider<ConnectivityWatcher> connectivityWatcherProvider{
    "connectivityWatcherProvider", [](state::Container&) -> std::shared_ptr<ConnectivityWatcher> {
      return std::make_shared<NullConnectivityWatcher>();
    }};

}  // namespace calvane
