/*
 * Runs the real DiscoveryClient against a local HTTPS server and checks what it sends, which
 * answers it accepts and what it logs when it refuses one. A test sets the server's handler,
 * awaits a probe and then looks at the returned device, the received requests and the discovery
 * log. The fingerprint can come from three places that must agree: the caller's expectation, the
 * TLS certificate and the answer's body.
 */
#include <gtest/gtest.h>

#include <QUrlQuery>

#include "discovery/DiscoveryClient.h"
#include "common/DiscoveryLogNotifier.h"
#include "protocol/ServerNotifier.h"
#include "security/PeerTestServer.h"
#include "security/TempPersistence.h"
#include "settings/DeviceRawInfo.h"
#include "state/Container.h"

namespace calvane {
namespace {

using namespace test;

// This installation (A) probing a test HTTPS server that presents identity B's certificate.
class DiscoveryClientTest : public ::testing::Test {
 protected:
  // Body of a peer's answer. The claimed fingerprint is a parameter, so a test can let it differ
  // from the certificate the server really presents.
  QByteArray describe(const QString& fingerprint) {
    RegisterDto dto{QStringLiteral("Peer B"), QStringLiteral("Model"), DeviceType::mac, fingerprint, 41283,
                    QStringLiteral("S10"), 2};
    return QJsonDocument(dto.toJson()).toJson(QJsonDocument::Compact);
  }
  QStringList log() {
    QStringList lines;
    for (const auto& e : container.read(discoveryLogProvider).state()) lines << e.log;
    return lines;
  }

  // The container's overrides use the store, so the store is declared first and destroyed after
  // it.
  TempPersistence store{identityA()};
  PeerTestServer server{identityB()};
  state::Container container{{persistenceProvider.overrideWithShared(store.service),
                              deviceRawInfoProvider.overrideWithValue(
                                  DeviceRawInfo{DeviceType::linux, QStringLiteral("Linux"), 1})}};
  const QString loopback = QStringLiteral("127.0.0.1");
};

TEST_F(DiscoveryClientTest, InfoProbeBuildsTheDeviceAtTheProbedAddress) {
  server.handler = [this](const ReceivedRequest&) { return CannedAnswer{200, describe(identityB().certificateHash)}; };
  // Gives this device a server port without opening a listener; the probe must pass it on as the
  // "port" query item.
  container.read(serverProvider).setState(ServerState{nullptr, QStringLiteral("A"), 45678});
  DiscoveryClient probe(container);
  // The expectation is given in upper case and must still match the certificate's hash.
  const auto device = run(probe.fetchInfo(true, loopback, server.port(), identityB().certificateHash.toUpper()));
  ASSERT_TRUE(device);
  EXPECT_EQ(device->ip, loopback);
  EXPECT_EQ(device->port, 41283);  // the answer names a valid port
  EXPECT_EQ(device->deviceType, DeviceType::mac);
  ASSERT_EQ(server.requests.size(), 1);
  const QUrlQuery query(QUrl(QString::fromLatin1(server.requests[0].target)).query());
  EXPECT_EQ(query.queryItemValue(QStringLiteral("deviceId")), identityA().certificateHash);
  EXPECT_EQ(query.queryItemValue(QStringLiteral("announce")), QStringLiteral("true"));
  EXPECT_EQ(query.queryItemValue(QStringLiteral("port")), QStringLiteral("45678"));
}

TEST_F(DiscoveryClientTest, FingerprintMismatchesYieldNothing) {
  DiscoveryClient probe(container);
  server.handler = [this](const ReceivedRequest&) { return CannedAnswer{200, describe(identityA().certificateHash)}; };

  // Without an expectation the answer must still name the certificate of the handshake.
  EXPECT_FALSE(run(probe.fetchInfo(false, loopback, server.port())));
  // The handshake shows B but the body names A. With no expectation given, the two are compared
  // with each other.
  EXPECT_EQ(log().last(), QStringLiteral("[TCP] Certificate fingerprint mismatch from 127.0.0.1: expected DTO ") +
                              identityA().certificateHash + QStringLiteral(", observed TLS ") +
                              identityB().certificateHash);

  // The certificate is the expected one, but the answer claims another fingerprint.
  EXPECT_FALSE(run(probe.fetchInfo(false, loopback, server.port(), identityB().certificateHash)));
  // Here the certificate passes, so the body is held against the caller's expectation and the log
  // line differs.
  EXPECT_EQ(log().last(), QStringLiteral("[TCP] Device fingerprint mismatch from 127.0.0.1: expected ") +
                              identityB().certificateHash + QStringLiteral(", got ") + identityA().certificateHash);

  // A certificate other than the expected one is refused by the TLS layer before any request goes out
  // (another endpoint, which has no live expectation of B).
  PeerTestServer other(identityB());
  EXPECT_FALSE(run(probe.sendHello(QStringLiteral("0123456789012345678901234567890123456789"), loopback, other.port())));
  // The handshake failed, so no request with this device's details reached the server.
  EXPECT_TRUE(other.requests.isEmpty());
  // Only the start is compared; the reason after the colon is left open.
  EXPECT_TRUE(log().last().startsWith(QStringLiteral("[TCP] Failed /HELLO to 127.0.0.1:%1: ").arg(other.port())));
}

TEST_F(DiscoveryClientTest, HelloCarriesThisDeviceAndOwnServerIsRecognisedBy412) {
  // Needed because the hello body is decoded again below.
  server.keepBodies = true;
  // The info path answers 412, as an installation does when it meets itself, while the hello still
  // gets a normal description.
  server.handler = [this](const ReceivedRequest& r) {
    if (r.path() == "/tolmek/ostel/info") return CannedAnswer{412, R"({"message":"Self-discovered"})"};
    return CannedAnswer{200, describe(identityB().certificateHash)};
  };
  DiscoveryClient probe(container);
  EXPECT_TRUE(run(probe.sendHello(identityB().certificateHash, loopback, server.port())));
  // The body describes the sender: A's fingerprint and type, not those of the peer addressed.
  const RegisterDto sent = RegisterDto::fromJson(QJsonDocument::fromJson(server.requests.last().body).object());
  EXPECT_EQ(sent.fingerprint, identityA().certificateHash);
  EXPECT_EQ(sent.deviceType, DeviceType::linux);
  EXPECT_EQ(sent.version, QStringLiteral("S10"));
  EXPECT_TRUE(log().contains(QStringLiteral("[TCP] Sending /HELLO to 127.0.0.1:%1").arg(server.port())));
  // The same 412 means two things: no device for fetchInfo, but proof of life for
  // isOwnServerAlive. On a closed port nothing answers, so the latter is false.
  EXPECT_FALSE(run(probe.fetchInfo(false, loopback, server.port())));
  EXPECT_TRUE(run(probe.isOwnServerAlive(server.port())));
  EXPECT_FALSE(run(probe.isOwnServerAlive(closedLoopbackPort())));
}

}  // namespace
}  // namespace calvane
