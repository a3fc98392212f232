/*
 * Checks that changes to network settings become one ordered run of server restart and discovery
 * steps. Writes go through the settings notifier to the follower, whose seams append each action
 * to steps; after settle() a test compares that list. Writes made during a run or inside a batch
 * are gathered into a single pass. The last test uses the default seams instead, to see which
 * favourites are greeted.
 */
#include <gtest/gtest.h>

#include <QCoroTimer>
#include <QSignalSpy>
#include <QTest>
#include <chrono>
#include <functional>
#include <stdexcept>
#include <utility>

#include "discovery/DiscoveryFixture.h"
#include "discovery/SettingsFollower.h"
#include "security/FavoritesNotifier.h"

namespace calvane {
namespace {

using namespace std::chrono_literals;
using test::DiscoveryFixture;

// The follower over a real settings store; what it does to the server and discovery is recorded in
// order. The recorded server restart takes a moment, as the real one does.
class SettingsFollowerTest : public ::testing::Test, public DiscoveryFixture {
 protected:
  // The name and port are stored before the follower exists, so these two writes leave nothing in
  // steps.
  void SetUp() override {
    test::run(settings().setDeviceName(QStringLiteral("Alpha")));
    test::run(settings().setPort(41283));
    SettingsFollowerSeams seams;
    seams.restartServer = [this](QString alias,
                                 int port) -> QCoro::Task<std::optional<std::pair<QString, int>>> {
      // Recorded before anything can fail, so a restart that throws or brings no server back still
      // appears in steps.
      steps << QStringLiteral("restart %1:%2").arg(alias).arg(port);
      // Suspends the restart so that the event loop runs in the middle of it. The function in
      // duringRestart is taken out before it is awaited; otherwise the extra pass it causes would
      // write again and cause yet another.
      co_await QCoro::sleepFor(5ms);
      // Other screens store while the server restarts.
      if (auto writes = std::exchange(duringRestart, {})) co_await writes();
      if (restartThrows) throw std::runtime_error("Address already in use");
      if (!serverComesBack) co_return std::nullopt;
      // As the server does: the name trimmed; it then runs and says so.
      const auto running = std::make_pair(alias.trimmed(), port);
      // Publishes the new state before returning, so the name and port in serverProvider match the
      // returned pair. No real server is opened.
      container.read(serverProvider).setState(ServerState{nullptr, running.first, running.second});
      co_return running;
    };
    seams.clearNearbyDevices = [this] { steps << QStringLiteral("clear nearby"); };
    seams.restartMulticast = [this]() -> QCoro::Task<bool> {
      steps << QStringLiteral("restart multicast");
      co_return true;
    };
    seams.startLightSmartScan = [this] { steps << QStringLiteral("light scan"); };
    seams.greetPairedPeers = [this] { steps << QStringLiteral("hello to paired"); };
    follower = std::make_unique<SettingsFollower>(container, seams);
    follower->start();
  }

  // Storing a setting returns before the restart it causes is over, so steps may be compared only
  // after this, except where a test wants to see the state in between.
  void settle() { test::run(follower->settled()); }

