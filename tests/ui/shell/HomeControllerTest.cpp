/*
 * Drives the home screen's controller with a real navigator and snack bar presenter, while the
 * shell's network calls go to a recorder. A flow such as restarting the server therefore runs
 * whole: the controller opens a route, the test answers it through the event loop, and the
 * recorded calls and the visible notice show what followed. Tests create their controllers
 * themselves, and a new one starts with its start-up marks unset, while the container's state
 * lasts for the whole test.
 */
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

#include "common/SnackBar.h"
#include "settings/SettingsNotifier.h"
#include "ui/shell/HomeController.h"
#include "ui/shell/Navigator.h"
#include "ui/shell/ShellServices.h"
#include "ui/shell/RecordingShellNetwork.h"
#include "ui/shell/SnackBarPresenter.h"
#include "ui/UiTestSupport.h"

namespace calvane {
namespace {

class HomeControllerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    presenter.install();
    // Takes the place of the fixture's own container, so that the recorder is in use from the
    // first read. The test keeps a share of the network and can set failures and read calls.
    fixture.container = std::make_unique<state::Container>(std::vector<state::Override>{
        persistenceProvider.overrideWithShared(fixture.persistence), shellNetworkProvider.overrideWithShared(network)});
    // Comes from the same container the controllers get, so changing the running state here
    // reaches them.
    services = fixture.container->readShared(shellServicesProvider);
    navigator.attachHost();
  }

  // Answers the next route the navigator opens, as the sheet's button or a dismissal would.
  void answerNextRoute(QVariant answer) {
    // Answers one route only, so call it again before each flow, and before the flow starts.
    QObject::connect(
        &navigator, &Navigator::routeOpened, &navigator,
        [this, answer](int id, int, const QUrl& source, const QVariantMap&) {
          opened << source.fileName();
          // Queued, so the route is closed after the call that opened it has returned. An invalid
          // QVariant counts as a dismissal.
          QMetaObject::invokeMethod(&navigator, [this, id, answer] { navigator.popRoute(id, answer); },
                                    Qt::QueuedConnection);
        },
        Qt::SingleShotConnection);
  }

  test::ShellFixture fixture;
  Navigator navigator;
  SnackBarPresenter presenter;
  std::shared_ptr<test::RecordingShellNetwork> network = std::make_shared<test::RecordingShellNetwork>();
  std::shared_ptr<ShellServices> services;
  QStringList opened;
};

TEST_F(HomeControllerTest, SwitchingTabsMovesTheProviderAndThePageTogether) {
  HomeController home(*fixture.container, navigator);
  QSignalSpy spy(&home, &HomeController::currentTabChanged);
  home.switchHomeTab(2);
  EXPECT_EQ(home.currentTab(), 2);
  EXPECT_EQ(fixture.container->read(homeTabProvider).state(), HomeTab::devices);
  // Moving both the provider and the page counts as one change.
  EXPECT_EQ(spy.count(), 1);
  home.switchHomeTab(9);  // no such tab
  EXPECT_EQ(home.currentTab(), 2);
}

TEST_F(HomeControllerTest, NarrowLayoutShowsSettingsAndAboutOnlyAsPages) {
  HomeController home(*fixture.container, navigator);
  // Wide: every entry is a tab.
  home.onHomeDestinationSelected(3, false);
  EXPECT_EQ(home.currentTab(), 3);
  // Narrowing the window while settings shows goes back to capture.
  home.onLayoutChanged(true);
  EXPECT_EQ(home.currentTab(), 0);
  // Narrow: settings and about are pushed, the tab stays.
  home.onHomeDestinationSelected(1, true);
  home.onHomeDestinationSelected(3, true);
  home.onHomeDestinationSelected(4, true);
  // Entry 1 is still a tab, so it is selected; entries 3 and 4 became the two pages on the
  // navigator.
  EXPECT_EQ(home.currentTab(), 1);
  EXPECT_EQ(navigator.depth(), 2);
  EXPECT_EQ(navigator.kindOf(navigator.topRoute()), RouteKind::page);
}

