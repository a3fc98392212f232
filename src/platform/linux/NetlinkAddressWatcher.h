#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>

#include "discovery/ConnectivityWatcher.h"

namespace calvane {

// Address changes from the kernel: a netlink route socket subscribed to IPv4 address events
// (RTMGRP_IPV4_IFADDR), read on the event loop through a QSocketNotifier. Every new or removed IPv4
// address is one event.
class NetlinkAddressWatcher : public QObject, public ConnectivityWatcher {
  Q_OBJECT
 public:
  explicit NetlinkAddressWatcher(QObject* parent = nullptr);
  ~NetlinkAddressWatcher() override;

  // Logs on "NetworkInfo" and watches nothing when the socket cannot be opened.
  void start(std::function<void()> onChange) override;
  bool isOpen() const { return m_fd >= 0; }

 private:
  void drain();

  int m_fd = -1;
  std::unique_ptr<QSocketNotifier> m_notifier;
  std::function<void()> m_onChange;
};

}  // namespace calvane
