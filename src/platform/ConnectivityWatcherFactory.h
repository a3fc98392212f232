#pragma once

#include <memory>

#include "discovery/ConnectivityWatcher.h"

namespace calvane {

// This platform's watcher of address changes: netlink on Linux, the IP helper on Windows, none
// elsewhere. The start-up puts it into the container:
// connectivityWatcherProvider.overrideWithShared(createPlatformConnectivityWatcher()).
std::shared_ptr<ConnectivityWatcher> createPlatformConnectivityWatcher();

}  // namespace calvane
