#include <gtest/gtest.h>
#include <zlib.h>

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include "security/HttpClients.h"
#include "security/PeerHttpClient.h"
#include "security/PeerTestServer.h"
#include "support/TestSupport.h"

namespace calvane {
namespace {

using namespace std::chrono_literals;
using test::CannedAnswer;
using test::PeerTestServer;
using test::ReceivedRequest;

QUrl url(quint16 port, const QString& path = QStringLiteral("/tolmek/ostel/info")) {
  return QUrl(QStringLiteral("https://127.0.0.1:%1%2").arg(port).arg(path));
}

// Runs the request and gives the error it fails with (the test fails when it succeeds).
PeerHttpError failure(QCoro::Task<PeerResponse>&& task) {
  try {
    test::run(std::move(task));
  } catch (const PeerHttpError& e) {
    return e;
  }
  ADD_FAILURE() << "the request succeeded";
  return PeerHttpError(PeerHttpError::Kind::badRequest, QStringLiteral("none"));
}

// A large body made up as it is read, so the test itself holds none of it.
class GeneratedBody final : public RequestBody {
 public:
  explicit GeneratedBody(qint64 size) : m_size(size) {}
  qint64 size() const override { return m_size; }
  QByteArray nextChunk() override {
    const qint64 n = std::min<qint64>(64 * 1024, m_size - m_produced);
    m_produced += n;
    return QByteArray(n, 'x');
  }

