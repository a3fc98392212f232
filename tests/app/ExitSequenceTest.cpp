#include <QElapsedTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QTimer>

#include "common/Utils.h"
#include "app/TrayExit.h"
#include "support/TestSupport.h"

namespace calvane {
namespace {

struct Recorder {
  QStringList steps;
  int ended = -1;
  bool hangAnnouncement = false;
  bool failHide = false;
  bool failRelease = false;

  ExitSteps makeSteps(std::chrono::milliseconds limit = std::chrono::milliseconds(400)) {
    ExitSteps s;
    s.cleanupLimit = limit;
    s.holdBackPictures = [this] { steps << QStringLiteral("pictures"); };
    s.hideWindow = [this] {
      steps << QStringLiteral("hide");
      if (failHide) throw std::runtime_error("no window");
    };
    s.destroyTray = [this] { steps << QStringLiteral("tray"); };
    s.announceExit = [this]() -> QCoro::Task<> {
      steps << QStringLiteral("announce");
      // A hanging announcement: far longer than the limit.
      if (hangAnnouncement) co_await delayMillis(5000);
    };
    s.releaseWindow = [this] {
      steps << QStringLiteral("release");
      if (failRelease) throw std::runtime_error("window gone");
    };
    s.endProcess = [this](int status) {
      steps << QStringLiteral("end");
      ended = status;
    };
    return s;
  }
};

TEST(ExitSequenceTest, RunsItsStepsInOrderOnceAndEndsWithStatusZero) {
  Recorder r;
  test::LogCapture log;
  ExitSequence exit(r.makeSteps());
  test::run(exit.exitApp());
  EXPECT_EQ(r.steps, (QStringList{"pictures", "hide", "tray", "announce", "release", "end"}));
  EXPECT_EQ(r.ended, 0);
  EXPECT_FALSE(log.contains(QStringLiteral("Exit cleanup did not complete")));
  // A second call from any path does nothing.
  test::run(exit.exitApp());
  test::run(exit.terminate());
  EXPECT_EQ(r.steps.count(QStringLiteral("announce")), 1);
  EXPECT_EQ(r.steps.count(QStringLiteral("end")), 1);
}

TEST(ExitSequenceTest, AHangingAnnouncementHoldsTheExitFor400MillisecondsAtMost) {
  Recorder r;
  r.hangAnnouncement = true;
  test::LogCapture log;
  ExitSequence exit(r.makeSteps());
  QElapsedTimer clock;
  clock.start();
  test::run(exit.exitApp());
  const auto elapsed = clock.elapsed();
  EXPECT_GE(elapsed, 390);
  EXPECT_LT(elapsed, 1500);
  EXPECT_EQ(r.steps, (QStringList{"pictures", "hide", "tray", "announce", "release", "end"}));
  EXPECT_TRUE(log.contains(QStringLiteral("Exit cleanup did not complete")));
}

TEST(ExitSequenceTest, FailuresAreLoggedAndTheExitGoesOn) {
  Recorder r;
  r.failHide = true;
  r.failRelease = true;
  test::LogCapture log;
  ExitSequence exit(r.makeSteps());
  test::run(exit.exitApp());
  EXPECT_TRUE(log.contains(QStringLiteral("Failed to hide window while exiting")));
  EXPECT_TRUE(log.contains(QStringLiteral("Failed to destroy window while exiting")));
  EXPECT_EQ(r.ended, 0);
}

TEST(ExitSequenceTest, AWindowHiddenByTheCloseIsNotHiddenAgainAndTerminateDoesNotAnnounce) {
  {
    Recorder r;
    ExitSequence exit(r.makeSteps());
    test::run(exit.exitApp(true));
    EXPECT_FALSE(r.steps.contains(QStringLiteral("hide")));
  }
  {
    Recorder r;
    ExitSequence exit(r.makeSteps());
    test::run(exit.terminate());
    EXPECT_EQ(r.steps, (QStringList{"pictures", "hide", "tray", "release", "end"}));
  }
}

TEST(ExitSequenceTest, TwoCallersAtOnceMakeOneExit) {
  Recorder r;
  r.hangAnnouncement = true;
  ExitSequence exit(r.makeSteps(std::chrono::milliseconds(100)));
  auto first = exit.exitApp();
  auto second = exit.exitApp();  // the tray's Quit while the close button's exit waits
  EXPECT_TRUE(exit.started());
  test::run(std::move(second));
  test::run(std::move(first));
  EXPECT_EQ(r.steps.count(QStringLiteral("end")), 1);
}

}  // namespace
}  // namespace calvane
