#include <gtest/gtest.h>

#include <atomic>

#include "Win32TestSupport.h"
#include "platform/windows/IpInterfaceWatcherWin32.h"

namespace calvane::windows {
namespace {

// Wine's NotifyIpInterfaceChange registers nothing and never calls back, so only the watcher's own
// bookkeeping around it is shown: it starts, stops, starts again, and stopping twice or destroying a
// running watcher is harmless.
TEST(AddressWatcher, StartAndStopAroundWinesStubbedNotification) {
  std::atomic<int> calls{0};
  {
    IpInterfaceWatcherWin32 watcher;
    watcher.stop();  // never started
    ASSERT_TRUE(watcher.start([&] { ++calls; }));
    test::pumpMessages(200);
    EXPECT_EQ(calls.load(), 0) << "no initial notification: only changes count";
    watcher.stop();
    watcher.stop();
    ASSERT_TRUE(watcher.start([&] { ++calls; }));
    ASSERT_TRUE(watcher.start([&] { ++calls; })) << "a second start replaces the first";
  }
  EXPECT_EQ(calls.load(), 0);
}

}  // namespace
}  // namespace calvane::windows
