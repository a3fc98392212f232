/*
 * Limits callers with one token bucket per key, refilled from the elapsed time whenever that key
 * asks, so no timer is needed.
 */
#include "protocol/RateLimiter.h"

#include <algorithm>

namespace calvane {

MonotonicClock steadyClock() {
  return [] { return std::chrono::steady_clock::now(); };
}

RateLimiter::RateLimiter(int capacity, std::chrono::microseconds period, MonotonicClock clock)
    : m_capacity(capacity), m_period(period), m_clock(std::move(clock)) {}

bool RateLimiter::tryAcquire(const QString& key) {
  using std::chrono::duration_cast;
  using std::chrono::microseconds;
  const auto now = m_clock();

  const auto forgetAfter = 2 * m_period;
  // After two periods a bucket would be full again, so dropping it changes no answer.
  m_buckets.removeIf([&](const auto& entry) { return now - entry.value().lastRefill > forgetAfter; });

  auto it = m_buckets.find(key);
  if (it == m_buckets.end()) {
    it = m_buckets.insert(key, Bucket{m_capacity, now});
  } else {
    const qint64 elapsed = std::max<qint64>(0, duration_cast<microseconds>(now - it->lastRefill).count());
    // Only whole tokens are earned; the time that did not earn one is lost with the refill.
    const qint64 earned = qint64(m_capacity) * elapsed / m_period.count();
    // Without a whole token lastRefill stays, so short waits add up. At 30 per 60 s, 1 s earns
    // nothing, 2 s earn one.
    if (earned > 0) *it = Bucket{int(std::clamp<qint64>(it->tokens + earned, 0, m_capacity)), now};
  }
  if (it->tokens < 1) return false;
  --it->tokens;
  return true;
}

}  // namespace calvane
