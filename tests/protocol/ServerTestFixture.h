/*
 * Provides what the server tests share: callers with a chosen identity and address, builders for
 * raw HTTP requests, recording fakes, and a fixture that joins them to the server. The fixture
 * builds its container on first use, puts the fakes in place of the real providers and collects
 * the route handler's signals in plain members. Changes to the options belong before that first
 * use, and port must be set before call(), which opens a new TestPeer for each request.
 */
#pragma once

// A real server of this installation (the test server identity, its own store) on a free port of
// 0.0.0.0, with recorded fakes for discovery, the capture responder and the pairing decision, the
// events the routes publish, and a TLS client that presents the peer's certificate, another one, or none, from 127.0.0.1 or
// another loopback address.

#include <gtest/gtest.h>

#include <QHostAddress>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkProxy>
#include <QSslSocket>
#include <QTcpServer>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

#include "support/HttpTestSupport.h"
#include "common/Utils.h"
#include "common/DiscoveryLogNotifier.h"
#include "protocol/CaptureResponder.h"
#include "protocol/PairingDecision.h"
#include "protocol/ServerDiscovery.h"
#include "protocol/ServerNotifier.h"
#include "security/FavoritesNotifier.h"
#include "security/TempPersistence.h"
#include "settings/DeviceRawInfo.h"
#include "state/Container.h"
#include "support/TestSupport.h"

namespace calvane::servertest {

using test::RawResponse;
using test::TestIdentity;

// Who calls: the certificate presented (none: nullptr) and the address called from.
struct Caller {
  // Borrowed, not owned; the identity must outlive the caller.
  const TestIdentity* identity = nullptr;
  QHostAddress from = QHostAddress::LocalHost;
};
inline Caller peer() { return {&test::clientIdentity()}; }
inline Caller anonymous() { return {}; }
inline Caller peerFrom(const char* address) {
  return {&test::clientIdentity(), QHostAddress(QString::fromLatin1(address))};
}
// A second peer: it holds the server's key pair, which no favourite names.
inline Caller stranger() { return {&test::serverIdentity()}; }

inline const QString& peerFingerprint() { return test::clientIdentity().context.certificateHash; }
// The store is set up with this same identity, so this is the fingerprint the server has for
// itself.
inline const QString& ownFingerprint() { return test::serverIdentity().context.certificateHash; }

// One TLS connection that sends raw bytes and reads answers one at a time.
class TestPeer {
 public:
  TestPeer(quint16 port, const Caller& caller) {
    auto config = QSslConfiguration::defaultConfiguration();
    // The server's certificate is not checked; these tests look at what the server makes of the
    // client's certificate.
    config.setPeerVerifyMode(QSslSocket::VerifyNone);
    if (caller.identity) {
      config.setLocalCertificate(caller.identity->certificate);
      config.setPrivateKey(caller.identity->key);
    }
    // Certificate, key and verify mode have to be in place before the handshake starts below.
    m_socket.setSslConfiguration(config);
    // Keeps a proxy configured for the application from getting between the test and the local
    // server.
    m_socket.setProxy(QNetworkProxy::NoProxy);
    // Binding before connecting fixes the source address the server sees. For the default address
    // the choice is left to the system.
    if (caller.from != QHostAddress::LocalHost) m_socket.bind(caller.from);
    m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
    // Ends on success and on failure alike, so a refused connection does not use up the whole
    // timeout. The constructor reports nothing; ask connected() afterwards.
    test::waitUntil(
        [&] { return m_socket.isEncrypted() || m_socket.state() == QAbstractSocket::UnconnectedState; });
  }
  bool connected() const { return m_socket.isEncrypted(); }
  void send(const QByteArray& bytes) { m_socket.write(bytes); }
  // Sends the bytes and hangs up at once, without a turn of the event loop in between: the last bytes
  // of a request and the close reach the server together.
  void sendAndHangUp(const QByteArray& bytes) {
    m_socket.write(bytes);
    m_socket.flush();
    m_socket.disconnectFromHost();
    m_socket.flush();  // the close as well
  }
  // Returns nothing if no complete answer arrives in time. Bytes beyond the first answer stay in
  // the buffer, so calling again reads the next one, such as the final answer after a 100.
  std::optional<RawResponse> response(int ms = 5000) {
    std::optional<RawResponse> out;
    test::waitUntil(
        [&] {
          m_buffer += m_socket.readAll();
          out = take();
          return out.has_value();
        },
        ms);
    return out;
  }
  std::optional<RawResponse> exchange(const QByteArray& request, int ms = 5000) {
    send(request);
    return response(ms);
  }

