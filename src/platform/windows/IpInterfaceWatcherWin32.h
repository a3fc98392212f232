#pragma once

#include <functional>

namespace calvane::windows {

// Interface and address changes from the IP helper (NotifyIpInterfaceChange for IPv4). The callback
// runs on a thread of the system's own: callers hand it over to their event loop.
class IpInterfaceWatcherWin32 {
 public:
  IpInterfaceWatcherWin32() = default;
  ~IpInterfaceWatcherWin32();
  IpInterfaceWatcherWin32(const IpInterfaceWatcherWin32&) = delete;
  IpInterfaceWatcherWin32& operator=(const IpInterfaceWatcherWin32&) = delete;

  // False when the system refused the registration.
  bool start(std::function<void()> onChange);
  // Waits for a running callback to return; no callback runs afterwards.
  void stop();

 private:

  void* m_handle = nullptr;
  std::function<void()> m_onChange;
};

}  // namespace calvane::windows
