/*
 * Checks multicast discovery from both ends: what is announced, when and over which interfaces,
 * and what a received datagram leads to. The sending tests read datagrams from `sent` and move the
 * clock by hand. On the receiving side a valid announcement leads to a hello probe with a scripted
 * answer, and the device that answers enters the registry. The last test uses real UDP sockets for
 * the same path.
 */
#include <gtest/gtest.h>

#include <QNetworkProxy>
#include <QTest>
#include <QUdpSocket>

#include "discovery/DiscoveryFixture.h"

namespace calvane {
namespace {

using test::DiscoveryFixture;

const QString kPeerFp = QStringLiteral("bbbb000000000000000000000000000000000002");

class MulticastTest : public ::testing::Test, public DiscoveryFixture {
 protected:
  // The first two of three fields, separated by bars; tests append a port or "exit". It carries
  // the certificate hash of the service under test, so a datagram starting with it counts as the
  // service's own.
  QByteArray ownPrefix() { return "S10|" + test::identityA().certificateHash.toLatin1() + "|"; }
  MulticastInterface iface(const char* name, const char* ip) {
    return MulticastInterface{QString::fromLatin1(name), {QHostAddress(QString::fromLatin1(ip))}, {}};
  }
};

// The port field follows the settings until a server runs, then the server's actual port. The exit
// form carries no port at all.
TEST_F(MulticastTest, AnnouncementPayloads) {
  EXPECT_EQ(multicast().buildAnnouncement(true), ownPrefix() + "exit");
  EXPECT_EQ(multicast().buildAnnouncement(false), ownPrefix() + "41283");  // the settings' port
  startServer(50000);
  EXPECT_EQ(multicast().buildAnnouncement(false), ownPrefix() + "50000");  // the running server's
}

TEST_F(MulticastTest, BurstGoesOutThreeTimesOnEveryUsableInterface) {
  // Three of the six are usable, and three rounds give 9 datagrams. The name filter ignores letter
  // case, as AWDL0 is skipped, but looks at the start only, as myawdl is kept.
  interfaces = {iface("eth0", "192.168.1.20"), iface("wlan0", "10.0.0.7"), iface("AWDL0", "10.9.0.1"),
                iface("llw0", "10.9.0.2"), iface("lo", "127.0.0.1"), iface("myawdl", "10.0.0.9")};
  startServer();
  test::run(multicast().announce(true));
  ASSERT_EQ(sent.size(), 9);
  // Two pauses for three rounds: the burst waits between rounds and not after the last.
  EXPECT_EQ(clock.sleeps, (QList<int>{120, 120}));
  for (const auto& d : sent) {
    EXPECT_EQ(d.payload, ownPrefix() + "41283");
    EXPECT_EQ(d.group, QStringLiteral("224.0.0.192"));
    EXPECT_EQ(d.port, 41283);
  }
  EXPECT_TRUE(logged(QStringLiteral("[UDP] Announcement to 224.0.0.192:41283; TCP endpoint 41283 via eth0, wlan0, myawdl")));
}

TEST_F(MulticastTest, SpacingServerAndDiscoverabilityRules) {
  // A call without a server must not open the spacing window, as the first announce after
  // startServer() goes out with no clock step in between.
  test::run(multicast().announce());  // no server: nothing
  EXPECT_TRUE(sent.isEmpty());
  startServer();
  test::run(multicast().announce());
  clock.advanceSeconds(4);
  test::run(multicast().announce());  // within 10 s: nothing, not even a line
  EXPECT_EQ(sent.size(), 1);
  // The third argument gets past the spacing at 4 s, where the plain call just before sent
  // nothing. The next plain call comes at 14 s.
  test::run(multicast().announce(false, false, true));
  EXPECT_EQ(sent.size(), 2);
  clock.advanceSeconds(10);  // 10 s exactly after the forced one passes
  test::run(multicast().announce());
  EXPECT_EQ(sent.size(), 3);
  stopServer();
  test::run(nearby().announceExit());  // an exit goes out at any time
  ASSERT_EQ(sent.size(), 4);
  EXPECT_EQ(sent.last().payload, ownPrefix() + "exit");
  EXPECT_TRUE(logged(QStringLiteral("[UDP] Exit announcement to 224.0.0.192:41283 via eth0")));
}

TEST_F(MulticastTest, DefaultRouteWhenNoInterfaceTakesIt) {
  test::run(settings().setMulticastPort(45000));
  interfaces = {};
  test::run(nearby().announceExit());
  ASSERT_EQ(sent.size(), 1);
  // An empty interface name stands for the default route.
  EXPECT_EQ(sent[0].interfaceName, QString());
  EXPECT_EQ(sent[0].port, 45000);
  EXPECT_TRUE(logged(QStringLiteral("[UDP] Exit announcement to 224.0.0.192:45000 via default route")));

  interfaces = {iface("eth0", "192.168.1.20")};
  // The interface list is cached by the earlier send, so the new list is seen only after this
  // call.
  multicast().invalidateInterfaceCache();
  // Refuses eth0 and, through the empty name, the default route as well, which leaves nothing to
  // send on.
  refusedInterfaces = {QStringLiteral("eth0"), QString()};
  test::run(nearby().announceExit());
  EXPECT_TRUE(logged(QStringLiteral("[UDP] Exit announcement to 224.0.0.192:45000 via no interface")));
}

// The setting takes the text as it is, and the error appears only on sending. It must end in the
// two logs and not come out of announceExit().
TEST_F(MulticastTest, BadGroupFailsQuietly) {
  test::LogCapture logs;
  test::run(settings().setMulticastGroup(QStringLiteral("not-a-group")));
  test::run(nearby().announceExit());
  EXPECT_TRUE(sent.isEmpty());
  EXPECT_TRUE(logs.contains(QStringLiteral("Failed to send multicast announcement")));
  EXPECT_TRUE(logged(QStringLiteral("[UDP] Announcement failed: Invalid multicast group: not-a-group")));
}

TEST_F(MulticastTest, DatagramHandling) {
  startServer();
  auto& registry = nearby();
  const QString ip = QStringLiteral("192.168.1.50");
  // The answer is in place from the start, so a hello count that stays at 0 means the datagram was
  // rejected, not that the peer was silent.
  probes().answers.insert(ip, peer(ip, kPeerFp, QStringLiteral("Peer")));

  struct Case {
    const char* name;
    QByteArray datagram;
    const char* logLine;  // nullptr: nothing logged
    int hellos;
  };
  const QByteArray fp = kPeerFp.toLatin1();
  // The order matters: only the last case is accepted, and it registers the device that the exit
  // checks below need. Ports 0 and 65536 lie just outside the range 1 to 65535.
  const Case cases[] = {
      {"two fields", "S10|" + fp, nullptr, 0},
      {"other family", "T10|" + fp + "|41283", nullptr, 0},
      {"own announcement", ownPrefix() + "41283", nullptr, 0},
      {"port zero", "S10|" + fp + "|0", "[UDP] Announcement from 192.168.1.50 with invalid TCP port 0", 0},
      {"port too big", "S10|" + fp + "|65536",
       "[UDP] Announcement from 192.168.1.50 with invalid TCP port 65536", 0},
      {"letters", "S10|" + fp + "|abc", "[UDP] Announcement from 192.168.1.50 with invalid TCP port abc", 0},
      {"malformed utf-8", "S10|\xff\xfe|41283", "[UDP] Malformed UTF-8 in multicast datagram", 0},
      {"newer version, extra fields", "S11|" + fp + "|41283|more",
       "[UDP] Announcement from 192.168.1.50; TCP endpoint 192.168.1.50:41283", 1},
  };
  // A running total, because helloCalls keeps growing over the cases.
  int hellos = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Counted before the datagram, so that a case without a log line can show that nothing was
    // added.
    const int lines = logLines().size();
    test::run(multicast().handleDatagram(c.datagram, ip));
    hellos += c.hellos;
    EXPECT_EQ(probes().helloCalls.size(), hellos);
    if (c.logLine) {
      EXPECT_TRUE(logged(QString::fromUtf8(c.logLine)));
    } else {
      EXPECT_EQ(logLines().size(), lines);
    }
  }
  EXPECT_TRUE(registry.state().devices.contains(ip));
  EXPECT_TRUE(registry.presence(kPeerFp)->lastUdp.has_value());