 private:
  // Cuts one complete answer off the front of the buffer, or leaves the buffer untouched and
  // returns nothing until enough bytes have come.
  std::optional<RawResponse> take() {
    const auto end = m_buffer.indexOf("\r\n\r\n");
    if (end < 0) return std::nullopt;
    // Splitting at the line feed leaves a carriage return on the lines; trimming the header names
    // and values removes it.
    const auto lines = m_buffer.first(end).split('\n');
    RawResponse r;
    // "HTTP/1.1 200 OK" splits into three words and the second becomes the status. A line without
    // a second word gives 0.
    r.status = lines[0].split(' ').value(1).toInt();
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const auto colon = lines[i].indexOf(':');
      if (colon > 0)
        r.headers.append({lines[i].first(colon).trimmed(), lines[i].sliced(colon + 1).trimmed()});
    }
    // A 100 answer has no body. For the others the length comes from the header, and a missing
    // header reads as 0, so a body sent without Content-Length would not be picked up.
    const qsizetype length = r.status == 100 ? 0 : r.header("content-length").toLongLong();
    // The 4 is the length of the blank-line separator between head and body.
    if (m_buffer.size() < end + 4 + length) return std::nullopt;
    r.body = m_buffer.sliced(end + 4, length);
    m_buffer.remove(0, end + 4 + length);
    return r;
  }

  QSslSocket m_socket;
  QByteArray m_buffer;
};

inline QByteArray httpGet(const QByteArray& target) {
  return "GET " + target + " HTTP/1.1\r\nHost: t\r\n\r\n";
}
// The length header is computed from the body. Extra headers must each end with their own CRLF,
// because the blank line follows them directly.
inline QByteArray httpPost(const QByteArray& target, const QByteArray& body,
                           const QByteArray& extraHeaders = {}) {
  return "POST " + target + " HTTP/1.1\r\nHost: t\r\nContent-Length: " + QByteArray::number(body.size()) +
         "\r\n" + extraHeaders + "\r\n" + body;
}
// Frames the body as chunks with hexadecimal sizes and ends with the zero chunk. 25,000 bytes with
// the default piece become chunks of 2710, 2710 and 1388 in hexadecimal. The piece must be above
// zero or the loop would not advance.
inline QByteArray httpPostChunked(const QByteArray& target, const QByteArray& body,
                                  qsizetype piece = 10'000) {
  QByteArray out = "POST " + target + " HTTP/1.1\r\nHost: t\r\nTransfer-Encoding: chunked\r\n\r\n";
  for (qsizetype i = 0; i < body.size(); i += piece) {
    const auto part = body.mid(i, piece);
    out += QByteArray::number(part.size(), 16) + "\r\n" + part + "\r\n";
  }
  return out + "0\r\n\r\n";
}
inline QByteArray jsonBody(const QJsonObject& object) {
  return QJsonDocument(object).toJson(QJsonDocument::Compact);
}
// The object padded with spaces to exactly `size` bytes.
inline QByteArray jsonBodyOfSize(const QJsonObject& object, qsizetype size) {
  const QByteArray text = jsonBody(object);
  // JSON allows trailing white space, so the padding changes the length but not the parsed object.
  // The size must not be smaller than the compact text.
  return text + QByteArray(size - text.size(), ' ');
}
// Text that is not a JSON object gives an empty object, so a wrong body shows up as missing values
// rather than as a crash.
inline QJsonObject jsonOf(const QByteArray& body) { return QJsonDocument::fromJson(body).object(); }
// {"message": ..., "code": ...} as the routes answer errors.
inline QByteArray errorBody(const char* message, const char* code = nullptr) {
  // The order of insertion does not matter for comparing bodies, since QJsonObject writes its keys
  // sorted.
  QJsonObject object{{QStringLiteral("message"), QString::fromUtf8(message)}};
  if (code) object.insert(QStringLiteral("code"), QString::fromUtf8(code));
  return jsonBody(object);
}

// Lets the system pick a port by binding to 0, then gives it up again. Nothing reserves the port
// between this call and the server's own bind.
inline quint16 freePort() {
  QTcpServer probe;
  probe.listen(QHostAddress::AnyIPv4, 0);
  const quint16 port = probe.serverPort();
  probe.close();
  return port;
}

