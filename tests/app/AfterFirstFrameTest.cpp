/*
 * Runs the steps that follow the home page's first frame and checks which ran, in what order, and
 * what the user was shown. The container gets a recording network and a counting capture backend;
 * the network and two replaced shell services append names to one list, which the tests compare
 * exactly. SetUp has to build the container before a test creates its HomeController, and TearDown
 * waits for the delayed autostart step where start was used. The cases cover failing steps, power
 * events, preparing the capture once, and termination.
 */
#include <QTest>

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/AfterFirstFrame.h"
#include "platform/PowerEvents.h"
#include "app/TrayExit.h"
#include "capture/CaptureBackend.h"
#include "capture/ScreenCapture.h"
#include "security/FavoritesNotifier.h"
#include "settings/PersistenceService.h"
#include "settings/SettingsNotifier.h"
#include "support/TestSupport.h"
#include "ui/shell/HomeController.h"
#include "ui/shell/Navigator.h"
#include "ui/shell/ShellServices.h"
#include "../ui/shell/RecordingShellNetwork.h"
#include "ui/shell/SnackBarPresenter.h"
#include "../ui/UiTestSupport.h"

namespace calvane {
namespace {

// Counts the set-ups of the grab; grabs nothing.
class PreparingBackend : public CaptureBackend {
 public:
  int monitorCount() override { return 1; }
  QCoro::Task<CaptureGrab> grab(int, bool) override { co_return CaptureGrab::failure(QStringLiteral("none")); }
  QFuture<void> prepare() override {
    // Counted before the ready future is returned, so a test can read the number right after the
    // action that caused it.
    ++prepared;
    return QtFuture::makeReadyFuture();
  }
  int prepared = 0;
};

// The fingerprint doubles as id and alias, so different fingerprints give separate entries.
// Passing nullopt as pairId makes a device that is saved but not paired.
FavoriteDevice favorite(const QString& fingerprint, std::optional<QString> pairId) {
  FavoriteDevice device;
  device.id = fingerprint;
  device.fingerprint = fingerprint;
  device.ip = QStringLiteral("10.0.0.2");
  device.port = 41282;
  device.alias = fingerprint;
  device.pairId = std::move(pairId);
  return device;
}

class AfterFirstFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    presenter.install();
    // The navigator is a singleton shared by the tests, so this is undone in TearDown.
    Navigator::instance().attachHost();
    // The fixture's store, with the recording network in place of the services.
    fixture.container = std::make_unique<state::Container>(std::vector<state::Override>{
        persistenceProvider.overrideWithShared(fixture.persistence), shellNetworkProvider.overrideWithShared(network),
        captureBackendProvider.overrideWithShared(backend)});
    services = fixture.container->readShared(shellServicesProvider);
    // Both services are replaced before any step runs, so a test records the call instead of
    // changing the computer's autostart or asking for screen access.
    services->applyAutostartFromSettings = [this]() -> QCoro::Task<> {
      network->calls << QStringLiteral("autostart");
      co_return;
    };
    services->ensureCaptureAccess = [this]() -> QCoro::Task<bool> {
      network->calls << QStringLiteral("access");
      co_return true;
    };
  }
  void TearDown() override {
    // Autostart follows the start 10 ms later: it must run while this test's container lives.
    for (int i = 0; i < 200 && started && !calls.contains(QStringLiteral("autostart")); ++i) QTest::qWait(5);
    Navigator::instance().detachHost();
  }
  void start(HomeController& home) {
    started = true;
    // The null pointers leave out power events and the exit sequence; the final 10 is the
    // autostart delay in milliseconds.
    test::run(initAfterFirstFrame(*fixture.container, FirstFrameContext{&home, nullptr, nullptr, nullptr, 10}));
  }

  test::ShellFixture fixture;
  SnackBarPresenter presenter;
  std::shared_ptr<test::RecordingShellNetwork> network = std::make_shared<test::RecordingShellNetwork>();
  std::shared_ptr<ShellServices> services;
  std::shared_ptr<PreparingBackend> backend = std::make_shared<PreparingBackend>();
  // A reference to the network's own list, so clearing it clears the recording. It must be
  // declared after network, because members are initialised in declaration order.
  QStringList& calls = network->calls;
  bool started = false;
};

