/*
 * Checks the presenter that holds the one visible snack bar, its styling and its running time.
 * Installing it makes it the global host that the show functions reach. Each bar gets a new
 * serial, so a late dismissal can be told from one meant for the current bar. Several tests run on
 * real timers, so their waits are chosen to fall clearly before or after a bar's end.
 */
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "common/SnackBar.h"
#include "ui/shell/SnackBarPresenter.h"

namespace calvane {
namespace {

TEST(SnackBarPresenterTest, ErrorAndInfoBarsCarryTheirStyleDurationAndCloseIcon) {
  SnackBarPresenter presenter;
  presenter.install();
  showErrorSnackBar(QStringLiteral("Port in use"));
  EXPECT_TRUE(presenter.visible());
  EXPECT_EQ(presenter.message(), QStringLiteral("Port in use"));
  EXPECT_EQ(presenter.durationMs(), 10000);
  EXPECT_TRUE(presenter.showCloseIcon());
  EXPECT_EQ(presenter.backgroundRole(), QStringLiteral("error"));
  EXPECT_EQ(presenter.contentRole(), QStringLiteral("onError"));
  EXPECT_FALSE(presenter.iconGlyph().isEmpty());

  bool pressed = false;
  // The action captures a local by reference, so it has to be triggered or replaced before the
  // test returns.
  showInfoSnackBar(QStringLiteral("Saved"), QMarginsF(8, 8, 8, 8), SnackBarAction{QStringLiteral("Open"), [&] { pressed = true; }});
  // An action needs time to be reached: the bar stays 10 s, not the 4 s of a plain notice.
  EXPECT_EQ(presenter.durationMs(), 10000);
  EXPECT_FALSE(presenter.showCloseIcon());
  EXPECT_TRUE(presenter.floating());
  EXPECT_EQ(presenter.actionLabel(), QStringLiteral("Open"));
  EXPECT_EQ(presenter.backgroundRole(), QStringLiteral("default"));
  presenter.triggerAction();
  EXPECT_TRUE(pressed);
  // Triggering the action also closes the bar.
  EXPECT_FALSE(presenter.visible());
}

TEST(SnackBarPresenterTest, ANewBarReplacesTheOldOneAndRunsItsOwnDuration) {
  SnackBarPresenter presenter;
  presenter.install();
  SnackBarOptions first;
  first.message = QStringLiteral("first");
  first.durationMs = 150;
  presenter.show(first);
  const int firstSerial = presenter.serial();
  QTest::qWait(100);
  SnackBarOptions second = first;
  second.message = QStringLiteral("second");
  second.durationMs = 200;
  presenter.show(second);
  EXPECT_NE(presenter.serial(), firstSerial);
  // The old bar's dismissal (a late swipe) no longer touches the new one.
  presenter.dismiss(firstSerial);
  // The serial no longer matches, so the call is ignored.
  EXPECT_TRUE(presenter.visible());
  // By now 220 ms have passed since the first bar, whose time was 150, but only 120 of the second
  // bar's 200. A timer left over from the first would have hidden the second.
  QTest::qWait(120);  // past the first bar's end, within the second's
  EXPECT_TRUE(presenter.visible());
  EXPECT_EQ(presenter.message(), QStringLiteral("second"));
  // Allows about a second for the bar to go, so a slow machine doesn't fail the test.
  for (int i = 0; i < 50 && presenter.visible(); ++i) QTest::qWait(20);
  EXPECT_FALSE(presenter.visible());
}

TEST(SnackBarPresenterTest, BarsWithAnActionStayAtLeastTenSecondsAndPlainOnesKeepTheirOwnTime) {
  SnackBarPresenter presenter;
  presenter.install();
  struct Case { int durationMs; bool action; int shownMs; };
  // An action raises the time to at least 10 s and never shortens it: 4000 becomes 10000, while
  // 15000 stays.
  const Case cases[] = {{4000, false, 4000}, {4000, true, 10000}, {15000, true, 15000}, {10000, false, 10000}};
  for (const auto& c : cases) {
    SnackBarOptions options;
    options.message = QStringLiteral("Moved to Trash");
    options.durationMs = c.durationMs;
    if (c.action) options.action = SnackBarAction{QStringLiteral("Undo"), [] {}};
    presenter.show(options);
    EXPECT_EQ(presenter.durationMs(), c.shownMs) << c.durationMs << (c.action ? " with" : " without") << " an action";
    // Some time may pass between showing and reading, so up to a second less is accepted.
    EXPECT_GT(presenter.remainingMs(), c.shownMs - 1000);
  }
}

TEST(SnackBarPresenterTest, ThePointerOnABarWithAnActionHoldsItsTimeUntilItLeaves) {
  SnackBarPresenter presenter;
  presenter.install();
  SnackBarOptions options;
  options.message = QStringLiteral("Moved to the trash");
  options.action = SnackBarAction{QStringLiteral("Undo"), [] {}};
  presenter.show(options);
  QTest::qWait(50);
  presenter.setHeld(true);
  // Taken while held, so the value must be the same after the wait below.
  const int left = presenter.remainingMs();
  EXPECT_GT(left, 0);
  QTest::qWait(120);
  EXPECT_TRUE(presenter.visible());
  EXPECT_EQ(presenter.remainingMs(), left);

  // A new bar with an action while the pointer still rests there waits too, with its whole time.
  options.message = QStringLiteral("Restored");
  presenter.show(options);
  QTest::qWait(120);
  EXPECT_EQ(presenter.message(), QStringLiteral("Restored"));
  // Exact equality holds only because the new bar's time hasn't started. The hold carries over
  // from the old bar without another call to setHeld.
  EXPECT_EQ(presenter.remainingMs(), presenter.durationMs());

  presenter.setHeld(false);  // its time runs again
  EXPECT_FALSE(presenter.holding());
  const int released = presenter.remainingMs();
  QTest::qWait(120);
  EXPECT_TRUE(presenter.visible());
  // Compared with the value at release and not with a fixed number, so the length of the wait
  // doesn't matter.
  EXPECT_LT(presenter.remainingMs(), released);
}

TEST(SnackBarPresenterTest, APlainNoticeRunsOutUnderAPointerThatRestsOnIt) {
  SnackBarPresenter presenter;
  presenter.install();
  // Set before the bar appears, as when the pointer already rests there. Without an action the
  // hold has no effect, and the 150 ms run out.
  presenter.setHeld(true);
  SnackBarOptions options;
  options.message = QStringLiteral("Copied to clipboard");
  options.durationMs = 150;
  presenter.show(options);
  for (int i = 0; i < 50 && presenter.visible(); ++i) QTest::qWait(20);
  EXPECT_FALSE(presenter.visible());
}

TEST(SnackBarPresenterTest, WithoutAHostNoticesAreOnlyLogged) {
  {
    // The inner scope destroys the presenter while it is installed, and its end must clear the
    // global host. Otherwise the call below would reach a destroyed object.
    SnackBarPresenter presenter;
    presenter.install();
  }
  EXPECT_EQ(snackBarHost(), nullptr);
  // There is nothing to compare: the test passes if the call returns without a host.
  showInfoSnackBar(QStringLiteral("nobody sees this"));
}

}  // namespace
}  // namespace calvane