 private:
  qint64 m_size;
  qint64 m_produced = 0;
};

QByteArray gzip(const QByteArray& data) {
  z_stream s{};
  deflateInit2(&s, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  QByteArray out(static_cast<qsizetype>(deflateBound(&s, static_cast<uLong>(data.size()))), '\0');
  s.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
  s.avail_in = static_cast<uInt>(data.size());
  s.next_out = reinterpret_cast<Bytef*>(out.data());
  s.avail_out = static_cast<uInt>(out.size());
  deflate(&s, Z_FINISH);
  out.resize(static_cast<qsizetype>(s.total_out));
  deflateEnd(&s);
  return out;
}

class PeerHttpClientTest : public ::testing::Test {
 protected:
  std::shared_ptr<TlsFingerprintCache> cache = std::make_shared<TlsFingerprintCache>();
  PeerTestServer server{test::identityB()};

  std::unique_ptr<PeerHttpClient> client(std::chrono::milliseconds connect = 5s, PeerClientOptions options = {}) {
    return createPeerHttpClient(connect, test::identityA(), cache, options);
  }
  QCoro::Task<PeerResponse> post(PeerHttpClient& c, QByteArray body) {
    PeerRequest request;
    request.method = "POST";
    request.url = url(server.port(), QStringLiteral("/tolmek/ostel/pair"));
    request.body = bytesBody(std::move(body));
    return c.send(std::move(request));
  }
};

TEST_F(PeerHttpClientTest, PresentsItsCertificateAndRecordsThePeers) {
  auto c = client();
  const PeerResponse response = test::run(c->get(url(server.port())));
  EXPECT_EQ(response.status, 200);
  ASSERT_EQ(server.clientCertificates.size(), 1);
  EXPECT_EQ(certificateSha1(server.clientCertificates[0]), test::identityA().certificateHash);
  EXPECT_EQ(cache->observedFingerprint(QStringLiteral("127.0.0.1"), server.port()), server.fingerprint());
}

TEST_F(PeerHttpClientTest, MismatchedFingerprintIsRefusedBeforeAnyByteOfTheRequest) {
  auto c = client();
  cache->expectFingerprint(test::identityA().certificateHash, QStringLiteral("127.0.0.1"), server.port());
  const PeerHttpError error = failure(post(*c, QByteArray(4096, 'b')));
  EXPECT_EQ(error.kind(), PeerHttpError::Kind::certificate);
  EXPECT_FALSE(error.response());
  QTest::qWait(50);
  EXPECT_EQ(server.bytesReceived(), 0);
  EXPECT_TRUE(server.requests.isEmpty());
  // The handshake still tells discovery what the peer presented.
  EXPECT_EQ(cache->observedFingerprint(QStringLiteral("127.0.0.1"), server.port()), server.fingerprint());

  cache->expectFingerprint(server.fingerprint().toUpper(), QStringLiteral("127.0.0.1"), server.port());
  EXPECT_EQ(test::run(post(*c, "ok")).status, 200);
}

TEST_F(PeerHttpClientTest, MismatchOnAKeptAliveConnectionIsRefusedToo) {
  auto c = client();
  ASSERT_EQ(test::run(post(*c, "first")).status, 200);
  ASSERT_EQ(c->idleConnectionCount(QStringLiteral("127.0.0.1"), server.port()), 1);
  const qint64 before = server.bytesReceived();

  cache->expectFingerprint(test::identityA().certificateHash, QStringLiteral("127.0.0.1"), server.port());
  const PeerHttpError error = failure(post(*c, QByteArray(4096, 's')));
  EXPECT_EQ(error.kind(), PeerHttpError::Kind::certificate);
  QTest::qWait(50);
  EXPECT_EQ(server.bytesReceived(), before);
  EXPECT_EQ(server.requests.size(), 1);
  EXPECT_EQ(server.connectionCount(), 1) << "the check ran on the kept-alive connection";
}

TEST_F(PeerHttpClientTest, KeepsConnectionsAliveAndCapsThemPerHost) {
  auto c = client();
  test::run(c->get(url(server.port())));
  test::run(c->get(url(server.port())));
  EXPECT_EQ(server.connectionCount(), 1);

  server.handler = [](const ReceivedRequest&) { return CannedAnswer{.delayMs = 100}; };
  std::vector<QCoro::Task<PeerResponse>> tasks;
  for (int i = 0; i < 9; ++i) tasks.push_back(c->get(url(server.port())));
  for (auto& t : tasks) EXPECT_EQ(test::run(std::move(t)).status, 200);
  EXPECT_LE(server.connectionCount(), 6);
  EXPECT_EQ(server.requests.size(), 11);
}

TEST_F(PeerHttpClientTest, APreconnectedConnectionSendsNothingAndCarriesTheNextRequest) {
  auto c = client();
  const QString host = QStringLiteral("127.0.0.1");
  cache->expectFingerprint(server.fingerprint(), host, server.port());
  c->preconnect(host, server.port());
  // A request that comes while the handshake runs waits for it instead of opening a second one.
  auto early = post(*c, "early");
  c->preconnect(host, server.port());
  EXPECT_EQ(test::run(std::move(early)).status, 200);
  EXPECT_EQ(server.connectionCount(), 1);
  ASSERT_EQ(server.requests.size(), 1);

  // Idle and fit for the next request; a preconnect while one is open does nothing.
  ASSERT_TRUE(QTest::qWaitFor([&] { return c->idleConnectionCount(host, server.port()) == 1; }, 5000));
  c->preconnect(host, server.port());
  EXPECT_EQ(c->openConnectionCount(host, server.port()), 1);
  c->closeIdleConnections();
  ASSERT_TRUE(QTest::qWaitFor([&] { return c->openConnectionCount(host, server.port()) == 0; }, 5000));
  c->preconnect(host, server.port());
  ASSERT_TRUE(QTest::qWaitFor([&] { return c->idleConnectionCount(host, server.port()) == 1; }, 5000));
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.connectionCount() == 2; }, 5000));
  EXPECT_EQ(server.requests.size(), 1) << "a preconnect sends no request";
  EXPECT_EQ(test::run(post(*c, "later")).status, 200);
  EXPECT_EQ(server.connectionCount(), 2);
  EXPECT_EQ(server.requests.size(), 2);
}

// The fingerprint rule holds for a preconnected connection: one to another peer carries nothing.
TEST_F(PeerHttpClientTest, APreconnectedConnectionToAnotherPeerCarriesNoRequest) {
  auto c = client();
  const QString host = QStringLiteral("127.0.0.1");
  cache->expectFingerprint(test::identityA().certificateHash, host, server.port());
  c->preconnect(host, server.port());
  EXPECT_EQ(failure(post(*c, QByteArray(4096, 'w'))).kind(), PeerHttpError::Kind::certificate);
  QTest::qWait(50);
  EXPECT_EQ(server.bytesReceived(), 0);
  EXPECT_TRUE(server.requests.isEmpty());
  EXPECT_EQ(c->openConnectionCount(host, server.port()), 0);
}