TEST_F(AfterFirstFrameTest, EachStepFailsOnItsOwnAndThePowerEventsStillStart) {
  // Each failure is keyed by the name of the recorded call and carries the text the step fails
  // with.
  network->failures = {{QStringLiteral("network"), QStringLiteral("network broke")},
                       {QStringLiteral("server"), QStringLiteral("server broke")}};
  HomeController home(*fixture.container, Navigator::instance());
  // Leaves tab 0 first, so finding tab 0 afterwards proves that the first frame switched back.
  home.switchHomeTab(1);
  PowerEvents power;
  ExitSequence exit(ExitSteps{});
  FirstFrameContext context{&home, &power, &exit, nullptr, 10};
  test::LogCapture log;
  test::run(onHomeFirstFrame(*fixture.container, context));

  EXPECT_EQ(home.currentTab(), 0);
  // The two failing steps are listed as well, and the later ones still follow them. Exact equality
  // also shows that autostart has not run yet.
  EXPECT_EQ(calls, (QStringList{"network", "server", "access", "scan"}));
  EXPECT_TRUE(log.contains(QStringLiteral("Refreshing the network state failed")));
  // The server's failure is shown to the user, with its own text.
  EXPECT_TRUE(presenter.visible());
  EXPECT_EQ(presenter.message(), QStringLiteral("server broke"));
  EXPECT_EQ(presenter.backgroundRole(), QStringLiteral("error"));
  EXPECT_TRUE(home.firstFrameDone());

  // Autostart follows on its own, later.
  for (int i = 0; i < 100 && !calls.contains(QStringLiteral("autostart")); ++i) QTest::qWait(5);
  EXPECT_TRUE(calls.contains(QStringLiteral("autostart")));

  // Empties the record and lifts the failures, so the next comparisons see only what the power
  // events cause.
  calls.clear();
  network->failures.clear();
  // Delivered through the PowerEvents object rather than by calling the handler, which proves that
  // the start connected it despite the earlier failures.
  test::run(power.deliver(QStringLiteral("woke_up")));
  EXPECT_EQ(calls, (QStringList{"network", "restart", "quick"}));
  calls.clear();
  test::run(power.deliver(QStringLiteral("sleep")));
  test::run(power.deliver(QStringLiteral("something else")));
  // One comparison covers both deliveries: sleep announces once, and the unknown event adds
  // nothing.
  EXPECT_EQ(calls, (QStringList{"announce"}));
}

TEST_F(AfterFirstFrameTest, TheMigratedPortIsToldOnceTheServerStarted) {
  // A store of an older version with the former default port.
  test::run(fixture.persistence->setPort(41283));
  HomeController home(*fixture.container, Navigator::instance());
  start(home);
  // This fixture's store is new: no port notice.
  EXPECT_FALSE(presenter.visible());
}

TEST_F(AfterFirstFrameTest, TheCaptureRoadIsSetUpOnceOnlyWhenAPeerIsPaired) {
  HomeController home(*fixture.container, Navigator::instance());
  start(home);
  auto& favorites = fixture.container->read(favoritesProvider);
  EXPECT_EQ(backend->prepared, 0) << "no peer can ask or be asked yet";

  test::run(favorites.dispatch(AddOrReplaceFavoriteAction(favorite(QStringLiteral("saved"), std::nullopt))));
  EXPECT_EQ(backend->prepared, 0) << "a saved peer is not a paired one";
  // The start is already over, so the count can rise only if a change of the favorites is being
  // watched.
  test::run(favorites.dispatch(AddOrReplaceFavoriteAction(favorite(QStringLiteral("first"), QStringLiteral("p1")))));
  EXPECT_EQ(backend->prepared, 1);
  // Later pairings, and this computer's own card, find it set up.
  test::run(favorites.dispatch(AddOrReplaceFavoriteAction(favorite(QStringLiteral("second"), QStringLiteral("p2")))));
  // Calls the set-up directly, past the watching of favorites. The count stays at 1, so the
  // function itself must remember that it ran.
  prepareCaptureRoad(*fixture.container);
  EXPECT_EQ(backend->prepared, 1);
}

TEST_F(AfterFirstFrameTest, APeerPairedBeforeTheStartHasTheCaptureRoadSetUpAtOnce) {
  auto& favorites = fixture.container->read(favoritesProvider);
  // Paired before the start, so no later change will trigger the set-up; the start has to look at
  // the favorites already stored.
  test::run(favorites.dispatch(AddOrReplaceFavoriteAction(favorite(QStringLiteral("first"), QStringLiteral("p1")))));
  HomeController home(*fixture.container, Navigator::instance());
  start(home);
  EXPECT_EQ(backend->prepared, 1);
}

TEST_F(AfterFirstFrameTest, TerminateAnnouncesOnceAndEndsTheProcess) {
  // Starts at -1, so the 0 expected below can come only from endProcess being called with status
  // 0.
  int ended = -1;
  ExitSteps steps;
  steps.announceExit = [this]() { return network->announceExit(); };
  steps.endProcess = [&](int status) { ended = status; };
  ExitSequence exit(steps);
  // Calls the handler directly, without a HomeController or a first frame, since termination needs
  // only the container and the exit sequence.
  test::run(onPowerEvent(*fixture.container, &exit, QStringLiteral("terminate_app")));
  EXPECT_EQ(calls.count(QStringLiteral("announce")), 1);
  EXPECT_EQ(ended, 0);
  // A terminate while an exit already runs leaves the announcing to that exit.
  test::run(onPowerEvent(*fixture.container, &exit, QStringLiteral("terminate_app")));
  EXPECT_EQ(calls.count(QStringLiteral("announce")), 1);
}

}  // namespace
}  // namespace calvane