// Stands in for discovery without touching the network. The four coroutines finish at once and
// write to one shared list, so a test can compare the order of starts and stops.
class FakeDiscovery : public ServerDiscovery {
 public:
  bool isDiscoverable() const override { return discoverable; }
  void registerDevice(const Device& device) override { registered.append(device); }
  void probeBack(const QString& ip, int port, const std::optional<QString>& fingerprint) override {
    probes.append({ip, port, fingerprint});
  }
  QCoro::Task<> startAdvertising(int port) override {
    calls << QStringLiteral("startAdvertising:%1").arg(port);
    co_return;
  }
  QCoro::Task<> startBrowsing() override {
    calls << QStringLiteral("startBrowsing");
    co_return;
  }
  QCoro::Task<> stopAdvertising() override {
    calls << QStringLiteral("stopAdvertising");
    co_return;
  }
  QCoro::Task<> stopBrowsing() override {
    calls << QStringLiteral("stopBrowsing");
    co_return;
  }

  struct Probe {
    QString ip;
    int port = 0;
    std::optional<QString> fingerprint;
  };
  bool discoverable = true;
  QList<Device> registered;
  QList<Probe> probes;
  QStringList calls;
};

// The pairing page as tests play it: shown or not, answering at once or after a while.
class TestPairingDecision : public ScriptedPairingDecision {
 public:
  using ScriptedPairingDecision::ScriptedPairingDecision;
  bool canAsk() const override { return view; }
  QCoro::Task<std::optional<bool>> ask(PairingQuestion question) override {
    // The delay comes before the scripted answer, which gives a test time to act while the
    // question is still open.
    if (delayMs > 0) co_await delayMillis(delayMs);
    co_return co_await ScriptedPairingDecision::ask(std::move(question));
  }
  bool view = true;
  int delayMs = 0;
};

// One row of a route's table of answers.
struct Answer {
  int status;
  QByteArray body;  // empty: not compared
};
// The fields with a common value come last, so a row can leave discoverable out.
struct RouteCase {
  const char* name;
  QByteArray request;
  Caller caller;
  Answer expect;
  bool discoverable = true;
};

struct CaptureJobCall {
  CaptureDto request;
  FavoriteDevice favorite;
  QString ip;
};
// Records the capture requests the route hands on.
class RecordingCaptureResponder : public CaptureResponder {
 public:
  // Finishes at once after recording; no capture is made, so a test sees only what the route
  // passed on.
  QCoro::Task<> respond(CaptureDto request, FavoriteDevice favorite, QString callerAddress) override {
    calls.append({request, favorite, callerAddress});
    co_return;
  }
  QList<CaptureJobCall> calls;
};

class ServerFixture : public ::testing::Test {
 protected:
  ServerFixture() {
    // The lambdas read the members at each call, so changing a member moves the clock of a server
    // that is already running. Time stands still until a test does so.
    options.routes.clock = [this] { return now; };
    options.routes.nowMs = [this] { return wallMs; };
  }
  ~ServerFixture() override {
    // The container is checked first because server() would otherwise build one just to be torn
    // down. A running server is stopped while its container still exists.
    if (m_container && server().isRunning()) test::run(server().stopServer());
    m_container.reset();
  }

  // Built on the first call and then kept, so the overrides see the fixture as the test has
  // prepared it up to that point. The signals are connected once, in the same step.
  state::Container& container() {
    if (!m_container) {
      m_container = std::make_unique<state::Container>(std::vector<state::Override>{
          persistenceProvider.overrideWithShared(store.service),
          deviceRawInfoProvider.overrideWithValue(
              DeviceRawInfo{DeviceType::linux, QStringLiteral("Test model"), 2}),
          captureResponderProvider.overrideWithShared(responder),
          serverDiscoveryProvider.overrideWithShared(discovery),
          pairingDecisionProvider.overrideWith([this](state::Container& c) {
            // Runs only when the provider is first read; until then decision is null.
            decision = std::make_shared<TestPairingDecision>(c);
            return decision;
          }),
          serverProvider.overrideWith(
              [this](state::Container& c) { return std::make_shared<ServerNotifier>(c, options); }),
      });
      // Reading the provider creates the notifier and with it the route handler, so the signals
      // are connected before a server can have started.
      auto& routes = m_container->read(serverProvider).routeHandler();
      QObject::connect(&routes, &ServerRouteHandler::receiveSessionFinished,
                       [this](const ReceiveSessionState& session) { finishedSessions.append(session); });
      QObject::connect(&routes, &ServerRouteHandler::captureFailureNotified,
                       [this](const FavoriteDevice& favorite, const QString& reason) {
                         captureFailures.append(favorite);
                         captureFailureReasons.append(reason);
                       });
      QObject::connect(&routes, &ServerRouteHandler::pairingRequestArrived, [this] { ++pairingRequests; });
      QObject::connect(&routes, &ServerRouteHandler::showRequested, [this] { ++showRequests; });
    }
    return *m_container;
  }
  ServerNotifier& server() { return container().read(serverProvider); }
  ServerRouteHandler& handler() { return server().routeHandler(); }
  FavoritesNotifier& favorites() { return container().read(favoritesProvider); }
  TestPairingDecision& pairing() {
    // Read for its effect: it makes the container create the decision that is dereferenced next.
    container().read(pairingDecisionProvider);
    return *decision;
  }