TEST_F(PeerHttpClientTest, RedirectsAreAnswersNotDetours) {
  server.handler = [this](const ReceivedRequest& r) {
    if (r.path() == "/elsewhere") return CannedAnswer{};
    return CannedAnswer{.status = 302,
                        .body = "",
                        .headers = {{"Location", url(server.port(), QStringLiteral("/elsewhere")).toEncoded()}}};
  };
  auto c = client();
  const PeerHttpError error = failure(c->get(url(server.port())));
  EXPECT_EQ(error.kind(), PeerHttpError::Kind::status);
  ASSERT_TRUE(error.response());
  EXPECT_EQ(error.response()->status, 302);
  EXPECT_EQ(server.requests.size(), 1);
}

TEST_F(PeerHttpClientTest, ErrorStatusesCarryTheirAnswer) {
  server.handler = [](const ReceivedRequest&) {
    return CannedAnswer{.status = 409, .body = R"({"message":"Blocked by another session"})"};
  };
  auto c = client();
  const PeerHttpError error = failure(post(*c, "{}"));
  EXPECT_EQ(error.kind(), PeerHttpError::Kind::status);
  ASSERT_TRUE(error.response());
  EXPECT_EQ(error.response()->status, 409);
  EXPECT_EQ(error.response()->body, R"({"message":"Blocked by another session"})");
}

TEST_F(PeerHttpClientTest, ConnectTimeoutCoversAHandshakeThatNeverEnds) {
  test::SilentTcpServer silent;
  auto c = client(300ms);
  QElapsedTimer clock;
  clock.start();
  const PeerHttpError error = failure(c->get(url(silent.port())));
  EXPECT_EQ(error.kind(), PeerHttpError::Kind::connectTimeout);
  EXPECT_TRUE(error.isConnectionFailure());
  EXPECT_GE(clock.elapsed(), 250);
  EXPECT_LT(clock.elapsed(), 3000);
}

// A request that waited for a preconnected connection fails with it: no second wait for a peer that
// did not answer the first handshake.
TEST_F(PeerHttpClientTest, ARequestWaitingForAPreconnectThatFailsFailsWithIt) {
  test::SilentTcpServer silent;
  auto c = client(300ms);
  QElapsedTimer clock;
  clock.start();
  c->preconnect(QStringLiteral("127.0.0.1"), silent.port());
  const PeerHttpError error = failure(c->get(url(silent.port())));
  EXPECT_EQ(error.kind(), PeerHttpError::Kind::connectTimeout);
  EXPECT_LT(clock.elapsed(), 550) << "the request waited twice";
  EXPECT_EQ(silent.sockets.size(), 1);
  // The next request tries again on its own.
  EXPECT_EQ(failure(c->get(url(silent.port()))).kind(), PeerHttpError::Kind::connectTimeout);
  EXPECT_EQ(silent.sockets.size(), 2);
}

TEST_F(PeerHttpClientTest, ReceiveTimeoutEndsASilentAnswer) {
  server.handler = [](const ReceivedRequest&) { return CannedAnswer{.silent = true}; };
  auto c = client(5s, {.receiveTimeout = 300ms});
  const PeerHttpError error = failure(post(*c, "{}"));
  EXPECT_EQ(error.kind(), PeerHttpError::Kind::receiveTimeout);
  EXPECT_EQ(server.requests.size(), 1);
}

TEST_F(PeerHttpClientTest, SendTimeoutEndsAStalledBody) {
  server.readRequests = false;
  auto c = client(5s, {.sendTimeout = 300ms});
  PeerRequest request;
  request.method = "POST";
  request.url = url(server.port(), QStringLiteral("/tolmek/ostel/upload"));
  request.body = std::make_shared<GeneratedBody>(qint64(1) << 30);
  const PeerHttpError error = failure(c->send(std::move(request)));
  EXPECT_EQ(error.kind(), PeerHttpError::Kind::sendTimeout);
}

TEST_F(PeerHttpClientTest, NothingListeningIsAConnectionFailure) {
  auto c = client();
  const PeerHttpError error = failure(c->get(url(test::closedLoopbackPort())));
  EXPECT_EQ(error.kind(), PeerHttpError::Kind::connection);
  EXPECT_TRUE(error.isConnectionFailure());
}

