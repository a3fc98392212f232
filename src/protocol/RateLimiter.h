#pragma once

#include <QHash>
#include <QString>
#include <chrono>
#include <functional>

namespace calvane {

// The monotonic time that guards read; tests replace it.
using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;
MonotonicClock steadyClock();

// Per-caller token buckets: each key may spend `capacity` requests per period, and earns them back one
// whole token at a time, continuously. A bucket unused for two periods is forgotten, so the map only
// holds callers of the last few minutes.
class RateLimiter {
 public:
  struct Bucket {
    int tokens = 0;
    std::chrono::steady_clock::time_point lastRefill;
    bool operator==(const Bucket&) const = default;
  };

  explicit RateLimiter(int capacity, std::chrono::microseconds period = std::chrono::seconds(60),
                       MonotonicClock clock = steadyClock());

  // Whether the caller with this key may go on; spends one token when it may.
  bool tryAcquire(const QString& key);

  int capacity() const { return m_capacity; }
  const QHash<QString, Bucket>& buckets() const { return m_buckets; }

 private:
  int m_capacity;
  std::chrono::microseconds m_period;
  MonotonicClock m_clock;
  QHash<QString, Bucket> m_buckets;
};

}  // namespace calvane