  // Exit: only with the registered fingerprint.
  const QString otherFp = QStringLiteral("cccc000000000000000000000000000000000003");
  // The address matches but the fingerprint does not, so the device has to stay.
  test::run(multicast().handleDatagram("S10|" + otherFp.toLatin1() + "|exit", ip));
  EXPECT_TRUE(logged(QStringLiteral("[UDP] Ignored exit announcement from 192.168.1.50 with mismatched fingerprint")));
  EXPECT_TRUE(registry.state().devices.contains(ip));
  test::run(multicast().handleDatagram("S10|" + fp + "|exit", ip));
  EXPECT_TRUE(logged(QStringLiteral("[UDP] Exit announcement from 192.168.1.50")));
  EXPECT_FALSE(registry.state().devices.contains(ip));

  // Not heard while the server is stopped.
  stopServer();
  test::run(multicast().handleDatagram("S10|" + fp + "|41283", ip));
  // The count is unchanged although the same datagram would be valid with a server running.
  EXPECT_EQ(probes().helloCalls.size(), hellos);
}

// A real socket on the loopback of the test's own network namespace: the listener binds the group's
// port on every address, so a datagram sent to 127.0.0.1 reaches it like one from the group.
TEST_F(MulticastTest, ListenerHearsRealDatagramsAndRestarts) {
  startServer();
  QUdpSocket probePort;
  // Port 0 lets the system pick a free port. The socket must be closed again before the listener
  // binds that number.
  probePort.bind(QHostAddress::LocalHost, 0);
  const int port = probePort.localPort();
  probePort.close();
  test::run(settings().setMulticastPort(port));
  // Only the UDP part is real here; the hello is still answered from this table.
  probes().answers.insert(QStringLiteral("127.0.0.1"), peer(QStringLiteral("127.0.0.1"), kPeerFp));

  // The listener needs the machine's real interfaces in place of the fixture's list.
  interfaces = systemMulticastSeams().listInterfaces();
  test::run(multicast().startListener());
  ASSERT_TRUE(multicast().isListening());
  EXPECT_EQ(multicast().listenerPort(), port);
  EXPECT_TRUE(logLines().last().startsWith(QStringLiteral("[UDP] Starting multicast listener on %1 via ").arg(port)));

  QUdpSocket sender;
  // Keeps an application-wide proxy from applying to this socket.
  sender.setProxy(QNetworkProxy::NoProxy);
  sender.writeDatagram("S10|" + kPeerFp.toLatin1() + "|41283", QHostAddress::LocalHost, port);
  // qWaitFor runs the event loop while it waits, which the listener's socket needs to deliver the
  // datagram.
  EXPECT_TRUE(QTest::qWaitFor([&] { return nearby().state().devices.contains(QStringLiteral("127.0.0.1")); }, 3000));
  EXPECT_TRUE(logged(QStringLiteral("[UDP] Announcement from 127.0.0.1; TCP endpoint 127.0.0.1:41283")));

  // Starting while already listening is allowed and replaces the listener, with a log line of its
  // own.
  test::run(multicast().startListener());
  EXPECT_TRUE(logLines().last().startsWith(QStringLiteral("[UDP] Restarting multicast listener")));
  EXPECT_TRUE(test::run(multicast().stopListener()));
  EXPECT_FALSE(multicast().isListening());
  // The result tells whether a listener was running, so the second stop returns false.
  EXPECT_FALSE(test::run(multicast().stopListener()));
}

}  // namespace
}  // namespace calvane
