#pragma once

#include <memory>

#include "discovery/DnsSdBackend.h"

namespace calvane {

// This platform's DNS-SD service: avahi-daemon on Linux, UnavailableDnsSdBackend elsewhere. The start-up
// puts it into the container: dnsSdBackendProvider.overrideWithShared(...).
std::shared_ptr<DnsSdBackend> createPlatformDnsSdBackend();

}  // namespace calvane
