/*
 * Checks how MdnsService advertises this device and how it turns browse events into verified peer
 * endpoints. MdnsFixture supplies a fake backend, through which a test fires events, and a fake
 * peers object that holds the registry, answers probes and notes what it was told. A resolved
 * service passes the filters, its candidate addresses are ranked and probed in turn, and the first
 * that answers becomes the endpoint. A browse must be started before events can be fired, and
 * clearLog is used to cut off the lines of the setup.
 */
#include <gtest/gtest.h>

#include "common/Utils.h"
#include "discovery/MdnsService.h"
#include "discovery/MdnsTestSupport.h"
#include "support/TestSupport.h"

namespace calvane {
namespace {

using test::peerDevice;
using test::peerService;
using Kind = DnsSdBrowseEventKind;

// Lets futures that were just completed resume their waiters.
void settle() { test::run(delayMillis(20)); }

QString ip15(int i) { return QStringLiteral("192.168.100.%1").arg(100 + i); }  // 15 characters each

TEST(MdnsServiceTest, ServiceNameAndIpv4ListFollowTheRecordRules) {
  // A name of blanks only falls back to the default; any other name is kept as it is, outer spaces
  // included.
  EXPECT_EQ(MdnsService::serviceName(QStringLiteral("  \t ")), QStringLiteral("Calvane"));
  EXPECT_EQ(MdnsService::serviceName(QStringLiteral(" My PC ")), QStringLiteral(" My PC "));

  QStringList twenty;
  for (int i = 0; i < 20; ++i) twenty.append(ip15(i));
  const QString joined = MdnsService::joinIpv4List(twenty);
  // Fifteen addresses of 15 characters and 14 commas make 239. A sixteenth would make 255, and
  // with "ip4=" in front 259, more than the 255 bytes a DNS TXT string can hold. The list is cut
  // between addresses, never inside one.
  EXPECT_EQ(joined.size(), 239);
  EXPECT_EQ(joined.split(u',').size(), 15);
  EXPECT_EQ(joined.split(u',').last(), ip15(14));

  // IPv6 addresses, short forms and octets above 255 are left out, and the rest keep their order.
  EXPECT_EQ(MdnsService::joinIpv4List({QStringLiteral("fe80::1"), QStringLiteral("10.0.0.1"), QStringLiteral("1.2.3"),
                                       QStringLiteral("10.0.0.256"), QStringLiteral("192.168.1.2")}),
            QStringLiteral("10.0.0.1,192.168.1.2"));
  // Without addresses the ip4 entry is missing altogether, not present with an empty value.
  const auto noAddresses = MdnsService::txtRecord(QStringLiteral("ab"), {});
  ASSERT_EQ(noAddresses.size(), 2);
  EXPECT_EQ(noAddresses[0], qMakePair(QStringLiteral("v"), QStringLiteral("S10")));
  EXPECT_EQ(noAddresses[1], qMakePair(QStringLiteral("fp"), QStringLiteral("ab")));
}

TEST(MdnsServiceTest, RanksAddressesAgainstTheLocalNetworks) {
  struct Case {
    const char* candidate;
    int score;
  };
  const QStringList locals{QStringLiteral("192.168.1.20"), QStringLiteral("10.5.7.1")};
  const std::optional<QString> known = QStringLiteral("172.16.0.9");
  const Case cases[] = {{"172.16.0.9", 1000}, {"192.168.1.99", 900}, {"10.5.7.200", 899}, {"192.168.40.1", 700},
                        {"10.5.9.9", 699},    {"10.99.0.1", 300},    {"172.31.255.1", 300}, {"172.32.0.1", 0},
                        {"169.254.3.4", 100}, {"8.8.8.8", 0},        {"not-an-ip", 0}};
  for (const Case& c : cases) {
    EXPECT_EQ(MdnsService::rankAddress(QString::fromLatin1(c.candidate), locals, known), c.score) << c.candidate;
  }
}

TEST(MdnsServiceTest, CandidatesAreRankedAndPublicClaimsAreDropped) {
  test::MdnsFixture f;
  f.peers->ips = {QStringLiteral("192.168.1.20")};
  const auto service = peerService(QStringLiteral("Peer"), 41283,
                                   {{QStringLiteral("ip4"), QStringLiteral(" 169.254.3.4, 8.8.8.8,10.1.2.3,bogus")}},
                                   {QStringLiteral("192.168.1.7"), QStringLiteral("10.1.2.3"), QStringLiteral("fe80::2")});
  EXPECT_EQ(f.mdns().candidateAddresses(service, {}),
            (QStringList{QStringLiteral("192.168.1.7"), QStringLiteral("10.1.2.3"), QStringLiteral("169.254.3.4")}));

  // The registry's address of the fingerprint goes first.
  f.peers->registry = {peerDevice(QStringLiteral("169.254.3.4"), 41283, QStringLiteral("BB22"))};
  EXPECT_EQ(f.mdns().candidateAddresses(service, QStringLiteral("bb22")).first(), QStringLiteral("169.254.3.4"));
}

TEST(MdnsServiceTest, AdvertisesOnceWithTheRecordAndLogsEachStep) {
  test::MdnsFixture f;
  f.peers->ips = {QStringLiteral("192.168.1.20"), QStringLiteral("10.0.0.4")};
  test::run(f.mdns().startAdvertising(41283));
  ASSERT_TRUE(f.mdns().isAdvertising());
  const DnsSdServiceInfo& info = f.backend->advertisement->info;
  EXPECT_EQ(info.name, QStringLiteral("PC"));
  EXPECT_EQ(info.type, QStringLiteral("_tolmek-calvane._tcp"));
  EXPECT_EQ(info.port, 41283);
  EXPECT_EQ(info.txt, (QList<QPair<QString, QString>>{{QStringLiteral("v"), QStringLiteral("S10")},
                                                     {QStringLiteral("fp"), QStringLiteral("aa11")},
                                                     {QStringLiteral("ip4"), QStringLiteral("192.168.1.20,10.0.0.4")}}));
  // Already advertising, so this call changes nothing, not even the port, and no second
  // advertisement is prepared.
  test::run(f.mdns().startAdvertising(5000));
  EXPECT_EQ(f.backend->advertisementsPrepared, 1);

  // Another host holds the name: the platform publishes under its alternative name.
  f.backend->advertisement->fire(DnsSdAdvertiseEventKind::nameCollision, QStringLiteral("PC"));
  f.backend->advertisement->fire(DnsSdAdvertiseEventKind::registered, QStringLiteral("PC #2"));
  // From the registered event on, the platform's name counts; the stop line in the log uses it
  // too.
  EXPECT_EQ(f.mdns().advertisedName(), QStringLiteral("PC #2"));

  test::run(f.mdns().stopAdvertising());
  EXPECT_FALSE(f.mdns().isAdvertising());
  EXPECT_EQ(f.log(), (QStringList{QStringLiteral("[mDNS] Advertising \"PC\" on _tolmek-calvane._tcp port 41283"),
                                  QStringLiteral("[mDNS] Advertise name already exists: PC"),
                                  QStringLiteral("[mDNS] Advertising as \"PC #2\""),
                                  QStringLiteral("[mDNS] Stopped advertising \"PC #2\"")}));
}

TEST(MdnsServiceTest, FailedStartsAreLoggedAndTheNextStartTriesAgain) {
  test::MdnsFixture f;
  test::LogCapture capture;
  // Each flag fails one start only, which lets the same service succeed further down.
  f.backend->failNextAdvertise = true;
  f.backend->failNextBrowse = true;
  test::run(f.mdns().startAdvertising(41283));
  test::run(f.mdns().startBrowsing());
  EXPECT_FALSE(f.mdns().isAdvertising());
  EXPECT_FALSE(f.mdns().isBrowsing());
  EXPECT_TRUE(f.log().contains(QStringLiteral("[mDNS] Advertise failed: daemon not running")));
  EXPECT_TRUE(f.log().contains(QStringLiteral("[mDNS] Browse failed: daemon not running")));
  bool warned = false;
  // The failure must also reach the application log as a warning, not only the discovery log.
  // Other records may be captured, so the loop searches for this one.
  for (const auto& r : capture.records) {
    warned |= r.loggerName == QStringLiteral("Mdns") && r.message == QStringLiteral("Failed to advertise mDNS service") &&
              r.level == LogLevel::Warning;
  }
  EXPECT_TRUE(warned);
  // Stopping what never started writes nothing.
  f.clearLog();
  test::run(f.mdns().stopAdvertising());
  test::run(f.mdns().stopBrowsing());
  EXPECT_TRUE(f.log().isEmpty());

  // A failed start must leave nothing behind that makes the service believe it is already running.
  test::run(f.mdns().startAdvertising(41283));
  test::run(f.mdns().startBrowsing());
  EXPECT_TRUE(f.mdns().isAdvertising());
  EXPECT_TRUE(f.mdns().isBrowsing());
}

// The version decides by family, not by equality: "S11" is probed although this device announces
// "S10", while "T3" is not. A missing or empty version doesn't exclude a peer. The comparison with
// the own fingerprint is exact here, so "AA11" still reaches a probe.
TEST(MdnsServiceTest, ResolvedServicesAreFilteredBeforeAnyProbe) {
  struct Case {
    const char* name;
    QMap<QString, QString> txt;
    bool probed;
  };
  const Case cases[] = {
      {"own fingerprint", {{QStringLiteral("fp"), QStringLiteral("aa11")}}, false},
      {"own fingerprint in upper case", {{QStringLiteral("fp"), QStringLiteral("AA11")}}, true},
      {"other protocol family", {{QStringLiteral("v"), QStringLiteral("T3")}, {QStringLiteral("fp"), QStringLiteral("cc")}}, false},
      {"newer version", {{QStringLiteral("v"), QStringLiteral("S11")}, {QStringLiteral("fp"), QStringLiteral("cc")}}, true},
      {"no version", {{QStringLiteral("fp"), QStringLiteral("cc")}}, true},
      {"empty version", {{QStringLiteral("v"), QString()}}, true},
  };
  for (const Case& c : cases) {
    // A new fixture for each case, so the probe count starts at zero.
    test::MdnsFixture f;
    test::run(f.mdns().startBrowsing());
    f.backend->browse->fire(Kind::resolved, peerService(QStringLiteral("Peer"), 41283, c.txt, {QStringLiteral("10.0.0.9")}));
    EXPECT_EQ(f.peers->probes.size(), c.probed ? 1 : 0) << c.name;
  }
}

TEST(MdnsServiceTest, VerifiesByProbingCandidatesInRankOrder) {
  test::MdnsFixture f;
  f.peers->ips = {QStringLiteral("192.168.1.20")};
  // The only address that answers. It reports port 41284 although the record says 41283.
  f.peers->answers.insert(QStringLiteral("10.1.2.3"), peerDevice(QStringLiteral("10.1.2.3"), 41284, QStringLiteral("bb22")));
  test::run(f.mdns().startBrowsing());
  f.clearLog();
  const auto service = peerService(QStringLiteral("Peer"), 41283,
                                   {{QStringLiteral("v"), QStringLiteral("S10")}, {QStringLiteral("fp"), QStringLiteral("BB22")},
                                    {QStringLiteral("ip4"), QStringLiteral("169.254.3.4,10.1.2.3")}},
                                   {QStringLiteral("192.168.1.7")});
  f.backend->browse->fire(Kind::resolved, service);
  EXPECT_EQ(f.peers->probes, (QStringList{QStringLiteral("192.168.1.7:41283 BB22"), QStringLiteral("10.1.2.3:41283 BB22")}));
  // The endpoint takes the port from the answer but keeps the fingerprint as the record spells it,
  // "BB22" and not "bb22".
  EXPECT_EQ(f.mdns().endpoints().value(QStringLiteral("Peer")),
            (MdnsEndpoint{QStringLiteral("10.1.2.3"), 41284, QStringLiteral("BB22")}));
  EXPECT_EQ(f.peers->marked, QStringList{QStringLiteral("BB22")});
  EXPECT_EQ(f.log(), (QStringList{QStringLiteral("[mDNS] Peer advertised port 41283, but reported 41284"),
                                  QStringLiteral("[mDNS] Verified Peer at 10.1.2.3:41284")}));

  // Lost: the registry is told with the verified endpoint; a second loss says nothing.
  f.clearLog();
  // A loss carries only the name, without port or addresses. What is logged and passed to the
  // registry comes from the endpoint stored under that name, which is then forgotten.
  f.backend->browse->fire(Kind::lost, peerService(QStringLiteral("Peer"), 0, {}));
  f.backend->browse->fire(Kind::lost, peerService(QStringLiteral("Peer"), 0, {}));
  f.backend->browse->fire(Kind::lost, peerService(QStringLiteral("Never seen"), 0, {}));
  EXPECT_EQ(f.log(), QStringList{QStringLiteral("[mDNS] Lost Peer at 10.1.2.3")});
  EXPECT_EQ(f.peers->lost, QStringList{QStringLiteral("BB22@10.1.2.3:41284")});
}

TEST(MdnsServiceTest, UsesAKnownRegistryEndpointWithoutProbing) {
  test::MdnsFixture f;
  // Same address and port as the service below, and the same fingerprint in other case. That is
  // enough to accept the endpoint with no probe.
  f.peers->registry = {peerDevice(QStringLiteral("10.0.0.9"), 41283, QStringLiteral("bb22"))};
  test::run(f.mdns().startBrowsing());
  f.clearLog();
  f.backend->browse->fire(Kind::resolved, peerService(QStringLiteral("Peer"), 41283, {{QStringLiteral("fp"), QStringLiteral("BB22")}},
                                                      {QStringLiteral("10.0.0.9")}));
  EXPECT_TRUE(f.peers->probes.isEmpty());
  EXPECT_EQ(f.log(), QStringList{QStringLiteral("[mDNS] Using known endpoint Peer at 10.0.0.9:41283")});
  // The spelling of the TXT record is kept here as well, not that of the registry.
  EXPECT_EQ(f.mdns().endpoints().value(QStringLiteral("Peer")).fingerprint, QStringLiteral("BB22"));
}

TEST(MdnsServiceTest, APeerThatAnswersNowhereIsOnlyLogged) {
  test::MdnsFixture f;
  test::run(f.mdns().startBrowsing());
  f.clearLog();
  f.backend->browse->fire(Kind::resolved,
                          peerService(QStringLiteral("Silent"), 41283, {{QStringLiteral("ip4"), QStringLiteral("10.0.0.8")}},
                                      {QStringLiteral("10.0.0.9")}));
  // Without any IPv4 candidate nothing is probed or logged.
  f.backend->browse->fire(Kind::resolved, peerService(QStringLiteral("Nowhere"), 41283, {}, {QStringLiteral("fe80::1")}));
  // Both probes belong to "Silent", one for the ip4 address and one for the resolver's.
  EXPECT_EQ(f.peers->probes.size(), 2);
  // One line for the whole attempt, naming the candidates in the order tried.
  EXPECT_EQ(f.log(), QStringList{QStringLiteral("[mDNS] Could not verify any endpoint for Silent in 10.0.0.8,10.0.0.9")});
  EXPECT_TRUE(f.mdns().endpoints().isEmpty());
  EXPECT_TRUE(f.peers->marked.isEmpty());
}

TEST(MdnsServiceTest, RepeatedResolvedEventsShareOneVerification) {
  test::MdnsFixture f;
  // Holds the probe open, so the later events arrive while the first verification is still
  // running.
  f.peers->hold();
  f.peers->answers.insert(QStringLiteral("10.0.0.9"), peerDevice(QStringLiteral("10.0.0.9"), 41283, QStringLiteral("bb22")));
  test::run(f.mdns().startBrowsing());
  const auto service = peerService(QStringLiteral("Peer"), 41283, {{QStringLiteral("fp"), QStringLiteral("bb22")}},
                                   {QStringLiteral("10.0.0.9")});
  f.backend->browse->fire(Kind::resolved, service);
  f.backend->browse->fire(Kind::resolved, service);
  // Another service name, but the same address and the same fingerprint in other case, so it must
  // not start a second verification.
  f.backend->browse->fire(Kind::resolved, peerService(QStringLiteral("Peer (renamed)"), 41283,
                                                      {{QStringLiteral("fp"), QStringLiteral("BB22")}}, {QStringLiteral("10.0.0.9")}));
  f.peers->release();
  settle();
  // Counted after settle, so a probe started late by one of the repeated events would show up too.
  EXPECT_EQ(f.peers->probes.size(), 1);
  EXPECT_EQ(f.mdns().endpoints().size(), 1);
}

TEST(MdnsServiceTest, StoppingTheBrowseCutsOffARunningVerification) {
  test::MdnsFixture f;
  f.peers->hold();
  f.peers->answers.insert(QStringLiteral("10.0.0.9"), peerDevice(QStringLiteral("10.0.0.9"), 41283, QStringLiteral("bb22")));
  test::run(f.mdns().startBrowsing());
  // The generation grows when a browse stops. It must differ by the time the held probe returns,
  // as that result belongs to the earlier browse.
  const int generation = f.mdns().browseGeneration();
  f.backend->browse->fire(Kind::resolved, peerService(QStringLiteral("Peer"), 41283, {{QStringLiteral("fp"), QStringLiteral("bb22")}},
                                                      {QStringLiteral("10.0.0.9")}));
  // The probe has to be under way already, or the test would not show a running verification being
  // cut off.
  ASSERT_EQ(f.peers->probes.size(), 1);
  test::run(f.mdns().stopBrowsing());
  EXPECT_GT(f.mdns().browseGeneration(), generation);
  // Removes the line about stopping, so an empty log below means that the late answer wrote
  // nothing.
  f.clearLog();
  // The peer now answers correctly, yet no endpoint may be stored and nothing marked in the
  // registry.
  f.peers->release();
  settle();
  EXPECT_TRUE(f.mdns().endpoints().isEmpty());
  EXPECT_TRUE(f.peers->marked.isEmpty());
  EXPECT_TRUE(f.log().isEmpty());
}

TEST(MdnsServiceTest, FoundServicesAreResolvedAndResolveFailuresLogged) {
  test::MdnsFixture f;
  test::run(f.mdns().startBrowsing());
  f.clearLog();
  f.backend->browse->fire(Kind::found, peerService(QStringLiteral("Peer"), 0, {}));
  f.backend->browse->fire(Kind::found, peerService(QStringLiteral("Has address"), 0, {}, {QStringLiteral("10.0.0.2")}));
  // Only the service that came without an address is sent to the resolver; "Has address" already
  // brought one.
  EXPECT_EQ(f.backend->browse->resolveRequests, QStringList{QStringLiteral("Peer")});

  // Makes the resolve request itself fail, which gives a log line with the reason. The event on
  // the line after next reports a failure that comes later and has no reason to add.
  f.backend->browse->failResolve = true;
  f.backend->browse->fire(Kind::found, peerService(QStringLiteral("Broken"), 0, {}));
  f.backend->browse->fire(Kind::resolveFailed, peerService(QStringLiteral("Timed out"), 0, {}));
  EXPECT_EQ(f.log(), (QStringList{QStringLiteral("[mDNS] Resolve failed for Broken: resolver refused"),
                                  QStringLiteral("[mDNS] Resolve failed for Timed out")}));
}

TEST(MdnsServiceTest, BrowsingStartsOnceAndStopsWithALogLine) {
  test::MdnsFixture f;
  test::run(f.mdns().startBrowsing());
  // The second start finds the browse running: it prepares no other one and adds no log line, as
  // the two expected lines below show.
  test::run(f.mdns().startBrowsing());
  EXPECT_EQ(f.backend->browsesPrepared, 1);
  test::run(f.mdns().stopBrowsing());
  EXPECT_FALSE(f.mdns().isBrowsing());
  EXPECT_EQ(f.log(), (QStringList{QStringLiteral("[mDNS] Browsing _tolmek-calvane._tcp"),
                                  QStringLiteral("[mDNS] Stopped browsing _tolmek-calvane._tcp")}));
}

}  // namespace
}  // namespace calvane