  void startServer() {
    port = freePort();
    // A failed assertion leaves only this helper, not the test that called it.
    ASSERT_TRUE(test::run(server().startServer(QStringLiteral("Test server"), port)));
  }

  // Makes a new connection for each request and closes it on return. The result is empty both when
  // the TLS connection fails and when no answer comes within 5 seconds.
  std::optional<RawResponse> call(const QByteArray& request, const Caller& caller = peer()) {
    TestPeer client(port, caller);
    if (!client.connected()) return std::nullopt;
    return client.exchange(request);
  }

  // Sends each request on a connection of its own and compares the answer.
  void expectAnswers(const std::vector<RouteCase>& cases) {
    for (const auto& c : cases) {
      // Set before the request goes out, since the route may ask for it while answering.
      discovery->discoverable = c.discoverable;
      const auto response = call(c.request, c.caller);
      ASSERT_TRUE(response) << c.name;
      EXPECT_EQ(response->status, c.expect.status) << c.name;
      if (!c.expect.body.isEmpty()) {
        EXPECT_EQ(response->body, c.expect.body) << c.name;
      }
    }
    discovery->discoverable = true;
  }

  // The paired favourite of the peer: this installation's id of the pair is "id-of-peer".
  static FavoriteDevice pairedPeer() {
    FavoriteDevice f;
    // Requests from the peer carry this id as their pairId, whereas the favourite's own pairId
    // field holds the peer's name for the pair.
    f.id = QStringLiteral("id-of-peer");
    // The hash of the certificate that peer() presents, which ties such calls to this favourite. A
    // stranger() presents another certificate and does not match.
    f.fingerprint = peerFingerprint();
    f.ip = QStringLiteral("127.0.0.1");
    f.port = 41283;
    f.alias = QStringLiteral("Peer");
    f.deviceType = DeviceType::windows;
    f.pairId = QStringLiteral("peers-id");
    return f;
  }
  void addFavorite(const FavoriteDevice& favorite) {
    test::run(favorites().dispatch(AddOrReplaceFavoriteAction{favorite}));
  }
  // Moves the steady clock only; wallMs has to be changed by itself.
  void advance(std::chrono::milliseconds by) { now += by; }

  QStringList discoveryLog() {
    QStringList lines;
    for (const auto& entry : container().read(discoveryLogProvider).state()) lines << entry.log;
    return lines;
  }

  test::TempPersistence store{test::serverIdentity().context};
  ServerOptions options;
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
  qint64 wallMs = 1'700'000'000'000;
  std::shared_ptr<FakeDiscovery> discovery = std::make_shared<FakeDiscovery>();
  std::shared_ptr<TestPairingDecision> decision;
  std::shared_ptr<RecordingCaptureResponder> responder = std::make_shared<RecordingCaptureResponder>();
  // An alias of the responder's list, bound once. Putting another responder in its place would
  // leave this referring to the old one.
  QList<CaptureJobCall>& captureJobs = responder->calls;
  // What the routes published.
  QList<ReceiveSessionState> finishedSessions;
  QList<FavoriteDevice> captureFailures;
  QStringList captureFailureReasons;
  int pairingRequests = 0;
  int showRequests = 0;
  // Stays 0 until startServer() or a test sets it; call() connects to whatever it holds.
  quint16 port = 0;

 private:
  // Declared last, so it is destroyed before the store and the fakes that its providers share.
  std::unique_ptr<state::Container> m_container;
};

}  // namespace calvane::servertest