  // Belongs to the derived class and is therefore destroyed before the DiscoveryFixture base that
  // holds the container it uses.
  std::unique_ptr<SettingsFollower> follower;
  QStringList steps;
  // Runs in the next restart only, then is empty again.
  std::function<QCoro::Task<>()> duringRestart;
  // Tested before serverComesBack, so when this is true the value of the other does not matter.
  bool restartThrows = false;
  bool serverComesBack = true;
};

// Being a plain function, it has the pointer copied into its coroutine frame and does not depend
// on the calling lambda staying alive. The settings must outlive the three writes.
QCoro::Task<> writeMore(SettingsNotifier* settings) {
  co_await settings->setMulticastScan(false);
  co_await settings->setMdnsScan(false);
  co_await settings->setPort(50001);
}

// What follows the server restart when the peers have nothing new to hear: the full sequence
// without "hello to paired".
const QStringList kDiscoveryAgain{"clear nearby", "restart multicast", "light scan"};

TEST_F(SettingsFollowerTest, ANewNameOrPortRunsTheWholeSequenceOnceAndStoresWhatTheServerRunsWith) {
  startServer();  // as "Alpha" would run, under another name so that a change shows
  test::run(settings().setDeviceName(QStringLiteral("  Office ")));
  settle();
  // The restart receives the name untrimmed: the space of the format plus the two leading ones
  // make three before Office, and one more stands before the colon. Greeting comes after the old
  // devices are cleared and before multicast restarts.
  EXPECT_EQ(steps, QStringList({"restart   Office :41283", "clear nearby", "hello to paired",
                                "restart multicast", "light scan"}));
  // The trimmed name is stored back, and that write is no new request.
  EXPECT_EQ(settings().state().deviceName, QStringLiteral("Office"));

  steps.clear();
  // Changes only the port. The name in the next step has no spaces, which shows that the restart
  // reads the trimmed name from the settings.
  test::run(settings().setPort(50000));
  settle();
  EXPECT_EQ(steps, QStringList({"restart Office:50000", "clear nearby", "hello to paired",
                                "restart multicast", "light scan"}));
}

TEST_F(SettingsFollowerTest, SettingsOfABatchAreAppliedOnceWhenItEnds) {
  {
    // Changes are held back until this object is destroyed at the closing brace. Until then the
    // follower reports busy although no step has run, and settle() comes after the block.
    SettingsNotifier::Batch batch = settings().batch();
    test::run(settings().setPort(50000));
    test::run(settings().setMulticastGroup(QStringLiteral("224.0.0.200")));
    test::run(settings().setMulticastPort(5000));
    test::run(settings().setMulticastScan(false));
    test::run(settings().setMdnsScan(false));
    EXPECT_TRUE(steps.isEmpty());
    EXPECT_TRUE(follower->busy());
  }
  settle();
  // The filter keeps the server and the multicast restarts. Five writes lead to one of each, and
  // multicast gets its restart even with its scan switched off, since that is how a listener is
  // stopped.
  EXPECT_EQ(steps.filter(QStringLiteral("restart ")),
            QStringList({"restart Alpha:50000", "restart multicast"}));
}

TEST_F(SettingsFollowerTest, WritesDuringAnApplyCauseExactlyOneMorePass) {
  // The first pass restarts on port 50000, and three settings are written while it runs. They
  // share one second pass on 50001, where a pass for each write would give four in all.
  duringRestart = [this] { return writeMore(&settings()); };
  test::run(settings().setPort(50000));
  settle();
  EXPECT_EQ(
      steps.filter(QStringLiteral("restart ")),
      QStringList({"restart Alpha:50000", "restart multicast", "restart Alpha:50001", "restart multicast"}));
}

TEST_F(SettingsFollowerTest, OnlyNetworkSettingsCountAndAnUnchangedNameStillStartsAMissingServer) {
  // Neither the cursor setting nor the scan range affects the server or the listener, so no step
  // follows.
  test::run(settings().setIncludeCursor(false));
  test::run(settings().setScanIpRange(QStringLiteral("192.168.0.1-99")));
  settle();
  EXPECT_TRUE(steps.isEmpty());

  // No server runs: storing the same name asks for one, and its peers hear of it.
  test::run(settings().setDeviceName(QStringLiteral("Alpha")));
  settle();
  EXPECT_EQ(steps, QStringList({"restart Alpha:41283", "clear nearby", "hello to paired", "restart multicast",
                                "light scan"}));

  // Restarted under the name and port it ran with: nothing new for the peers.
  steps.clear();
  // Storing an unchanged name still restarts the server, but name and port equal those it already
  // ran with, so the greeting is left out.
  test::run(settings().setDeviceName(QStringLiteral("Alpha")));
  settle();
  EXPECT_EQ(steps, QStringList({"restart Alpha:41283"}) + kDiscoveryAgain);
}

TEST_F(SettingsFollowerTest, AServerThatFailsOrDoesNotComeBackLeavesTheSettingsAndStillRestartsDiscovery) {
  QSignalSpy failures(follower.get(), &SettingsFollower::failed);
  // The port differs in each round, 50000 and then 50001, so the recorded step shows that this
  // round's own write caused the restart.
  for (const bool throws : {true, false}) {
    SCOPED_TRACE(throws ? "throws" : "no server");
    restartThrows = throws;
    serverComesBack = false;
    steps.clear();
    test::run(settings().setPort(throws ? 50000 : 50001));
    settle();
    EXPECT_EQ(steps, QStringList({QStringLiteral("restart Alpha:%1").arg(throws ? 50000 : 50001)}) +
                         kDiscoveryAgain);
    EXPECT_EQ(settings().state().deviceName, QStringLiteral("Alpha"));
  }
  // Two rounds, one signal: failed is emitted for the exception, not for a restart that returns no
  // server. The assertion stops the test here, as the next line would read past the end of an
  // empty spy.
  ASSERT_EQ(failures.size(), 1);
  EXPECT_EQ(failures.at(0).at(0).toString(), QStringLiteral("Address already in use"));
}

TEST(SettingsFollowerDefaults, HelloGoesToEveryPairedFavouriteAtItsAddress) {
  DiscoveryFixture fixture;
  auto& favorites = fixture.container.read(favoritesProvider);
  FavoriteDevice paired{.id = QStringLiteral("a"),
                        .fingerprint = QString(40, QLatin1Char('1')),
                        .ip = QStringLiteral("10.0.0.5"),
                        .port = 41290,
                        .alias = QStringLiteral("Bravo")};
  paired.pairId = QStringLiteral("p");
  // A copy that differs in id, fingerprint and address and has no pairId, which makes it a
  // favourite that is saved but not paired.
  FavoriteDevice saved = paired;
  saved.id = QStringLiteral("b");
  saved.fingerprint = QString(40, QLatin1Char('2'));
  saved.ip = QStringLiteral("10.0.0.6");
  saved.pairId.reset();
  test::run(favorites.dispatch(AddOrReplaceFavoriteAction{paired}));
  test::run(favorites.dispatch(AddOrReplaceFavoriteAction{saved}));
  fixture.startServer(50000);

  // The greeting is started without a task to wait for, so the test polls for the first hello and
  // then allows 20 ms for an unwanted second one. The expected port 41290 is the favourite's, not
  // the 50000 of our own server.
  defaultSettingsFollowerSeams(fixture.container).greetPairedPeers();
  EXPECT_TRUE(QTest::qWaitFor([&] { return !fixture.probes().helloCalls.isEmpty(); }, 2000));
  QTest::qWait(20);
  EXPECT_EQ(fixture.probes().helloCalls, QStringList({"10.0.0.5:41290"}));
}

}  // namespace
}  // namespace calvane
