#pragma once

#include <memory>

#include "discovery/DnsSdBackend.h"

namespace calvane {

class AvahiSession;

// DNS-SD through the system's avahi-daemon, with the client on the Qt event loop. The client survives a
// daemon that starts later or restarts: advertisements and browses that were started come back once the
// daemon runs again. A name that another host already publishes is replaced by Avahi's alternative
// name ("Name #2"), reported through the advertisement's events.
class AvahiDnsSdBackend : public DnsSdBackend {
 public:
  AvahiDnsSdBackend();
  ~AvahiDnsSdBackend() override;

  std::unique_ptr<DnsSdAdvertisement> prepareAdvertisement(DnsSdServiceInfo info) override;
  std::unique_ptr<DnsSdBrowse> prepareBrowse(QString type) override;

 private:
  std::shared_ptr<AvahiSession> m_session;
};

}  // namespace calvane
