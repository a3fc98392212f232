#include <gtest/gtest.h>

#include "protocol/RateLimiter.h"

using namespace calvane;
using namespace std::chrono_literals;

namespace {

struct FakeClock {
  std::chrono::steady_clock::time_point now{std::chrono::seconds(1000)};
  MonotonicClock clock() {
    return [this] { return now; };
  }
};

// Spends `count` requests for `key` and tells how many passed.
int passes(RateLimiter& limiter, const QString& key, int count) {
  int passed = 0;
  for (int i = 0; i < count; ++i) passed += limiter.tryAcquire(key) ? 1 : 0;
  return passed;
}

}  // namespace

TEST(RateLimiter, EarnsWholeTokensAtTheCapacityPerMinute) {
  struct Case {
    int capacity;
    std::chrono::microseconds justBeforeOneToken;  // no token earned yet
    std::chrono::microseconds oneToken;
  };
  const Case cases[] = {{60, 999'999us, 1s}, {10, 5'999'999us, 6s}, {20, 2'999'999us, 3s}};
  for (const auto& c : cases) {
    FakeClock t;
    RateLimiter limiter(c.capacity, 60s, t.clock());
    EXPECT_EQ(passes(limiter, "10.0.0.1", c.capacity + 1), c.capacity) << c.capacity;
    const auto created = t.now;
    t.now = created + c.justBeforeOneToken;
    EXPECT_FALSE(limiter.tryAcquire("10.0.0.1")) << c.capacity;
    t.now = created + c.oneToken;
    EXPECT_TRUE(limiter.tryAcquire("10.0.0.1")) << c.capacity;
    EXPECT_FALSE(limiter.tryAcquire("10.0.0.1")) << c.capacity;
    // Another caller has its own bucket.
    EXPECT_TRUE(limiter.tryAcquire("10.0.0.2")) << c.capacity;
  }
}

TEST(RateLimiter, TimeThatEarnedNoWholeTokenIsLostWithTheRefill) {
  FakeClock t;
  RateLimiter limiter(60, 60s, t.clock());
  passes(limiter, "a", 60);
  const auto created = t.now;
  // 1.5 s earns one token; the half second is lost because the refill moves lastRefill to now.
  t.now = created + 1500ms;
  EXPECT_TRUE(limiter.tryAcquire("a"));
  t.now = created + 2000ms;
  EXPECT_FALSE(limiter.tryAcquire("a"));
  t.now = created + 2500ms;
  EXPECT_TRUE(limiter.tryAcquire("a"));
  // A refused request does not move lastRefill: time keeps accruing towards the next token.
  t.now = created + 3000ms;
  EXPECT_FALSE(limiter.tryAcquire("a"));
  t.now = created + 3500ms;
  EXPECT_TRUE(limiter.tryAcquire("a"));
}

TEST(RateLimiter, NeverHoldsMoreThanItsCapacity) {
  FakeClock t;
  RateLimiter limiter(10, 60s, t.clock());
  EXPECT_TRUE(limiter.tryAcquire("a"));
  t.now += 100s;  // earns far more than the one token spent
  EXPECT_EQ(passes(limiter, "a", 11), 10);
}

TEST(RateLimiter, ForgetsBucketsUnusedForTwoPeriods) {
  FakeClock t;
  RateLimiter limiter(10, 60s, t.clock());
  passes(limiter, "a", 10);
  passes(limiter, "b", 1);
  t.now += 120s;  // exactly two periods: still kept
  EXPECT_FALSE(limiter.tryAcquire("c") && limiter.buckets().size() != 3);
  EXPECT_EQ(limiter.buckets().size(), 3);
  t.now += 1us;
  limiter.tryAcquire("c");
  EXPECT_EQ(limiter.buckets().size(), 1);
  t.now += 1s;
  EXPECT_EQ(passes(limiter, "a", 11), 10);  // a fresh, full bucket
}
