/*
 * Tests the device registry: how sightings are merged, how long presence is remembered, and when
 * silent peers are probed and removed. Devices are keyed by address while presence is keyed by
 * fingerprint, so a peer can move and keep its history. Tests script the answers in probes(), step
 * the clock by hand and run heartbeat passes directly, then read the recorded calls and log lines.
 * A peer without a scripted answer fails its probe. Heartbeat passes do nothing unless a server
 * was started first.
 */
#include <gtest/gtest.h>

#include <QTest>

#include "discovery/DiscoveryFixture.h"
#include "protocol/SendService.h"
#include "security/FavoritesNotifier.h"

namespace calvane {
namespace {

using test::DiscoveryFixture;

// Lower case with letters in them, so that toUpper() gives a different string in the tests on
// letter case.
const QString kFpA = QStringLiteral("aaaa000000000000000000000000000000000001");
const QString kFpB = QStringLiteral("bbbb000000000000000000000000000000000002");
const QString kFpC = QStringLiteral("cccc000000000000000000000000000000000003");

// GoogleTest builds a new object for each test, so the fixture's members start afresh every time.
class NearbyDevicesTest : public ::testing::Test, public DiscoveryFixture {};

TEST_F(NearbyDevicesTest, RegisterMergesByFingerprint) {
  auto& registry = nearby();
  int published = 0;
  // Counts published states, which shows whether a registration changed anything that listeners
  // would see.
  registry.listen([&](const auto&, const auto&) { ++published; });

  registry.registerDevice(peer(QStringLiteral("10.0.0.5"), kFpA, QStringLiteral("Alpha")));
  EXPECT_TRUE(logged(QStringLiteral("[TCP] Discovered Alpha, 10.0.0.5")));
  EXPECT_EQ(published, 1);

  // Equal in every field: no new state and no line, but the sighting is stamped again.
  registry.addPendingCheck(kFpA);
  clock.advanceSeconds(50);
  const int lines = logLines().size();
  registry.registerDevice(peer(QStringLiteral("10.0.0.5"), kFpA, QStringLiteral("Alpha")));
  EXPECT_EQ(published, 1);
  EXPECT_EQ(logLines().size(), lines);
  // Both stamps show the time of the second registration, 50 s after the first. A sighting also
  // settles the pending check, as the peer has just proved to be there.
  EXPECT_EQ(registry.lastDiscoveredAt(QStringLiteral("10.0.0.5")), clock.now);
  EXPECT_EQ(registry.presence(kFpA)->lastCheck, clock.now);
  EXPECT_FALSE(registry.pendingChecks().contains(kFpA));

  // The same fingerprint at a new address moves there.
  registry.registerDevice(peer(QStringLiteral("10.0.0.9"), kFpA, QStringLiteral("Alpha")));
  EXPECT_TRUE(logged(QStringLiteral("[TCP] Updated Alpha, 10.0.0.5 => 10.0.0.9")));
  // The old address must go, or one peer would be listed twice. Its discovery time goes with it,
  // while the presence entry stays because it hangs on the fingerprint.
  EXPECT_EQ(registry.state().devices.keys(), QStringList{QStringLiteral("10.0.0.9")});
  EXPECT_FALSE(registry.lastDiscoveredAt(QStringLiteral("10.0.0.5")));
  ASSERT_NE(registry.presence(kFpA), nullptr);

  // Same address, same fingerprint, new name: updated in place.
  registry.registerDevice(peer(QStringLiteral("10.0.0.9"), kFpA, QStringLiteral("Alpha 2")));
  EXPECT_TRUE(logged(QStringLiteral("[TCP] Updated Alpha 2, 10.0.0.9")));

  // Another fingerprint at that address replaces it and counts as discovered.
  registry.registerDevice(peer(QStringLiteral("10.0.0.9"), kFpB, QStringLiteral("Beta")));
  EXPECT_TRUE(logged(QStringLiteral("[TCP] Discovered Beta, 10.0.0.9")));
  EXPECT_EQ(registry.state().devices.size(), 1);
  EXPECT_NE(registry.presence(kFpA), nullptr);  // kept until pruning finds it silent
}

TEST_F(NearbyDevicesTest, RemovalAndLookupsIgnoreLetterCase) {
  auto& registry = nearby();
  registry.registerDevice(peer(QStringLiteral("10.0.0.5"), kFpA, QStringLiteral("Alpha")));
  EXPECT_EQ(registry.findByFingerprint(kFpA.toUpper())->ip, QStringLiteral("10.0.0.5"));
  EXPECT_EQ(registry.ipOfFingerprint(kFpA), QStringLiteral("10.0.0.5"));
  // An empty or absent fingerprint matches nothing.
  EXPECT_FALSE(registry.findByFingerprint(QString()));
  EXPECT_FALSE(registry.findByFingerprint(std::nullopt));

  // False means that nothing was removed: first because the address is unknown, then because the
  // fingerprint given does not belong to the device there.
  EXPECT_FALSE(registry.removeDevice(QStringLiteral("10.0.0.77")));
  EXPECT_FALSE(registry.removeDevice(QStringLiteral("10.0.0.5"), kFpB));
  EXPECT_TRUE(logged(QStringLiteral("[UDP] Ignored exit announcement from 10.0.0.5 with mismatched fingerprint")));
  EXPECT_TRUE(registry.removeDevice(QStringLiteral("10.0.0.5"), kFpA.toUpper()));
  EXPECT_TRUE(registry.state().devices.isEmpty());
  // An explicit removal forgets the presence entry at once, unlike the replacement at the same
  // address in the test above.
  EXPECT_EQ(registry.presence(kFpA), nullptr);
}

TEST_F(NearbyDevicesTest, PresencePrunesAtMostEvery30SecondsAndKeepsRegisteredDevices) {
  auto& registry = nearby();
  registry.registerDevice(peer(QStringLiteral("10.0.0.5"), kFpA));
  registry.markUdpPresence(kFpB);  // first mark prunes (nothing to prune yet)
  registry.markMdnsPresence(QString());
  clock.advanceSeconds(301);
  // B is dropped after 301 s of silence. A has been silent just as long but is registered, and
  // registered devices are not pruned.
  registry.markUdpPresence(kFpC);  // prunes: B silent for 301 s and unregistered
  EXPECT_EQ(registry.presence(kFpB), nullptr);
  EXPECT_NE(registry.presence(kFpA), nullptr);
  clock.advanceSeconds(295);
  // This is 596 s after the start and C was marked at 301 s, hence 295 s of silence.
  registry.markUdpPresence(kFpB);  // prunes; C, silent for 295 s, stays
  clock.advanceSeconds(10);
  registry.markUdpPresence(kFpB);  // within 30 s of that prune: C survives although silent for 305 s
  EXPECT_NE(registry.presence(kFpC), nullptr);
  clock.advanceSeconds(30);
  registry.markUdpPresence(kFpB);
  // Now 40 s after the last prune, so pruning runs again. C has been silent for 335 s and goes.
  EXPECT_EQ(registry.presence(kFpC), nullptr);
}

TEST_F(NearbyDevicesTest, MdnsLossChecksTheDevicePromptly) {
  // Without a running server the check set off by the loss would do nothing.
  startServer();
  auto& registry = nearby();
  registry.registerDevice(peer(QStringLiteral("10.0.0.5"), kFpA));
  registry.markMdnsPresence(kFpA);
  registry.markMdnsPresence(kFpC);

  registry.onMdnsLost(kFpC, QStringLiteral("10.9.9.9"), 1);  // unknown device: only forgets its sighting
  // The entry itself remains, with only its mDNS time cleared. No check is queued, since no
  // registered device has this fingerprint or endpoint.
  EXPECT_FALSE(registry.presence(kFpC)->lastMdns);
  EXPECT_TRUE(registry.pendingChecks().isEmpty());

  // Found by endpoint although the record carried no fingerprint; the device answers, so it stays.
  probes().answers.insert(QStringLiteral("10.0.0.5"), peer(QStringLiteral("10.0.0.5"), kFpA));
  registry.onMdnsLost(QString(), QStringLiteral("10.0.0.5"), 41283);
  EXPECT_FALSE(registry.presence(kFpA)->lastMdns);
  // Keeps the event loop turning until the pass has ended, for 1 s at most.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !registry.heartbeatRunning(); }, 1000));
  // One request is enough: the device answered, so nothing stays pending and no follow-up is
  // scheduled.
  EXPECT_EQ(probes().infoCalls, QStringList{QStringLiteral("10.0.0.5")});
  EXPECT_TRUE(registry.pendingChecks().isEmpty());
  EXPECT_FALSE(registry.followUpPending());
}

TEST_F(NearbyDevicesTest, HeartbeatRemovesSilentPeersAfterOneOrTwoFailures) {
  // No answers are scripted, so each probe in this test fails. A peer that was never heard
  // passively is removed at its first failure, one heard over UDP only at its second.
  startServer();
  auto& registry = nearby();
  registry.registerDevice(peer(QStringLiteral("10.0.0.5"), kFpA, QStringLiteral("Quiet")));
  registry.registerDevice(peer(QStringLiteral("10.0.0.6"), kFpB, QStringLiteral("Seen")));
  registry.markUdpPresence(kFpB);
  clock.advanceSeconds(31);  // both due (30 s for peers not seen passively)
  registry.markUdpPresence(kFpB);  // B seen recently: due only after 180 s...
  registry.addPendingCheck(kFpB);  // ...but pending checks go first anyway

  test::run(registry.runHeartbeatPass());
  // B is probed although it is not due, because its pending check overrides the interval.
  EXPECT_EQ(probes().infoCalls.size(), 2);
  EXPECT_TRUE(logged(QStringLiteral("[TCP] Removed Quiet, 10.0.0.5 after 1 failed heartbeat checks")));
  EXPECT_TRUE(registry.state().devices.contains(QStringLiteral("10.0.0.6")));
  EXPECT_EQ(registry.presence(kFpB)->failedChecks, 1);
  EXPECT_TRUE(registry.pendingChecks().contains(kFpB));  // stays pending: re-checked by the follow-up

  // The clock has not moved, so B is probed again only because it is still pending. This second
  // failure removes it.
  test::run(registry.runHeartbeatPass());
  EXPECT_TRUE(logged(QStringLiteral("[TCP] Removed Seen, 10.0.0.6 after 2 failed heartbeat checks")));
  EXPECT_TRUE(registry.state().devices.isEmpty());
}

TEST_F(NearbyDevicesTest, HeartbeatPassProbesAtMostEightInRegistryOrder) {
  startServer();
  auto& registry = nearby();
  // Ten devices, two more than one pass may probe.
  for (int i = 10; i < 20; ++i) {
    const QString ip = QStringLiteral("10.0.0.%1").arg(i);
    // Pads the number with zeros to 40 digits, which gives each device a fingerprint of its own.
    const QString fp = QStringLiteral("%1").arg(i, 40, 10, QLatin1Char('0'));
    registry.registerDevice(peer(ip, fp));
    probes().answers.insert(ip, peer(ip, fp));
  }
  // The delay keeps the probes open together. If they answered at once, the highest number in
  // flight could stay below 8.
  probes().delayMs = 5;
  clock.advanceSeconds(31);
  test::run(registry.runHeartbeatPass());
  EXPECT_EQ(probes().infoCalls.size(), 8);
  EXPECT_EQ(probes().maxInFlight, 8);
  EXPECT_EQ(probes().infoCalls.mid(0, 8).contains(QStringLiteral("10.0.0.18")), false);
  test::run(registry.runHeartbeatPass());
  // The eight just probed are not due again at the same clock time, which leaves the last two for
  // this pass.
  EXPECT_EQ(probes().infoCalls.mid(8), (QStringList{QStringLiteral("10.0.0.18"), QStringLiteral("10.0.0.19")}));
  EXPECT_EQ(registry.state().devices.size(), 10);
}

TEST_F(NearbyDevicesTest, HeartbeatLeavesBusyPeersAloneAndIdlesWithoutServerOrDuringScans) {
  auto& registry = nearby();
  registry.registerDevice(peer(QStringLiteral("10.0.0.5"), kFpA));
  // Long enough for a pass to drop the peer by age alone, so its survival in the next steps shows
  // that those passes did nothing to it.
  clock.advanceSeconds(700);  // stale
  test::run(registry.runHeartbeatPass());  // no server: nothing happens
  EXPECT_EQ(registry.state().devices.size(), 1);

  startServer();
  registry.setScanningNow(true);
  // A scan in progress holds the pass back even with the server running.
  test::run(registry.runHeartbeatPass());
  EXPECT_EQ(registry.state().devices.size(), 1);
  registry.setScanningNow(false);

  // A peer in a running transfer is neither probed nor dropped.
  SendSessionState session;
  session.sessionId = QStringLiteral("s1");
  session.status = SessionStatus::sending;
  session.target = peer(QStringLiteral("10.0.0.5"), kFpA);
  // Replaces the whole session map. The running session is tied to the peer through its target.
  container.read(sendServiceProvider).setState(SendSessionMap{{session.sessionId, session}});
  registry.addPendingCheck(kFpA);
  // The check was added, but one that belongs to a busy peer does not count, so it gives no reason
  // to run a pass.
  EXPECT_FALSE(registry.hasPendingChecks());
  test::run(registry.runHeartbeatPass());
  EXPECT_EQ(registry.state().devices.size(), 1);
  EXPECT_TRUE(probes().infoCalls.isEmpty());

  // Once the transfer ended the stale peer goes without a probe.
  container.read(sendServiceProvider).setState(SendSessionMap{});
  test::run(registry.runHeartbeatPass());
  EXPECT_TRUE(registry.state().devices.isEmpty());
  // Still no request, so the removal rests on the peer's age and not on a failed probe.
  EXPECT_TRUE(probes().infoCalls.isEmpty());
}

TEST_F(NearbyDevicesTest, ProbeEndpointSharesOneHelloAndCachesItForFiveSeconds) {
  startServer();
  auto& registry = nearby();
  probes().answers.insert(QStringLiteral("10.0.0.5"), peer(QStringLiteral("10.0.0.5"), kFpA));
  // Keeps the first hello open long enough for the second call to find it under way.
  probes().delayMs = 20;

  // QCoro tasks start running when called, so both probes are in progress before either is awaited
  // and can share one request.
  auto first = registry.probeEndpoint(QStringLiteral("10.0.0.5"), 41283, kFpA);
  auto second = registry.probeEndpoint(QStringLiteral("10.0.0.5"), 41283, kFpA);
  // The empty Device turns a missing answer into a plain mismatch of fingerprints.
  EXPECT_EQ(test::run(std::move(first)).value_or(Device{}).fingerprint, kFpA);
  EXPECT_EQ(test::run(std::move(second)).value_or(Device{}).fingerprint, kFpA);
  EXPECT_EQ(probes().helloCalls.size(), 1);

  clock.advanceSeconds(3);
  EXPECT_TRUE(test::run(registry.probeEndpoint(QStringLiteral("10.0.0.5"), 41283, kFpA)).has_value());
  EXPECT_EQ(probes().helloCalls.size(), 1);
  // A cached device that does not carry the expected fingerprint is not handed out.
  EXPECT_FALSE(test::run(registry.probeEndpoint(QStringLiteral("10.0.0.5"), 41283, kFpB)).has_value());
  EXPECT_TRUE(logged(QStringLiteral("[TCP] Ignored cached device fingerprint mismatch from 10.0.0.5: expected ") +
                     kFpB + QStringLiteral(", got ") + kFpA));

  // The clock is now 6 s past the hello, beyond the 5 s for which an answer is kept.
  clock.advanceSeconds(3);
  EXPECT_TRUE(test::run(registry.probeEndpoint(QStringLiteral("10.0.0.5"), 41283, kFpA)).has_value());
  // Two in all, so the mismatch above was settled from the cache without a request of its own.
  EXPECT_EQ(probes().helloCalls.size(), 2);
}

TEST_F(NearbyDevicesTest, ProbeBackAndRecheck) {
  startServer();
  auto& registry = nearby();
  registry.registerDevice(peer(QStringLiteral("10.0.0.5"), kFpA));
  // The endpoint counts as known when the fingerprint differs only in letter case, and also when
  // none is given.
  test::run(registry.probeBack(QStringLiteral("10.0.0.5"), 41283, kFpA.toUpper()));
  test::run(registry.probeBack(QStringLiteral("10.0.0.5"), 41283, std::nullopt));
  EXPECT_TRUE(probes().infoCalls.isEmpty());  // known endpoint: nothing sent

  probes().answers.insert(QStringLiteral("10.0.0.7"), peer(QStringLiteral("10.0.0.7"), kFpB));
  test::run(registry.probeBack(QStringLiteral("10.0.0.7"), 41283, kFpB));
  // An unknown endpoint is probed, and the device that answers is registered.
  EXPECT_TRUE(registry.state().devices.contains(QStringLiteral("10.0.0.7")));

  EXPECT_TRUE(test::run(registry.recheckDevice(peer(QStringLiteral("10.0.0.7"), kFpB))));
  EXPECT_FALSE(test::run(registry.recheckDevice(peer(QStringLiteral("10.0.0.5"), kFpA))));
  EXPECT_FALSE(registry.state().devices.contains(QStringLiteral("10.0.0.5")));
}

TEST_F(NearbyDevicesTest, StateJsonRoundTrip) {
  // The fields set here are neither empty nor false, so one that is lost while writing or reading
  // makes the comparison fail.
  NearbyDevicesState state;
  state.runningIps = {QStringLiteral("192.168.1.2")};
  state.devices.insert(QStringLiteral("10.0.0.5"), peer(QStringLiteral("10.0.0.5"), kFpA));
  state.scanningNow = true;
  EXPECT_EQ(NearbyDevicesState::fromJson(state.toJson()), state);
}

}  // namespace
}  // namespace calvane
