#pragma once

#include <QString>
#include <chrono>
#include <functional>

#include "protocol/RateLimiter.h"

namespace calvane {

// What the routes of one start announce: the server's alias, this installation's fingerprint and the
// port.
struct RouteParams {
  QString alias;
  QString fingerprint;
  int port = 0;
};

struct ServerRouteOptions {
  // The monotonic clock of the rate limits and the watchdog.
  MonotonicClock clock = steadyClock();
  // The wall clock of session times, ms since the epoch. Empty: the system's.
  std::function<qint64()> nowMs;
  // How long a pairing request waits for a decision once nobody is asked (any more).
  std::chrono::milliseconds pairDecisionTimeout{300'000};
  // The watchdog's interval and idle limit; its clock is `clock`.
  std::chrono::milliseconds watchdogInterval{30'000};
  std::chrono::milliseconds sessionIdleLimit{120'000};
  // How long an accepted offer waits for its first upload before its session ends. A sender's upload
  // connection opens within 10 s or fails; twice that leaves room for a slow one.
  std::chrono::milliseconds uploadStartLimit{20'000};
};

}  // namespace calvane
