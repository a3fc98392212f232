#pragma once

#include <QCoroTask>

#include <chrono>
#include <functional>

#include "state/Container.h"

namespace calvane {

// The one clock of discovery's time-outs and heartbeat rules. It is monotonic, so a change of the
// wall clock (a time-zone change, a sync after wake-up) never ages or revives a peer. Tests replace it
// through discoveryClockProvider.
struct DiscoveryClock {
  using TimePoint = std::chrono::steady_clock::time_point;

  std::function<TimePoint()> now;
  // Completes after the given milliseconds (the settle and burst pauses of scans and announcements).
  std::function<QCoro::Task<>(int ms)> sleep;

  static DiscoveryClock system();
};

// Differences in microseconds, as every rule of the registry compares them.
inline qint64 microsBetween(DiscoveryClock::TimePoint from, DiscoveryClock::TimePoint to) {
  return std::chrono::duration_cast<std::chrono::microseconds>(to - from).count();
}
inline constexpr qint64 secondsInMicros(qint64 seconds) { return seconds * 1000000; }

inline const state::Provider<DiscoveryClock> discoveryClockProvider{
    "discoveryClockProvider", [](state::Container&) { return std::make_shared<DiscoveryClock>(DiscoveryClock::system()); }};

}  // namespace calvane
