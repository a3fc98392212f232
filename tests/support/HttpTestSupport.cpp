/*
 * Gives the HTTP tests two throwaway identities and a TLS client that works on raw bytes. The
 * waiting functions spin an event loop on the calling thread, so a server living on that thread
 * can answer while the test waits. Received bytes gather in one buffer, and whole answers are cut
 * off its front one at a time.
 */
#include "support/HttpTestSupport.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkProxy>
#include <QTimer>

#include "http/HttpServer.h"

namespace calvane::test {

namespace {

TestIdentity makeIdentity(const QString& name) {
  TestIdentity identity;
  identity.context = generateSecurityContext(name);
  identity.key = QSslKey(privateKeyPem(identity.context.privateKey).toLatin1(), QSsl::Rsa, QSsl::Pem);
  identity.certificate = QSslCertificate(certificatePem(identity.context.certificate).toLatin1(), QSsl::Pem);
  return identity;
}

}  // namespace

// Made on the first call and kept until the process ends, so keys are generated once and the
// reference stays valid.
const TestIdentity& serverIdentity() {
  static const TestIdentity identity = makeIdentity(QStringLiteral("Test server"));
  return identity;
}

const TestIdentity& clientIdentity() {
  static const TestIdentity identity = makeIdentity(QStringLiteral("Test client"));
  return identity;
}

QSslConfiguration testServerTls() {
  const auto& id = serverIdentity();
  return serverTlsConfiguration(privateKeyPem(id.context.privateKey).toLatin1(),
                                certificatePem(id.context.certificate).toLatin1());
}

// Tests `done` at once and then on each tick of a 1 ms timer. The condition is looked at before
// the clock, so one that comes true on the last tick still counts. `done` may run many times and
// has to allow for that.
bool waitUntil(const std::function<bool()>& done, int ms) {
  // Not QTest::qWaitFor: it sleeps 10 ms between rounds, which throttles a server on the same loop.
  if (done()) return true;
  bool held = false;
  QElapsedTimer elapsed;
  elapsed.start();
  QEventLoop loop;
  QTimer poll;
  poll.setInterval(1);
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    held = done();
    if (held || elapsed.elapsed() >= ms) loop.quit();
  });
  poll.start();
  loop.exec();
  return held;
}

QByteArray RawResponse::header(QByteArrayView name) const {
  for (const auto& [key, value] : headers)
    if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0) return value;
  return {};
}

RawHttpsClient::RawHttpsClient(quint16 port, bool presentCertificate, const QHostAddress& from) {
  auto config = QSslConfiguration::defaultConfiguration();
  config.setPeerVerifyMode(QSslSocket::VerifyNone);
  if (presentCertificate) {
    config.setLocalCertificate(clientIdentity().certificate);
    config.setPrivateKey(clientIdentity().key);
  }
  m_socket.setSslConfiguration(config);
  m_socket.setProxy(QNetworkProxy::NoProxy);
  // Has to come before connecting: the bound address is the one the server sees as its peer.
  if (from != QHostAddress::LocalHost) m_socket.bind(from);
  m_socket.connectToHostEncrypted(QStringLiteral("127.0.0.1"), port);
}

bool RawHttpsClient::waitEncrypted(int ms) {
  // A socket that falls back to unconnected ends the wait as well, so a refused handshake does not
  // use up the whole timeout.
  waitUntil([&] { return m_socket.isEncrypted() || m_socket.state() == QAbstractSocket::UnconnectedState; },
            ms);
  return m_socket.isEncrypted() && isOpen();
}

void RawHttpsClient::send(const QByteArray& bytes) { m_socket.write(bytes); }

// Leaves the buffer untouched until the head and the whole body are there, so it can be called
// again after each read.
std::optional<RawResponse> RawHttpsClient::takeResponse() {
  const auto end = m_buffer.indexOf("\r\n\r\n");
  if (end < 0) return std::nullopt;
  // Splitting at the line feed leaves a carriage return on each line but the last; trimmed() takes
  // it off the header values. From "HTTP/1.1 200 OK" the second word gives the status 200.
  const auto lines = m_buffer.first(end).split('\n');
  RawResponse response;
  response.status = lines[0].split(' ').value(1).toInt();
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const auto colon = lines[i].indexOf(':');
    if (colon > 0)
      response.headers.append({lines[i].first(colon).trimmed(), lines[i].sliced(colon + 1).trimmed()});
  }
  // An interim 100 answer has no body, so the final answer behind it stays in the buffer for the
  // next call. Without a Content-Length the body counts as empty.
  const qsizetype length = response.status == 100 ? 0 : response.header("content-length").toLongLong();
  if (m_buffer.size() < end + 4 + length) return std::nullopt;
  response.body = m_buffer.sliced(end + 4, length);
  m_buffer.remove(0, end + 4 + length);
  return response;
}

std::optional<RawResponse> RawHttpsClient::response(int ms) {
  std::optional<RawResponse> response;
  waitUntil(
      [&] {
        m_buffer += m_socket.readAll();
        response = takeResponse();
        return response.has_value();
      },
      ms);
  return response;
}

bool RawHttpsClient::waitClosed(int ms) {
  return waitUntil(
      [&] {
        // Keeps reading while waiting, so an answer sent just before the close can still be
        // fetched with response().
        m_buffer += m_socket.readAll();
        return m_socket.state() == QAbstractSocket::UnconnectedState;
      },
      ms);
}

}  // namespace calvane::test
