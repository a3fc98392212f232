#include "platform/linux/NetlinkAddressWatcher.h"

#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "common/Log.h"

namespace calvane {

namespace {
const Logger kNetworkInfo(QStringLiteral("NetworkInfo"));
}

NetlinkAddressWatcher::NetlinkAddressWatcher(QObject* parent) : QObject(parent) {}

NetlinkAddressWatcher::~NetlinkAddressWatcher() {
  m_notifier.reset();
  if (m_fd >= 0) ::close(m_fd);
}

void NetlinkAddressWatcher::start(std::function<void()> onChange) {
  m_onChange = std::move(onChange);
  if (m_fd >= 0) return;
  const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, NETLINK_ROUTE);
  if (fd < 0) {
    kNetworkInfo.warning(QStringLiteral("Failed to watch address changes"), QString::fromLocal8Bit(std::strerror(errno)));
    return;
  }
  sockaddr_nl address{};
  address.nl_family = AF_NETLINK;
  address.nl_groups = RTMGRP_IPV4_IFADDR;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    kNetworkInfo.warning(QStringLiteral("Failed to watch address changes"), QString::fromLocal8Bit(std::strerror(errno)));
    ::close(fd);
    return;
  }
  m_fd = fd;
  m_notifier = std::make_unique<QSocketNotifier>(fd, QSocketNotifier::Read);
  connect(m_notifier.get(), &QSocketNotifier::activated, this, [this] { drain(); });
}

void NetlinkAddressWatcher::drain() {
  alignas(nlmsghdr) char buffer[8192];
  bool changed = false;
  for (;;) {
    const ssize_t length = ::recv(m_fd, buffer, sizeof buffer, 0);
    if (length <= 0) break;
    int remaining = static_cast<int>(length);
    for (auto* header = reinterpret_cast<nlmsghdr*>(buffer); NLMSG_OK(header, remaining);
         header = NLMSG_NEXT(header, remaining)) {
      if (header->nlmsg_type == RTM_NEWADDR || header->nlmsg_type == RTM_DELADDR) changed = true;
    }
  }
  if (changed && m_onChange) m_onChange();
}

}  // namespace calvane
