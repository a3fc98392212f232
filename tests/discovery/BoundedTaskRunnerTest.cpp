/*
 * Checks that BoundedTaskRunner limits how many tasks run at once, hands out results as they
 * complete, and closes when cancelled or exhausted. delayedTasks makes tasks that report to a
 * shared Probe, Runner::start launches the first of them, and drain reads results until the runner
 * has no more.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "common/Utils.h"
#include "discovery/BoundedTaskRunner.h"
#include "support/TestSupport.h"

namespace calvane {
namespace {

using Runner = BoundedTaskRunner<int>;

// Written by the tasks through a pointer, so it must outlive the runner's tasks.
struct Probe {
  int running = 0;
  int maxRunning = 0;
  QList<int> started;
};

// Task i waits delays[i] ms and yields i.
std::vector<Runner::TaskFn> delayedTasks(Probe& probe, const QList<int>& delays) {
  std::vector<Runner::TaskFn> tasks;
  for (int i = 0; i < delays.size(); ++i) {
    tasks.push_back([&probe, i, ms = delays[i]]() {
      // Captures would die with the closure, while parameters are copied into the coroutine frame.
      // That is why the values are passed as arguments to a lambda that captures nothing.
      return [](Probe* p, int index, int wait) -> QCoro::Task<int> {
        p->started << index;
        p->maxRunning = std::max(p->maxRunning, ++p->running);
        co_await delayMillis(wait);
        --p->running;
        co_return index;
      }(&probe, i, ms);
    });
  }
  return tasks;
}

// Reads until next() yields an empty optional, which marks the end.
QList<int> drain(std::shared_ptr<Runner> runner) {
  return test::run([](std::shared_ptr<Runner> r) -> QCoro::Task<QList<int>> {
    QList<int> out;
    while (auto v = co_await r->next()) out << *v;
    co_return out;
  }(std::move(runner)));
}

TEST(BoundedTaskRunner, BoundsConcurrencyAndDeliversInCompletionOrder) {
  Probe probe;
  auto runner = Runner::start(4, delayedTasks(probe, {80, 10, 40, 60, 5, 5, 5, 5, 5, 5}));
  EXPECT_EQ(probe.started, (QList<int>{0, 1, 2, 3}));  // four at once, the fifth waits
  const QList<int> results = drain(runner);
  EXPECT_EQ(results.size(), 10);
  EXPECT_EQ(probe.maxRunning, 4);
  EXPECT_EQ(results.first(), 1);  // the quickest of the first four
  EXPECT_EQ(probe.started, (QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
  EXPECT_TRUE(runner->isClosed());
}

TEST(BoundedTaskRunner, MoreWorkersThanTasksStartsOnePerTask) {
  Probe probe;
  // With 85 workers and 3 tasks, running() must be 3, not 85.
  auto runner = Runner::start(85, delayedTasks(probe, {5, 5, 5}));
  EXPECT_EQ(runner->running(), 3);
  EXPECT_EQ(drain(runner).size(), 3);
}

TEST(BoundedTaskRunner, CancelDropsRunningResultsAndClosesWhenTheyFinish) {
  Probe probe;
  auto runner = Runner::start(3, delayedTasks(probe, {30, 30, 30, 30, 30}));
  runner->cancel();
  EXPECT_FALSE(runner->isClosed());  // three still run
  EXPECT_TRUE(drain(runner).isEmpty());
  EXPECT_TRUE(runner->isClosed());
  // The two tasks still queued at the cancel never start.
  EXPECT_EQ(probe.started.size(), 3);
}

TEST(BoundedTaskRunner, KeepsResultsUntilTheReaderAsksAndClosesAnEmptyList) {
  Probe probe;
  auto runner = Runner::start(2, delayedTasks(probe, {1, 1}));
  // Both tasks finish here with no reader, so their results have to be kept for drain.
  QTest::qWait(50);
  EXPECT_EQ(drain(runner).size(), 2);

  auto empty = Runner::start(2, {});
  EXPECT_TRUE(empty->isClosed());
  EXPECT_TRUE(drain(empty).isEmpty());
}

}  // namespace
}  // namespace calvane