TEST_F(HomeControllerTest, ServerErrorShowsOnlyAfterTheFirstFrameWorkAndWhileNoServerRuns) {
  HomeController home(*fixture.container, navigator);
  EXPECT_FALSE(home.serverError());
  home.setFirstFrameDone();
  // No server runs in a new fixture, so finishing the first frame work is enough to raise the
  // error.
  EXPECT_TRUE(home.serverError());
  QSignalSpy spy(&home, &HomeController::serverErrorChanged);
  services->setServerRunning(true);
  EXPECT_FALSE(home.serverError());
  EXPECT_EQ(spy.count(), 1);
}

TEST_F(HomeControllerTest, StartUpSettlesOnceBothTheFirstFrameWorkAndTheTabsBuiltAheadAreDone) {
  for (const bool tabsFirst : {true, false}) {
    HomeController home(*fixture.container, navigator);
    QSignalSpy settled(&home, &HomeController::startUpSettled);
    if (tabsFirst) home.notifyTabsBuiltAhead(); else home.setFirstFrameDone();
    EXPECT_EQ(settled.count(), 0) << "tabs first: " << tabsFirst;
    if (tabsFirst) home.setFirstFrameDone(); else home.notifyTabsBuiltAhead();
    // Both reports come again after start-up has settled, and the count must stay at 1.
    home.notifyTabsBuiltAhead();
    home.setFirstFrameDone();
    EXPECT_EQ(settled.count(), 1) << "tabs first: " << tabsFirst;
  }
}

TEST_F(HomeControllerTest, RestartSheetRestartsOnlyWhenConfirmed) {
  struct Case {
    const char* name;
    QVariant answer;
    bool fails;
    int restarts, scans;
    QString notice;
  };
  // A failed restart is still recorded as a call, but the quick scan after it is not reached and
  // the error's own text becomes the notice.
  const Case cases[] = {
      {"confirmed", QVariant(true), false, 1, 1, QStringLiteral("Server restarted")},
      {"dismissed", QVariant(), false, 0, 0, QString()},
      {"restart fails", QVariant(true), true, 1, 0, QStringLiteral("Address already in use")},
  };
  for (const auto& c : cases) {
    HomeController home(*fixture.container, navigator);
    network->calls.clear();
    network->failures.clear();
    if (c.fails) network->failures.insert(QStringLiteral("restart server"), QStringLiteral("Address already in use"));
    // Shows and dismisses an empty bar, so a notice from the previous case can't be taken for this
    // one's.
    SnackBarOptions none;
    presenter.show(none);
    presenter.dismiss(presenter.serial());
    answerNextRoute(c.answer);
    test::run(home.confirmRestartServerFlow());
    EXPECT_EQ(opened.last(), QStringLiteral("MessageSheet.qml")) << c.name;
    EXPECT_EQ(network->calls.count(QStringLiteral("restart server")), c.restarts) << c.name;
    EXPECT_EQ(network->calls.count(QStringLiteral("quick")), c.scans) << c.name;
    EXPECT_EQ(presenter.visible() ? presenter.message() : QString(), c.notice) << c.name;
  }
}

TEST_F(HomeControllerTest, GalleryZoomButtonTogglesTheSetting) {
  HomeController home(*fixture.container, navigator);
  QSignalSpy spy(&home, &HomeController::settingsChanged);
  home.toggleGalleryZoom();
  // Waits for the stored change for about 500 ms at most. Running out of time is not an error
  // here; the checks below then fail.
  for (int i = 0; i < 50 && spy.isEmpty(); ++i) QTest::qWait(10);
  EXPECT_EQ(home.galleryZoom(), 1);
  EXPECT_EQ(fixture.persistence->getGalleryZoom(), 1);
  home.toggleGalleryZoom();
  // The spy still counts the first toggle, so the second change is the one that makes 2.
  for (int i = 0; i < 50 && spy.count() < 2; ++i) QTest::qWait(10);
  EXPECT_EQ(home.galleryZoom(), 0);
}

}  // namespace
}  // namespace calvane
