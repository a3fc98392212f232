/*
 * Runs quick, smart, range and subnet scans and discovery restarts against a fixture that records
 * probes, DNS-SD calls, sent announcements and sleeps. A test registers devices and chooses which
 * addresses answer, runs a scan, then compares the recorded calls with the devices left in the
 * registry. The server is started first, because a smart scan does nothing without one.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "discovery/DiscoveryFixture.h"
#include "security/FavoritesNotifier.h"

namespace calvane {
namespace {

using test::DiscoveryFixture;

// Pads the number with zeros to 40 digits, so fp(1) is 39 zeros and a 1. Different numbers give
// different fingerprints of equal length.
QString fp(int n) { return QStringLiteral("%1").arg(n, 40, 10, QLatin1Char('0')); }

class ScanServiceTest : public ::testing::Test, public DiscoveryFixture {
};

TEST_F(ScanServiceTest, QuickScanRefreshesAnswerersRemovesSilentOnesAndIsSpaced) {
  startServer();
  auto& registry = nearby();
  registry.registerDevice(peer(QStringLiteral("10.0.0.5"), fp(1)));
  registry.registerDevice(peer(QStringLiteral("10.0.0.6"), fp(2)));
  probes().answers.insert(QStringLiteral("10.0.0.5"), peer(QStringLiteral("10.0.0.5"), fp(1)));
  // Keeps the first scan in flight while the second one is requested; with instant answers the two
  // might not overlap.
  probes().delayMs = 10;

  // Both scans are requested before either is waited for. The total of two probes is one for each
  // registered device, so the second request added none.
  auto first = scans().quickScan();
  auto second = scans().quickScan();  // waits for the first, sends nothing of its own
  test::run(std::move(first));
  test::run(std::move(second));
  EXPECT_EQ(probes().infoCalls.size(), 2);
  EXPECT_EQ(registry.state().devices.keys(), QStringList{QStringLiteral("10.0.0.5")});

  clock.advanceSeconds(10);
  test::run(scans().quickScan());
  EXPECT_EQ(probes().infoCalls.size(), 2);  // within 20 s of the last one's end
  test::run(registry.quickScan(true));
  EXPECT_EQ(probes().infoCalls.size(), 3);
}

TEST_F(ScanServiceTest, SmartScanLightProbesFavoritesAndRangeButNoSweep) {
  test::run(settings().setScanIpRange(QStringLiteral("10.0.5.1-3")));
  // The two favourites differ in id and fingerprint but share address and port, which shows that
  // probes are merged by address and not by device.
  FavoriteDevice a{QStringLiteral("id1"), fp(1), QStringLiteral("10.0.9.9"), 41283, QStringLiteral("A")};
  FavoriteDevice b{QStringLiteral("id2"), fp(2), QStringLiteral("10.0.9.9"), 41283, QStringLiteral("B")};
  test::run(container.read(favoritesProvider).dispatch(AddOrReplaceFavoriteAction(a)));
  test::run(container.read(favoritesProvider).dispatch(AddOrReplaceFavoriteAction(b)));
  probes().answers.insert(QStringLiteral("10.0.5.2"), peer(QStringLiteral("10.0.5.2"), fp(7)));

  // The range, the favourites and the answer are already in place here, so the missing server
  // alone keeps the scan from probing.
  test::run(scans().smartScan(true));  // no server: nothing at all
  EXPECT_TRUE(probes().infoCalls.isEmpty());

  startServer();
  test::run(scans().smartScan(true));
  // Two favourites at one address: one probe. Then the range's three hosts.
  EXPECT_EQ(probes().infoCalls,
            (QStringList{QStringLiteral("10.0.9.9"), QStringLiteral("10.0.5.1"), QStringLiteral("10.0.5.2"),
                         QStringLiteral("10.0.5.3")}));
  EXPECT_TRUE(nearby().state().devices.contains(QStringLiteral("10.0.5.2")));
  // The flag must be cleared when the scan ends, since QuickScanIfIdleAction does nothing while it
  // is set.
  EXPECT_FALSE(nearby().state().scanningNow);
  // Two smart scans were requested, yet browsing starts once and the settling pause is slept once:
  // the run without a server did neither.
  EXPECT_EQ(mdnsCalls, QStringList{QStringLiteral("startBrowsing")});
  EXPECT_EQ(clock.sleeps.count(ScanService::kSettleMs), 1);
  // The announcement is a forced burst.
  EXPECT_TRUE(QTest::qWaitFor([&] { return sent.size() == 3; }, 1000));
}

TEST_F(ScanServiceTest, RangeSkipsNetworkAndBroadcastAddresses) {
  startServer();
  EXPECT_TRUE(test::run(nearby().scanIpRange({}, 41283, QStringLiteral("10.0.0.250-10.0.1.3"))));
  EXPECT_EQ(probes().infoCalls,
            (QStringList{QStringLiteral("10.0.0.250"), QStringLiteral("10.0.0.251"), QStringLiteral("10.0.0.252"),
                         QStringLiteral("10.0.0.253"), QStringLiteral("10.0.0.254"), QStringLiteral("10.0.1.1"),
                         QStringLiteral("10.0.1.2"), QStringLiteral("10.0.1.3")}));
  EXPECT_FALSE(test::run(nearby().scanIpRange({}, 41283, QStringLiteral("10.0.0.5-2"))));
  EXPECT_FALSE(test::run(nearby().scanIpRange({}, 41283, QStringLiteral("10.0.0.0-10.2.0.0"))));
}

TEST_F(ScanServiceTest, SubnetSweepBoundsConcurrencyAndSkipsKnownAddresses) {
  startServer();
  auto& registry = nearby();
  registry.registerDevice(peer(QStringLiteral("192.168.1.9"), fp(9)));
  probes().answers.insert(QStringLiteral("192.168.1.77"), peer(QStringLiteral("192.168.1.77"), fp(77)));
  // Makes probes overlap, so that maxInFlight reflects the limit of 40 passed to the sweep.
  probes().delayMs = 2;
  test::run(registry.scanSubnet({QStringLiteral("192.168.1.3")}, QStringLiteral("192.168.1.20"), 41283, 40));
  // 254 hosts without ourselves, the excluded favourite and the registered device.
  EXPECT_EQ(probes().infoCalls.size(), 251);
  EXPECT_LE(probes().maxInFlight, 40);
  EXPECT_FALSE(probes().infoCalls.contains(QStringLiteral("192.168.1.0")));
  EXPECT_FALSE(probes().infoCalls.contains(QStringLiteral("192.168.1.255")));
  EXPECT_TRUE(registry.state().devices.contains(QStringLiteral("192.168.1.77")));
  // Addresses being swept are listed in runningIps and must be gone from it once the sweep is
  // over.
  EXPECT_TRUE(registry.state().runningIps.isEmpty());
}

TEST_F(ScanServiceTest, SweepOfAFullSubnetProbesOnlyItself) {
  startServer();
  QStringList excluded;
  for (int host = 1; host <= 254; ++host) excluded << QStringLiteral("10.1.1.%1").arg(host);
  test::run(nearby().scanSubnet(excluded, QStringLiteral("10.1.1.20"), 41283));
  EXPECT_EQ(probes().infoCalls, QStringList{QStringLiteral("10.1.1.20")});
}

TEST_F(ScanServiceTest, RequestsDuringARestartCauseExactlyOneMore) {
  startServer();
  // Each restart stops DNS-SD first; the listener start gives the loop a real wait.
  auto& scan = scans();
  // The first request starts a restart. The other three arrive while it runs and share a single
  // further one, so four requests make two runs, each stopping and starting the advertising once.
  auto first = scan.restartDiscovery();
  auto second = scan.restartDiscovery();
  auto third = scan.restartDiscovery();
  auto fourth = scan.restartDiscovery();
  test::run(std::move(first));
  test::run(std::move(second));
  test::run(std::move(third));
  test::run(std::move(fourth));
  EXPECT_EQ(scan.restartsRun(), 2);
  EXPECT_EQ(mdnsCalls.count(QStringLiteral("stopAdvertising")), 2);
  EXPECT_EQ(mdnsCalls.count(QStringLiteral("startAdvertising:41283")), 2);
  // With nothing running any more, a new request gets a run of its own.
  test::run(scan.restartDiscovery());
  EXPECT_EQ(scan.restartsRun(), 3);
}

TEST_F(ScanServiceTest, RestartWithMulticastOffStopsTheListenerAndScans) {
  test::run(settings().setMulticastScan(false));
  test::run(settings().setMdnsScan(false));
  startServer();
  nearby().registerDevice(peer(QStringLiteral("10.0.0.5"), fp(1)));
  // DNS-SD is stopped even though its setting is off, so anything still active from before ends;
  // neither advertising nor browsing is started again.
  test::run(scans().restartDiscovery());
  EXPECT_FALSE(multicast().isListening());
  EXPECT_EQ(probes().infoCalls, QStringList{QStringLiteral("10.0.0.5")});  // the plain quick scan
  EXPECT_EQ(mdnsCalls, (QStringList{QStringLiteral("stopAdvertising"), QStringLiteral("stopBrowsing")}));
  EXPECT_TRUE(sent.isEmpty());
}

TEST_F(ScanServiceTest, QuickScanActionDoesNothingDuringASmartScan) {
  startServer();
  nearby().registerDevice(peer(QStringLiteral("10.0.0.5"), fp(1)));
  // Takes the place of a running smart scan. The action refused meanwhile is not kept for later
  // and does not count towards the 20 s spacing: the next one probes at once, and only once.
  nearby().setScanningNow(true);
  test::run(scans().dispatch(QuickScanIfIdleAction{}));
  EXPECT_TRUE(probes().infoCalls.isEmpty());
  nearby().setScanningNow(false);
  test::run(scans().dispatch(QuickScanIfIdleAction{}));
  EXPECT_EQ(probes().infoCalls.size(), 1);
}

}  // namespace
}  // namespace calvane
