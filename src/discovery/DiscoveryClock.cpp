/*
 * Builds the real clock: steady_clock supplies the time and delayMillis the pauses on the event
 * loop.
 */
#include "discovery/DiscoveryClock.h"

#include "common/Utils.h"

namespace calvane {

DiscoveryClock DiscoveryClock::system() {
  DiscoveryClock clock;
  clock.now = [] { return std::chrono::steady_clock::now(); };
  clock.sleep = [](int ms) { return delayMillis(ms); };
  return clock;
}

}  // namespace calvane