TEST_F(PeerHttpClientTest, CancelEndsARunningRequest) {
  server.handler = [](const ReceivedRequest&) { return CannedAnswer{.silent = true}; };
  auto c = client();
  auto cancel = makeCancelHandle();
  QTimer::singleShot(100, cancel.get(), [cancel] { cancel->cancel(); });
  EXPECT_EQ(failure(c->get(url(server.port()), cancel)).kind(), PeerHttpError::Kind::cancelled);
  EXPECT_EQ(failure(c->get(url(server.port()), cancel)).kind(), PeerHttpError::Kind::cancelled)
      << "a cancelled token stops later requests at once";
}

TEST_F(PeerHttpClientTest, DestroyingTheClientEndsItsRequests) {
  server.handler = [](const ReceivedRequest&) { return CannedAnswer{.silent = true}; };
  auto c = client();
  std::vector<QCoro::Task<PeerResponse>> tasks;
  for (int i = 0; i < 8; ++i) tasks.push_back(c->get(url(server.port())));  // two of them wait for a connection
  ASSERT_TRUE(QTest::qWaitFor([&] { return server.requests.size() == 6; }, 5000));
  c.reset();
  for (auto& t : tasks) EXPECT_EQ(failure(std::move(t)).kind(), PeerHttpError::Kind::connection);
}

TEST_F(PeerHttpClientTest, StreamsABodyAndReportsItsProgress) {
  server.keepBodies = false;
  auto c = client();
  PeerRequest request;
  request.method = "POST";
  request.url = url(server.port(), QStringLiteral("/tolmek/ostel/upload"));
  constexpr qint64 kSize = 24 * 1024 * 1024;
  request.body = std::make_shared<GeneratedBody>(kSize);
  qint64 last = -1;
  int reports = 0;
  request.onSendProgress = [&](qint64 sent, qint64 total) {
    EXPECT_EQ(total, kSize);
    EXPECT_GE(sent, last);
    last = sent;
    ++reports;
  };
  EXPECT_EQ(test::run(c->send(std::move(request))).status, 200);
  ASSERT_EQ(server.requests.size(), 1);
  EXPECT_EQ(server.requests[0].bodyBytes, kSize);
  EXPECT_EQ(server.requests[0].header("content-length"), QByteArray::number(kSize));
  EXPECT_GT(reports, 1);
  EXPECT_EQ(last, kSize);
}

TEST_F(PeerHttpClientTest, BodyThatDoesNotMatchItsSizeFailsWithoutDesyncingTheConnection) {
  class ShortBody final : public RequestBody {
   public:
    qint64 size() const override { return 10; }
    QByteArray nextChunk() override { return std::exchange(m_chunk, QByteArray()); }
    QByteArray m_chunk = "short";
  };
  auto c = client();
  PeerRequest request;
  request.method = "POST";
  request.url = url(server.port());
  request.body = std::make_shared<ShortBody>();
  EXPECT_EQ(failure(c->send(std::move(request))).kind(), PeerHttpError::Kind::badRequest);
  EXPECT_EQ(test::run(c->get(url(server.port()))).status, 200);
}

TEST_F(PeerHttpClientTest, OnlyDecompressingClientsAskForAndInflateGzip) {
  const QByteArray json = R"({"alias":"B"})";
  server.handler = [&](const ReceivedRequest& r) {
    CannedAnswer a{.body = json};
    if (r.header("accept-encoding").contains("gzip") || r.target.contains("force")) {
      a.body = gzip(json);
      a.headers = {{"Content-Encoding", "gzip"}};
    }
    return a;
  };
  auto decompressing = client();
  EXPECT_EQ(test::run(decompressing->get(url(server.port()))).body, json);
  EXPECT_TRUE(server.requests.last().header("accept-encoding").contains("gzip"));

  auto raw = client(5s, {.uncompressResponses = false});
  EXPECT_EQ(test::run(raw->get(url(server.port()))).body, json);
  EXPECT_TRUE(server.requests.last().header("accept-encoding").isEmpty());
  EXPECT_EQ(test::run(raw->get(url(server.port(), QStringLiteral("/force")))).body, gzip(json));
}

