/*
 * Registers a callback for IPv4 interface changes and removes it again. The system gets the
 * address of m_onChange as the context, so the function must stay unchanged while registered.
 */
#include "platform/windows/IpInterfaceWatcherWin32.h"

#include <winsock2.h>
#include <ws2ipdef.h>
#include <iphlpapi.h>
#include <netioapi.h>

namespace calvane::windows {

namespace {

VOID NETIOAPI_API_ interfaceChanged(PVOID context, PMIB_IPINTERFACE_ROW, MIB_NOTIFICATION_TYPE type) {
  // The initial notification is not requested; every other kind is a change.
  if (type == MibInitialNotification || context == nullptr) return;
  const auto* callback = static_cast<const std::function<void()>*>(context);
  if (*callback) (*callback)();
}

}  // namespace

IpInterfaceWatcherWin32::~IpInterfaceWatcherWin32() { stop(); }

bool IpInterfaceWatcherWin32::start(std::function<void()> onChange) {
  // Must come before the assignment, or a running callback could see its function being replaced.
  stop();
  m_onChange = std::move(onChange);
  HANDLE handle = nullptr;
  const NETIO_STATUS status = NotifyIpInterfaceChange(AF_INET, &interfaceChanged, &m_onChange, FALSE, &handle);
  if (status != NO_ERROR) return false;
  m_handle = handle;
  return true;
}

// Do not call this from inside the callback: the cancel waits for that callback and would
// deadlock.
void IpInterfaceWatcherWin32::stop() {
  if (m_handle == nullptr) return;
  CancelMibChangeNotify2(static_cast<HANDLE>(m_handle));
  m_handle = nullptr;
}

}  // namespace calvane::windows
