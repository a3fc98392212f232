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
  showInfoSnackBar(QStringLiteral("Saved"), QMarginsF(8, 8, 8, 8), SnackBarAction{QStringLiteral("Open"), [&] { pressed = true; }});
  EXPECT_EQ(presenter.durationMs(), 4000);
  EXPECT_FALSE(presenter.showCloseIcon());
  EXPECT_TRUE(presenter.floating());
  EXPECT_EQ(presenter.actionLabel(), QStringLiteral("Open"));
  EXPECT_EQ(presenter.backgroundRole(), QStringLiteral("default"));
  presenter.triggerAction();
  EXPECT_TRUE(pressed);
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
  EXPECT_TRUE(presenter.visible());
  QTest::qWait(120);  // past the first bar's end, within the second's
  EXPECT_TRUE(presenter.visible());
  EXPECT_EQ(presenter.message(), QStringLiteral("second"));
  for (int i = 0; i < 50 && presenter.visible(); ++i) QTest::qWait(20);
  EXPECT_FALSE(presenter.visible());
}

TEST(SnackBarPresenterTest, WithoutAHostNoticesAreOnlyLogged) {
  {
    SnackBarPresenter presenter;
    presenter.install();
  }
  EXPECT_EQ(snackBarHost(), nullptr);
  showInfoSnackBar(QStringLiteral("nobody sees this"));
}

}  // namespace
}  // namespace calvane