TEST_F(PeerHttpClientTest, ClientsOfHttpClientsHaveTheirTimeouts) {
  HttpClients clients(test::identityA(), cache);
  const auto& discovery = clients.discoveryClient().options();
  EXPECT_EQ(discovery.connectTimeout, 2s);
  EXPECT_EQ(discovery.sendTimeout, 2s);
  EXPECT_EQ(discovery.receiveTimeout, 2s);
  EXPECT_EQ(discovery.idleTimeout, 15s);
  EXPECT_TRUE(discovery.uncompressResponses);
  const auto& longOptions = clients.longClient().options();
  EXPECT_EQ(longOptions.connectTimeout, HttpClients::kThirtyDays);
  EXPECT_EQ(longOptions.sendTimeout, HttpClients::kThirtyDays);
  EXPECT_EQ(longOptions.receiveTimeout, std::nullopt);
  EXPECT_TRUE(longOptions.uncompressResponses);
  const auto& transfer = clients.transferClient().options();
  EXPECT_EQ(transfer.connectTimeout, 10s);
  EXPECT_EQ(transfer.sendTimeout, HttpClients::kThirtyDays);
  EXPECT_EQ(transfer.receiveTimeout, 120s);
  EXPECT_EQ(transfer.idleTimeout, 30s);
  EXPECT_FALSE(transfer.uncompressResponses);
  EXPECT_EQ(&clients.fingerprintCache(), cache.get());

  // Thirty days is beyond a QTimer: it must mean "no limit", not an instant time-out.
  server.handler = [](const ReceivedRequest&) { return CannedAnswer{.delayMs = 200}; };
  EXPECT_EQ(test::run(clients.longClient().get(url(server.port()))).status, 200);
}

}  // namespace
}  // namespace calvane

namespace calvane {
namespace {

// openssl's server is the independent peer: it speaks only the protocol and suites named, and the
// client must either agree on one of its own or refuse before any certificate is exchanged.
TEST(PeerHttpClientTls, OffersOnlyForwardSecretAuthenticatedSuites) {
  QTemporaryDir dir;
  const auto write = [&](const QString& name, const QString& text) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(text.toLatin1());
    return file.fileName();
  };
  const QString cert = write(QStringLiteral("cert.pem"), certificatePem(test::identityB().certificate));
  const QString key = write(QStringLiteral("key.pem"), privateKeyPem(test::identityB().privateKey));
  struct Case {
    QStringList offer;
    bool agreed;
  };
  const Case cases[] = {
      {{"-tls1_2", "-cipher", "AES128-SHA"}, false},
      {{"-tls1_2", "-cipher", "ECDHE-RSA-AES128-SHA"}, false},
      {{"-tls1_2", "-cipher", "DHE-RSA-AES256-GCM-SHA384"}, false},
      {{"-tls1_2", "-cipher", "ECDHE-RSA-AES256-GCM-SHA384"}, true},
      {{"-tls1_3"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offer.join(' ').toStdString());
    const quint16 port = test::closedLoopbackPort();
    QProcess server;
    server.start("openssl", QStringList{"s_server", "-accept", QStringLiteral("127.0.0.1:%1").arg(port),
                                        "-cert", cert, "-key", key, "-www", "-naccept", "1"} +
                                c.offer);
    QByteArray said;
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
          said += server.readAllStandardOutput();
          return said.contains("ACCEPT") || server.state() == QProcess::NotRunning;
        },
        10'000));
    ASSERT_EQ(server.state(), QProcess::Running) << server.readAllStandardError().toStdString();

    auto cache = std::make_shared<TlsFingerprintCache>();
    auto client = createPeerHttpClient(5s, test::identityA(), cache);
    std::optional<PeerHttpError::Kind> failed;
    try {
      test::run(client->get(url(port, QStringLiteral("/"))));
    } catch (const PeerHttpError& e) {
      failed = e.kind();
    }
    // The certificate comes after the suite is agreed on: it is seen exactly when the suites met.
    EXPECT_EQ(cache->observedFingerprint(QStringLiteral("127.0.0.1"), port).has_value(), c.agreed);
    if (!c.agreed) {
      EXPECT_EQ(failed, PeerHttpError::Kind::connection);
    }
    server.kill();
    server.waitForFinished();
  }
}

}  // namespace
}  // namespace calvane
