#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/windows/Win32Error.h"

namespace calvane {

// One service instance as Windows' DNS-SD client reports it.
struct DnsSdWin32Instance {
  std::wstring serviceName;  // the instance label, without the type and domain
  std::wstring hostName;
  uint16_t port = 0;
  std::vector<std::pair<std::wstring, std::wstring>> properties;
  std::vector<std::wstring> ipv4;
};

// "<name>.<type>.local", the query name of one instance; and the instance label of such a name.
std::wstring dnsSdInstanceName(const std::wstring& serviceName, const std::wstring& type);
std::wstring dnsSdServiceLabel(const std::wstring& instanceName, const std::wstring& type);

// Callbacks of the three classes below come on a thread of the system's DNS client. They are never
// called once stop() (or the destructor) has returned; the caller moves them onto its own event loop.

// DnsServiceRegister of one instance on this computer's host name.
class DnsSdWin32Registration {
 public:
  // status 0 (ERROR_SUCCESS) once published; the name the system published under.
  using Completion = std::function<void(unsigned long status, std::wstring registeredName)>;
  DnsSdWin32Registration();
  ~DnsSdWin32Registration();
  DnsSdWin32Registration(const DnsSdWin32Registration&) = delete;
  DnsSdWin32Registration& operator=(const DnsSdWin32Registration&) = delete;

  Win32Outcome start(const std::wstring& serviceName, const std::wstring& type, uint16_t port,
                     const std::vector<std::pair<std::wstring, std::wstring>>& properties, Completion completion);
  void stop();

  struct State;

 private:
  std::shared_ptr<State> m_state;
};

// DnsServiceBrowse of one service type: every answer names instances that appeared (ttl > 0) or left.
class DnsSdWin32Browse {
 public:
  using Callback = std::function<void(std::wstring serviceName, bool present)>;
  using Failure = std::function<void(unsigned long status)>;
  DnsSdWin32Browse();
  ~DnsSdWin32Browse();
  DnsSdWin32Browse(const DnsSdWin32Browse&) = delete;
  DnsSdWin32Browse& operator=(const DnsSdWin32Browse&) = delete;

  Win32Outcome start(const std::wstring& type, Callback callback, Failure failure);
  void stop();

  struct State;

 private:
  std::shared_ptr<State> m_state;
};

// DnsServiceResolve of one instance; the completion receives the instance or a failure status.
class DnsSdWin32Resolve {
 public:
  using Completion = std::function<void(unsigned long status, DnsSdWin32Instance instance)>;
  DnsSdWin32Resolve();
  ~DnsSdWin32Resolve();
  DnsSdWin32Resolve(const DnsSdWin32Resolve&) = delete;
  DnsSdWin32Resolve& operator=(const DnsSdWin32Resolve&) = delete;

  Win32Outcome start(const std::wstring& serviceName, const std::wstring& type, Completion completion);
  void stop();

  struct State;

 private:
  std::shared_ptr<State> m_state;
};

}  // namespace calvane
