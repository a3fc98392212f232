/*
 * Runs the real HTTPS server on loopback ports and talks to it through raw TLS clients, plain TCP
 * sockets, curl and openssl. The fixture's start() sets up a small route table, each route showing
 * one behaviour (echoing, ignoring the body, waiting, streaming, throwing), and listens on a port
 * picked by the system. A test first chooses its limits, calls start(), and then connects to
 * port(). The tests compare the answers and also whether the connection stays open, since the
 * server closes it when a request was not read to its end. Time limits are set to a few hundred
 * milliseconds where a test has to see them expire.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonDocument>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <vector>

#include "support/HttpTestSupport.h"
#include "common/Utils.h"
#include "http/BodyReader.h"
#include "http/HttpRouter.h"
#include "http/HttpServer.h"

using namespace calvane;
using namespace calvane::test;
using namespace std::chrono_literals;

namespace {

// Bytes that are not a JSON object give an empty object, so a later lookup yields a default value
// and the comparison fails instead of crashing.
QJsonObject jsonOf(const QByteArray& body) { return QJsonDocument::fromJson(body).object(); }

// What the streaming route saw of its body.
struct StreamStats {
  qint64 bytes = 0;
  // The highest sum of bytes still waiting in the body and the chunk just taken out of it.
  qint64 mostBuffered = 0;
};

// Fixture that owns the server. Nothing listens until a test calls start(), because limits and
// address differ from test to test and are fixed at that point.
class HttpServerTest : public ::testing::Test {
 protected:
  // The routes run long after this function has returned and the local router is gone, so they
  // capture nothing from it. Only /stream captures the fixture, which outlives the server it owns.
  void start(HttpServerLimits limits = {}, QHostAddress address = QHostAddress::LocalHost) {
    HttpRouter router;
    router.add(HttpMethod::Get, "/json", [](HttpRequest&) -> QCoro::Task<HttpResponse> {
      co_return jsonResponse(200, QStringLiteral("OK"));
    });
    router.add(HttpMethod::Get, "/throw", [](HttpRequest&) -> QCoro::Task<HttpResponse> {
      throw std::runtime_error("handler failed");
      // Never reached, but without a co_return the lambda would be no coroutine, and the exception
      // would leave the call itself instead of the awaited task.
      co_return HttpResponse{};
    });
    router.add(HttpMethod::Post, "/echo", [](HttpRequest& r) -> QCoro::Task<HttpResponse> {
      // Three outcomes part here: a body over the cap gives 413, text that is no JSON object gives
      // 400, and bytes that are not UTF-8 throw out of the handler, which the server answers with
      // 500.
      const auto text = co_await readBodyLimited(r);
      if (!text) co_return jsonResponse(413, QStringLiteral("Request body too large"));
      const auto json = parseJsonObject(*text);
      if (!json) co_return jsonResponse(400, QStringLiteral("Request body malformed"));
      co_return jsonResponse(200, std::nullopt, std::nullopt, QJsonObject{{"length", text->size()}});
    });
    // Leaves the body untouched, which lets a test see what happens when nobody asks for it.
    router.add(HttpMethod::Post, "/ignore",
               [](HttpRequest&) -> QCoro::Task<HttpResponse> { co_return jsonResponse(200); });
    router.add(HttpMethod::Get, "/wait", [](HttpRequest& r) -> QCoro::Task<HttpResponse> {
      // A missing or unreadable number counts as 0 and answers without a real delay.
      co_await delayMillis(r.queryValue("ms").value_or("0").toInt());
      co_return jsonResponse(200, QStringLiteral("waited"));
    });
    router.add(HttpMethod::Get, "/whoami", [](HttpRequest& r) -> QCoro::Task<HttpResponse> {
      co_return jsonResponse(200, std::nullopt, std::nullopt,
                             QJsonObject{{"ip", callerIpOf(r)}, {"fingerprint", r.peerFingerprint()}});
    });
    router.add(HttpMethod::Post, "/stream", [this](HttpRequest& r) -> QCoro::Task<HttpResponse> {
      StreamStats stats;
      while (auto chunk = co_await r.body().next()) {
        // The chunk has already left the buffer here, so its size is added back to get what was
        // held in memory at that moment.
        stats.mostBuffered = std::max(stats.mostBuffered, r.body().bufferedBytes() + chunk->size());
        stats.bytes += chunk->size();
        if (slowReader) co_await delayMillis(1);
      }
      // Set only after the body has ended, so an empty value means that the handler never got that
      // far.
      streamed = stats;
      co_return jsonResponse(200, std::nullopt, std::nullopt, QJsonObject{{"bytes", stats.bytes}});
    });
    router.add(HttpMethod::Get, "/big", [](HttpRequest& r) -> QCoro::Task<HttpResponse> {
      // The query must carry "bytes": the value is dereferenced without a check.
      co_return HttpResponse{
          200, "application/octet-stream", QByteArray(r.queryValue("bytes")->toInt(), 'b'), {}};
    });
    server = std::make_unique<HttpServer>(limits);
    // The client identity stands for a favourite.
    server->setTrustedPeer(
        [](const QString& fingerprint) { return fingerprint == clientIdentity().context.certificateHash; });
    // Port 0 lets the system pick a free one, which port() reads back.
    server->listen(testServerTls(), 0, router.handler(), address);
  }
  quint16 port() const { return server->serverPort(); }

  std::optional<RawResponse> request(const QByteArray& bytes) {
    RawHttpsClient client(port());
    if (!client.waitEncrypted()) return std::nullopt;
    client.send(bytes);
    return client.response();
  }

  std::unique_ptr<HttpServer> server;
  bool slowReader = false;
  std::optional<StreamStats> streamed;
};

// Each extra header must bring its own line ending, because the blank line that ends the head
// follows directly.
QByteArray post(const QByteArray& path, const QByteArray& body, const QByteArray& extraHeaders = {}) {
  return "POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Length: " + QByteArray::number(body.size()) +
         "\r\n" + extraHeaders + "\r\n" + body;
}

// Sizes are written in hexadecimal: 25,000 bytes become chunks headed 2710, 2710 and 1388,
// followed by the closing 0 chunk. An empty body gives the closing chunk alone.
QByteArray chunked(const QByteArray& body, qsizetype piece = 10'000) {
  QByteArray out;
  for (qsizetype i = 0; i < body.size(); i += piece) {
    const auto part = body.mid(i, piece);
    out += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
  }
  return out + "0\r\n\r\n";
}

// A JSON object of exactly `size` bytes.
QByteArray jsonOfSize(qsizetype size) { return "{\"a\":\"" + QByteArray(size - 8, 'x') + "\"}"; }

}  // namespace

TEST_F(HttpServerTest, AnswersTheRouteTableOnOneConnection) {
  start();
  struct Case {
    QByteArray request;
    int status;
    QByteArray contentType;
    QByteArray body;
  };
  // A known path with the wrong method and a path with a trailing slash both count as not found,
  // while a query string plays no part in the match.
  const Case cases[] = {
      {"GET /json HTTP/1.1\r\n\r\n", 200, "application/json", R"({"message":"OK"})"},
      {"GET /nowhere HTTP/1.1\r\n\r\n", 404, "text/plain; charset=utf-8", "Route not found"},
      {"POST /json HTTP/1.1\r\nContent-Length: 0\r\n\r\n", 404, "text/plain; charset=utf-8",
       "Route not found"},
      {"GET /json/ HTTP/1.1\r\n\r\n", 404, "text/plain; charset=utf-8", "Route not found"},
      {"GET /throw HTTP/1.1\r\n\r\n", 500, "text/plain; charset=utf-8", "Internal Server Error"},
      {"GET /json?x=1 HTTP/1.1\r\n\r\n", 200, "application/json", R"({"message":"OK"})"},
  };
  // One connection serves all the rows, so even the 404 and 500 answers must leave it usable for
  // the next request.
  RawHttpsClient client(port());
  ASSERT_TRUE(client.waitEncrypted());
  for (const auto& c : cases) {
    client.send(c.request);
    const auto response = client.response();
    ASSERT_TRUE(response) << c.request.toStdString();
    EXPECT_EQ(response->status, c.status) << c.request.toStdString();
    EXPECT_EQ(response->header("content-type"), c.contentType) << c.request.toStdString();
    EXPECT_EQ(response->body, c.body) << c.request.toStdString();
    EXPECT_EQ(response->header("connection"), "keep-alive");
  }
  EXPECT_TRUE(client.isOpen());
}

TEST_F(HttpServerTest, AnswersPipelinedRequestsInOrder) {
  start();
  RawHttpsClient client(port());
  ASSERT_TRUE(client.waitEncrypted());
  // All three requests go out in one write and the first takes 30 ms to answer, so the two quick
  // ones have to wait behind it.
  client.send("GET /wait?ms=30 HTTP/1.1\r\n\r\n" + post("/echo", "{}") + "GET /nowhere HTTP/1.1\r\n\r\n");
  // The declarators are evaluated from left to right, so a, b and c hold the answers in the order
  // of arrival.
  const auto a = client.response(), b = client.response(), c = client.response();
  ASSERT_TRUE(a && b && c);
  EXPECT_EQ(a->body, R"({"message":"waited"})");
  EXPECT_EQ(b->body, R"({"length":2})");
  EXPECT_EQ(c->status, 404);
}

TEST_F(HttpServerTest, CapsBodiesAndHeadersAndRefusesMalformedRequests) {
  start();
  // The total covers the request line and both line endings at the end: for 16,384 bytes, 27 of
  // start, 16,353 of padding and 4 of line endings.
  const auto withHeaderBlockOf = [](qsizetype total) {
    const QByteArray start = "GET /json HTTP/1.1\r\nX-Pad: ";
    return start + QByteArray(total - start.size() - 4, 'p') + "\r\n\r\n";
  };
  const auto postChunked = [](const QByteArray& body) {
    return "POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(body);
  };
  const QByteArray tooLarge = R"({"message":"Request body too large"})";
  const QByteArray malformed = R"({"message":"Request body malformed"})";
  struct Case {
    const char* name;
    QByteArray request;
    int status;
    // Without a value the body is not compared, only the status and the connection.
    std::optional<QByteArray> body;
    // An answer given before the whole request was read ends the connection; otherwise it stays usable.
    bool closes;
  };
  // Bodies of 65,536 and 65,537 bytes lie on either side of the cap. The malformed and non-UTF-8
  // bodies are read to their end before they are rejected, so these connections stay open. The bad
  // chunk size gets the plain "Bad Request" and not the JSON message of the route.
  const Case cases[] = {
      {"65,536 declared", post("/echo", jsonOfSize(65'536)), 200, R"({"length":65536})", false},
      {"65,537 declared", post("/echo", jsonOfSize(65'537)), 413, tooLarge, true},
      {"65,536 chunked", postChunked(jsonOfSize(65'536)), 200, R"({"length":65536})", false},
      {"65,537 chunked", postChunked(jsonOfSize(65'537)), 413, tooLarge, true},
      {"malformed JSON", post("/echo", "{\"a\":"), 400, malformed, false},
      {"not an object", post("/echo", "[1,2]"), 400, malformed, false},
      {"not UTF-8", post("/echo", "{\"a\":\"\xff\xfe\"}"), 500, "Internal Server Error", false},
      {"16 KiB header block", withHeaderBlockOf(16 * 1024), 200, std::nullopt, false},
      {"one header byte more", withHeaderBlockOf(16 * 1024 + 1), 431, std::nullopt, true},
      {"garbage", "\x16\x03\x01garbage\r\n\r\n", 400, std::nullopt, true},
      {"bad version", "GET /json HTTP/7\r\n\r\n", 400, std::nullopt, true},
      {"unknown version", "GET /json HTTP/9.9\r\n\r\n", 505, std::nullopt, true},
      {"no version", "GET /json\r\n", 400, std::nullopt, true},
      {"bad chunk size", "POST /echo HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n5\r\n{\"a\":\r\nzz\r\n",
       400, "Bad Request", true},
      {"two lengths", "POST /echo HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab", 400,
       std::nullopt, true},
  };
  for (const auto& c : cases) {
    // Each case gets its own connection, since many of them end it.
    RawHttpsClient client(port());
    ASSERT_TRUE(client.waitEncrypted()) << c.name;
    client.send(c.request);
    const auto response = client.response();
    ASSERT_TRUE(response) << c.name;
    EXPECT_EQ(response->status, c.status) << c.name;
    if (c.body) {
      EXPECT_EQ(response->body, *c.body) << c.name;
    }
    EXPECT_EQ(response->header("connection"), c.closes ? "close" : "keep-alive") << c.name;
    // A close that is expected gets up to 5 seconds, while staying open for 100 ms is enough to
    // pass as open. The Connection header and the real behaviour must agree.
    EXPECT_EQ(client.waitClosed(c.closes ? 5000 : 100), c.closes) << c.name;
  }
}

TEST_F(HttpServerTest, SendsContinueOnlyWhenTheHandlerWantsTheBody) {
  start();
  const QByteArray body = "{\"k\":1}";
  {
    RawHttpsClient client(port());
    ASSERT_TRUE(client.waitEncrypted());
    // Only the head is sent. The 7 bytes of body follow after the interim answer, so a server that
    // failed to send 100 would leave both sides waiting.
    client.send("POST /echo HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 7\r\n\r\n");
    const auto interim = client.response();
    ASSERT_TRUE(interim);
    EXPECT_EQ(interim->status, 100);
    client.send(body);
    const auto final = client.response();
    ASSERT_TRUE(final);
    EXPECT_EQ(final->body, R"({"length":7})");
    EXPECT_TRUE(client.isOpen());
  }
  {
    RawHttpsClient client(port());
    ASSERT_TRUE(client.waitEncrypted());
    // The route never asks for the body, so the first answer is already the final one. The 7
    // announced bytes may or may not still come, which leaves no sure start for a next request,
    // and the connection closes.
    client.send("POST /ignore HTTP/1.1\r\nExpect: 100-continue\r\nContent-Length: 7\r\n\r\n");
    const auto final = client.response();
    ASSERT_TRUE(final);
    EXPECT_EQ(final->status, 200);
    EXPECT_EQ(final->header("connection"), "close");
    EXPECT_TRUE(client.waitClosed());
  }
}

TEST_F(HttpServerTest, CurlUploadsWithExpectContinueWithoutWaiting) {
  start();
  QTemporaryDir dir;
  const QString file = dir.filePath("upload.bin");
  {
    // The inner scope closes the file, so that all of its 2 MiB are written out before curl opens
    // it.
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(QByteArray(2 * 1024 * 1024, 'u'));
  }
  QProcess curl;
  // -T streams the file (--data-binary would load it whole); curl asks 100-continue for uploads over 1 MiB.
  curl.start("curl", {"-sS", "-v", "-k", "--noproxy", "*", "--http1.1", "-X", "POST", "-T", file,
                      QStringLiteral("https://127.0.0.1:%1/stream").arg(port())});
  // QProcess::waitForFinished would block this thread's event loop for the whole upload, so the
  // process state is polled instead.
  ASSERT_TRUE(waitUntil([&] { return curl.state() == QProcess::NotRunning; }, 20'000));
  // The streamed message is evaluated only on failure, so on success standard error is still
  // unread for the last check.
  EXPECT_EQ(curl.exitCode(), 0) << curl.readAllStandardError().toStdString();
  EXPECT_EQ(jsonOf(curl.readAllStandardOutput()).value("bytes").toInteger(), 2 * 1024 * 1024);
  EXPECT_TRUE(curl.readAllStandardError().contains("HTTP/1.1 100 Continue"));
}

TEST_F(HttpServerTest, StreamsLargeBodiesWithBoundedReadAhead) {
  HttpServerLimits limits;
  // The body is 32 times this size, so reading ahead without a bound would show clearly in the
  // peak.
  limits.bodyBufferBytes = 256 * 1024;
  start(limits);
  // The handler looks at this flag for each chunk through the fixture, so setting it after start()
  // still takes effect.
  slowReader = true;
  const qint64 size = 8 * 1024 * 1024;
  RawHttpsClient client(port());
  ASSERT_TRUE(client.waitEncrypted());
  client.send(post("/stream", QByteArray(size, 's')));
  const auto response = client.response(30'000);
  ASSERT_TRUE(response);
  EXPECT_EQ(jsonOf(response->body).value("bytes").toInteger(), size);
  ASSERT_TRUE(streamed);
  // The check leaves 64 KiB of room above the limit: 262,144 + 65,536 = 327,680 bytes, still a
  // small part of the 8 MiB sent.
  EXPECT_LE(streamed->mostBuffered, limits.bodyBufferBytes + 64 * 1024);
}

TEST_F(HttpServerTest, WritesLargeAnswersWhole) {
  start();
  RawHttpsClient client(port());
  ASSERT_TRUE(client.waitEncrypted());
  client.send("GET /big?bytes=6000000 HTTP/1.1\r\n\r\n");
  const auto response = client.response(30'000);
  ASSERT_TRUE(response);
  EXPECT_EQ(response->body.size(), 6'000'000);
  // Comparing the count as well as the size shows that no byte was altered on the way.
  EXPECT_EQ(response->body.count('b'), 6'000'000);
}

TEST_F(HttpServerTest, IdleTimeOutSparesRequestsBeingHandled) {
  HttpServerLimits limits;
  // The request below takes 1,000 ms, more than three times this limit, so it gets its answer only
  // if the idle clock does not run while a handler works.
  limits.idleTimeout = 300ms;
  start(limits);
  RawHttpsClient silent(port());
  ASSERT_TRUE(silent.waitEncrypted());
  RawHttpsClient waiting(port());
  ASSERT_TRUE(waiting.waitEncrypted());
  waiting.send("GET /wait?ms=1000 HTTP/1.1\r\n\r\n");
  EXPECT_TRUE(silent.waitClosed(3000));
  const auto response = waiting.response();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->body, R"({"message":"waited"})");
  // Idle again after its answer: closed in turn.
  EXPECT_TRUE(waiting.waitClosed(3000));
}

TEST_F(HttpServerTest, DropsConnectionsThatStallOrNeverHandshake) {
  HttpServerLimits limits;
  limits.handshakeTimeout = 300ms;
  limits.stallTimeout = 300ms;
  start(limits);
  // Connects over TCP but never starts TLS, so only the handshake limit can end it.
  QTcpSocket plain;
  plain.connectToHost(QHostAddress::LocalHost, port());
  ASSERT_TRUE(waitUntil([&] { return plain.state() == QAbstractSocket::ConnectedState; }));
  EXPECT_TRUE(waitUntil([&] { return plain.state() == QAbstractSocket::UnconnectedState; }, 3000));

  RawHttpsClient stalled(port());
  ASSERT_TRUE(stalled.waitEncrypted());
  // Cuts off the last 900 bytes: the head and 100 bytes of the body arrive, and the handler is
  // left waiting for the rest.
  stalled.send(post("/stream", QByteArray(1000, 'x')).chopped(900));
  EXPECT_TRUE(stalled.waitClosed(3000));
  // Both places must be free again, even though the second connection ended in the middle of a
  // body.
  EXPECT_TRUE(waitUntil([&] { return server->connectionCount() == 0; }));
}

TEST_F(HttpServerTest, BoundsConnectionsPerAddressAndInAll) {
  // With 4 places in all and 1 in reserve, strangers can hold 3, and no address more than 2.
  HttpServerLimits limits;
  limits.maxConnectionsPerAddress = 2;
  limits.maxConnections = 4;
  limits.reservedConnections = 1;
  start(limits, QHostAddress::AnyIPv4);
  // Binding each client to its own loopback address makes one machine look like several callers.
  const auto from = [&](const char* address, bool trusted = false) {
    return std::make_unique<RawHttpsClient>(port(), trusted, QHostAddress(QString::fromLatin1(address)));
  };
  auto a = from("127.0.0.1"), b = from("127.0.0.1");
  ASSERT_TRUE(a->waitEncrypted() && b->waitEncrypted());
  EXPECT_FALSE(from("127.0.0.1")->waitEncrypted()) << "over the address's share";
  auto c = from("127.0.0.2");
  ASSERT_TRUE(c->waitEncrypted());
  // Strangers now hold every place but the reserve: a newcomer pushes out the oldest connection of
  // the address that holds two more than its own.
  auto d = from("127.0.0.3");
  ASSERT_TRUE(d->waitEncrypted());
  EXPECT_TRUE(a->waitClosed());
  EXPECT_TRUE(b->isOpen());
  // One from an address that holds one already finds nobody to push out.
  auto e = from("127.0.0.2");
  // The result is ignored on purpose: the handshake may or may not get through first, and what
  // counts is that the connection ends up closed.
  e->waitEncrypted();
  EXPECT_TRUE(e->waitClosed());
  // The reserve takes a favourite; with every place taken, the next stranger is refused.
  auto favourite = from("127.0.0.4", true);
  ASSERT_TRUE(favourite->waitEncrypted());
  // The places are now held by b, c, d and the favourite. Waiting for the count makes sure the
  // server has settled before the next stranger tries.
  ASSERT_TRUE(waitUntil([&] { return server->connectionCount() == 4; }));
  EXPECT_FALSE(from("127.0.0.5")->waitEncrypted());
  EXPECT_TRUE(favourite->isOpen());
  // A closed connection frees its place.
  b->socket().disconnectFromHost();
  // With b gone, c and d are the only strangers left, so one more fits under their limit of 3.
  ASSERT_TRUE(waitUntil([&] { return server->connectionCount() == 3; }));
  EXPECT_TRUE(from("127.0.0.5")->waitEncrypted());
}

TEST_F(HttpServerTest, KeepsAcceptingAfterHandshakesThatNeverFinish) {
  // The handshake time-out stays far away: nothing but the connections' own end may free their places.
  start({}, QHostAddress::AnyIPv4);
  const HttpServerLimits& limits = server->limits();
  // Twice the address's share from each address, and more addresses than the places hold shares.
  const int perAddress = limits.maxConnectionsPerAddress * 2;
  // The division rounds down and loses less than one share, so 4 further addresses are sure to
  // exceed the total. With 100 places and shares of 8, for example, it gives 16 addresses, which
  // could hold 128.
  const int addresses = limits.maxConnections / limits.maxConnectionsPerAddress + 4;
  std::vector<std::unique_ptr<QTcpSocket>> sockets;
  for (int a = 0; a < addresses; ++a) {
    for (int i = 0; i < perAddress; ++i) {
      auto socket = std::make_unique<QTcpSocket>();
      socket->bind(QHostAddress(QStringLiteral("127.0.0.%1").arg(10 + a)));
      socket->connectToHost(QHostAddress::LocalHost, port());
      sockets.push_back(std::move(socket));
    }
  }
  ASSERT_GT(addresses * limits.maxConnectionsPerAddress, limits.maxConnections);
  // Connected and refused sockets both count as settled here. The result is not checked, because
  // the flood only has to have happened.
  waitUntil([&] {
    return std::all_of(sockets.begin(), sockets.end(),
                       [](const auto& s) { return s->state() != QAbstractSocket::ConnectingState; });
  });
  // Drops the connections at once, without a byte of TLS having been sent.
  for (auto& socket : sockets) socket->abort();
  ASSERT_TRUE(waitUntil([&] { return server->connectionCount() == 0; }));
  // The first address took no part in the flood and the second did, so both the total and the
  // count kept per address must have gone back.
  for (const char* address : {"127.0.0.1", "127.0.0.10"}) {
    RawHttpsClient client(port(), false, QHostAddress(QString::fromLatin1(address)));
    ASSERT_TRUE(client.waitEncrypted()) << address;
    client.send("GET /json HTTP/1.1\r\n\r\n");
    const auto response = client.response();
    ASSERT_TRUE(response) << address;
    EXPECT_EQ(response->status, 200);
  }
}

TEST_F(HttpServerTest, HeadsAndStrangersBodiesHaveTotalDeadlines) {
  HttpServerLimits limits;
  // Both deadlines cover the whole transfer. The steady drip below never pauses for long, so a
  // limit on pauses alone would not cut it.
  limits.headTimeout = 500ms;
  limits.untrustedBodyTimeout = 500ms;
  start(limits);
  struct Case {
    const char* name;
    QByteArray start;
    bool trusted;
    bool cut;
  };
  // The head deadline applies even to a favourite, whereas the body deadline spares it.
  const Case cases[] = {
      {"a head", "GET /json HTTP/1.1\r\nX-Drip: ", true, true},
      {"a stranger's body", "POST /echo HTTP/1.1\r\nContent-Length: 100\r\n\r\n{\"a\":\"", false, true},
      {"a favourite's body", "POST /echo HTTP/1.1\r\nContent-Length: 100\r\n\r\n{\"a\":\"", true, false},
  };
  for (const auto& c : cases) {
    RawHttpsClient client(port(), c.trusted);
    ASSERT_TRUE(client.waitEncrypted()) << c.name;
    client.send(c.start);
    // One byte every 100 ms: progress all the time, never the whole.
    int dripped = 0;
    QTimer drip;
    // The timer is declared after the client and the counter it refers to, so it is destroyed
    // before them.
    QObject::connect(&drip, &QTimer::timeout, [&] {
      client.send("x");
      ++dripped;
    });
    drip.start(100);
    // Waits three times the deadline, so the favourite's connection is shown to survive well past
    // it.
    EXPECT_EQ(client.waitClosed(1500), c.cut) << c.name;
    drip.stop();
    if (c.cut) continue;
    // The favourite's body, 100 bytes, arrives whole in the end and is answered.
    client.send(QByteArray(92 - dripped, 'x') + "\"}");
    const auto response = client.response();
    ASSERT_TRUE(response) << c.name;
    EXPECT_EQ(response->body, R"({"length":100})") << c.name;
  }
}

TEST_F(HttpServerTest, ShowsTheCallersAddressAndCertificate) {
  start({}, QHostAddress::AnyIPv4);
  for (bool presents : {true, false}) {
    RawHttpsClient client(port(), presents);
    ASSERT_TRUE(client.waitEncrypted());
    client.send("GET /whoami HTTP/1.1\r\n\r\n");
    const auto response = client.response();
    ASSERT_TRUE(response);
    const auto json = jsonOf(response->body);
    EXPECT_EQ(json.value("ip").toString(), "127.0.0.1");
    // Without a certificate the fingerprint is an empty string, which compares equal to a null
    // QString.
    EXPECT_EQ(json.value("fingerprint").toString(),
              presents ? clientIdentity().context.certificateHash : QString())
        << presents;
  }
}

TEST_F(HttpServerTest, CloseDropsEveryConnection) {
  start();
  RawHttpsClient idle(port()), busy(port());
  ASSERT_TRUE(idle.waitEncrypted() && busy.waitEncrypted());
  // At 200 ms the handler is still running when the server closes, and the wait of 400 ms at the
  // end gives it time to finish while the fixture still exists.
  busy.send("GET /wait?ms=200 HTTP/1.1\r\n\r\n");
  ASSERT_TRUE(waitUntil([&] { return server->connectionCount() == 2; }));
  server->close();
  EXPECT_TRUE(idle.waitClosed());
  EXPECT_TRUE(busy.waitClosed());
  EXPECT_FALSE(server->isListening());
  EXPECT_EQ(server->connectionCount(), 0);
  // The handler still running finishes on its own without a connection to answer on.
  waitUntil([] { return false; }, 400);
}

TEST(HttpServerSetup, RefusesUnusableKeysAndTakenPorts) {
  // One half of the pair is valid in each of these two calls, so the key and the certificate are
  // each shown to be checked on their own.
  EXPECT_THROW(
      serverTlsConfiguration("not a key", certificatePem(serverIdentity().context.certificate).toLatin1()),
      HttpServerError);
  EXPECT_THROW(serverTlsConfiguration(privateKeyPem(serverIdentity().context.privateKey).toLatin1(), "nope"),
               HttpServerError);
  HttpServer first, second;
  first.listen(testServerTls(), 0, HttpRouter().handler(), QHostAddress::LocalHost);
  // The first server is still listening on this port and address, so the failure must come out as
  // an exception and not as a server that silently does not listen.
  EXPECT_THROW(
      second.listen(testServerTls(), first.serverPort(), HttpRouter().handler(), QHostAddress::LocalHost),
      HttpServerError);
}

// openssl's client is the independent peer here: it offers exactly the protocol and suites named.
TEST_F(HttpServerTest, NegotiatesOnlyForwardSecretAuthenticatedSuites) {
  start();
  struct Case {
    QStringList offer;
    bool accepted;
  };
  // The 1.2 rows each offer a single suite, so the server cannot fall back to another and the
  // outcome depends on that suite alone.
  const Case cases[] = {
      {{"-tls1_2", "-cipher", "AES128-SHA"}, false},                 // static RSA, CBC with SHA-1
      {{"-tls1_2", "-cipher", "AES256-GCM-SHA384"}, false},          // static RSA, AEAD
      {{"-tls1_2", "-cipher", "ECDHE-RSA-AES128-SHA256"}, false},    // forward secret but CBC
      {{"-tls1_2", "-cipher", "DHE-RSA-AES128-GCM-SHA256"}, false},  // finite-field key exchange
      {{"-tls1_2", "-cipher", "ECDHE-RSA-AES128-GCM-SHA256"}, true},
      {{"-tls1_2", "-cipher", "ECDHE-RSA-CHACHA20-POLY1305"}, true},
      {{"-tls1_3"}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.offer.join(' ').toStdString());
    QProcess client;
    client.start("openssl",
                 QStringList{"s_client", "-connect", QStringLiteral("127.0.0.1:%1").arg(port())} + c.offer);
    ASSERT_TRUE(client.waitForStarted());
    // End of input makes s_client quit by itself. Without it, a successful connection would stay
    // open until the wait below ran out.
    client.closeWriteChannel();  // the client leaves once the handshake is over
    ASSERT_TRUE(waitUntil([&] { return client.state() == QProcess::NotRunning; }, 20'000));
    const QString out = QString::fromLatin1(client.readAllStandardOutput());
    // "Cipher is " also matches "Cipher is (NONE)", which is printed when nothing was agreed, so
    // the exit code has to be 0 as well.
    EXPECT_EQ(client.exitCode() == 0 && out.contains("Cipher is "), c.accepted)
        << out.toStdString() << client.readAllStandardError().toStdString();
    EXPECT_EQ(out.contains("Cipher is (NONE)"), !c.accepted);
  }
}
