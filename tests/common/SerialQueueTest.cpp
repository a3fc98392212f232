/*
 * Checks that SerialQueue runs queued work strictly one step after another, whether a step is a
 * coroutine or a plain callable. The steps record their start and end in shared vectors, and the
 * tests compare that order after awaiting the returned tasks.
 */
#include <gtest/gtest.h>

#include <QCoroTimer>
#include <stdexcept>
#include <vector>

#include "common/Utils.h"
#include "common/SerialQueue.h"
#include "support/TestSupport.h"

using namespace calvane;

TEST(SerialQueue, RunsStepsOneAtATimeInOrder) {
  SerialQueue queue;
  std::vector<QString> events;
  int running = 0;
  int mostAtOnce = 0;
  auto step = [&](QString name, int waitMs) {
    return queue.run([&, name, waitMs]() -> QCoro::Task<QString> {
      // The counter spans the co_await, so a second step starting during the wait would raise
      // mostAtOnce to 2.
      mostAtOnce = std::max(mostAtOnce, ++running);
      events.push_back(name + " start");
      co_await delayMillis(waitMs);
      events.push_back(name + " end");
      --running;
      co_return name;
    });
  };
  // The first waits longest: a later step must not overtake it.
  auto a = step("a", 30);
  auto b = step("b", 0);
  auto c = queue.run([&] {
    events.push_back("c");
    return 3;
  });
  // The last step is awaited first: its result can only come once a and b have run.
  EXPECT_EQ(test::run(std::move(c)), 3);
  EXPECT_EQ(test::run(std::move(a)), "a");
  EXPECT_EQ(test::run(std::move(b)), "b");
  EXPECT_EQ(events, (std::vector<QString>{"a start", "a end", "b start", "b end", "c"}));
  EXPECT_EQ(mostAtOnce, 1);
  EXPECT_EQ(queue.size(), 0u);
}

TEST(SerialQueue, AFailingStepFailsOnlyItsCaller) {
  SerialQueue queue;
  std::vector<int> ran;
  auto failing = queue.run([&]() -> QCoro::Task<int> {
    co_await delayMillis(5);
    ran.push_back(1);
    throw std::runtime_error("disk full");
  });
  // This step throws directly, without a coroutine. The exception must surface when its task is
  // awaited, not out of run() itself, and the step after it must still run.
  auto throwingAtOnce = queue.run([&]() -> int {
    ran.push_back(2);
    throw std::logic_error("bad");
  });
  auto next = queue.run([&]() -> QCoro::Task<> {
    ran.push_back(3);
    co_return;
  });
  EXPECT_THROW(test::run(std::move(failing)), std::runtime_error);
  EXPECT_THROW(test::run(std::move(throwingAtOnce)), std::logic_error);
  test::run(std::move(next));
  EXPECT_EQ(ran, (std::vector<int>{1, 2, 3}));
}
