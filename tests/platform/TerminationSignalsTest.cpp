#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "platform/TerminationSignals.h"

namespace calvane {
namespace {

// Each case runs in a child process of its own: the signal's disposition is the whole process's.
// Before the start-up has anything to announce, SIGTERM ends the event loop with status 0; a handler
// set later (the exit sequence, the power events) takes it instead. Also a signal that arrives before
// the event loop runs is not lost.
TEST(TerminationSignalsDeathTest, SigtermEndsTheEventLoopInOrder) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        termination::install();
        std::raise(SIGTERM);  // before the event loop exists
        termination::watch();
        QTimer::singleShot(5000, [] { std::_Exit(3); });
        std::exit(QCoreApplication::exec());
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EXIT(
      {
        termination::install();
        termination::watch();
        termination::setHandler([] { QCoreApplication::exit(7); });
        QTimer::singleShot(0, [] { std::raise(SIGTERM); });
        QTimer::singleShot(5000, [] { std::_Exit(3); });
        std::exit(QCoreApplication::exec());
      },
      ::testing::ExitedWithCode(7), "");
  // Without the early install the signal kills the process: the case the start-up must not meet.
  EXPECT_EXIT(std::raise(SIGTERM), ::testing::KilledBySignal(SIGTERM), "");
}

}  // namespace
}  // namespace calvane
