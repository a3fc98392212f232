// Feeds arbitrary bytes, in pieces, to one server connection over a loopback TCP pair (TLS left out:
// the state machine is the same above it), with routes like the server's: one reading a capped JSON
// body, one streaming its body, one answering without reading it, one failing. Then the client hangs
// up. Nothing may crash or leak, and the connection must always end once its peer is gone.
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "http/BodyReader.h"
#include "http/HttpConnection.h"
#include "http/HttpRouter.h"

using namespace calvane;
using namespace std::chrono_literals;

namespace {

// Hands over plain sockets as QSslSocket, the type the connection works on.
class PlainListener : public QTcpServer {
 protected:
  void incomingConnection(qintptr descriptor) override {
    auto* socket = new QSslSocket(this);
    if (socket->setSocketDescriptor(descriptor)) {
      addPendingConnection(socket);
    } else {
      delete socket;
    }
  }
};

struct World {
  PlainListener listener;
  HttpHandler handler;
  HttpServerLimits limits;
};

World* world = nullptr;

HttpHandler makeHandler() {
  auto router = std::make_shared<HttpRouter>();
  router->add(HttpMethod::Post, "/json", [](HttpRequest& r) -> QCoro::Task<HttpResponse> {
    const auto text = co_await readBodyLimited(r, 256);
    if (!text) co_return jsonResponse(413, QStringLiteral("Request body too large"));
    co_return jsonResponse(parseJsonObject(*text) ? 200 : 400);
  });
  router->add(HttpMethod::Post, "/stream", [](HttpRequest& r) -> QCoro::Task<HttpResponse> {
    qint64 bytes = 0;
    while (auto chunk = co_await r.body().next()) bytes += chunk->size();
    co_return jsonResponse(200, std::nullopt, std::nullopt, QJsonObject{{"bytes", bytes}});
  });
  router->add(HttpMethod::Post, "/ignore",
              [](HttpRequest&) -> QCoro::Task<HttpResponse> { co_return jsonResponse(200); });
  router->add(HttpMethod::Get, "/fail", [](HttpRequest&) -> QCoro::Task<HttpResponse> {
    throw std::runtime_error("handler failed");
    co_return HttpResponse{};
  });
  return [router](HttpRequest& r) { return router->handler()(r); };
}

// Loopback hands written bytes over at once: a few passes deliver them and whatever they cause.
void settle() {
  for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
}

void spin(int ms) {
  QElapsedTimer timer;
  timer.start();
  do {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  } while (timer.elapsed() < ms);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  new QCoreApplication(*argc, *argv);
  world = new World;
  world->handler = makeHandler();
  world->limits.headTimeout = 200ms;
  world->limits.untrustedBodyTimeout = 200ms;
  world->limits.idleTimeout = 200ms;
  world->limits.stallTimeout = 200ms;
  world->limits.lingerTimeout = 50ms;
  world->limits.maxHeaderBytes = 1024;
  world->limits.bodyBufferBytes = 4096;
  world->listener.setProxy(QNetworkProxy::NoProxy);
  if (!world->listener.listen(QHostAddress::LocalHost, 0)) std::abort();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte chooses whether the caller is trusted and how the bytes are cut into pieces.
  const bool trusted = (data[0] & 1) != 0;
  const qsizetype piece = 1 + (data[0] >> 1) % 64;
  const QByteArray input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

  QTcpSocket client;
  client.setProxy(QNetworkProxy::NoProxy);
  client.connectToHost(QHostAddress::LocalHost, world->listener.serverPort());
  if (!client.waitForConnected(2000)) std::abort();
  QElapsedTimer waiting;
  waiting.start();
  while (!world->listener.hasPendingConnections()) {
    if (waiting.elapsed() > 2000) std::abort();
    spin(1);
  }
  auto* socket = qobject_cast<QSslSocket*>(world->listener.nextPendingConnection());
  if (!socket) std::abort();
  bool finished = false;
  auto connection = std::make_unique<HttpConnection>(socket, world->handler, world->limits, trusted);
  QObject::connect(connection.get(), &HttpConnection::finished, [&] { finished = true; });
  connection->start();

  // At most 16 pieces, so that one input stays quick whatever its size.
  const qsizetype step = std::max(piece, (input.size() + 15) / 16);
  for (qsizetype offset = 0; offset < input.size() && !finished; offset += step) {
    client.write(input.mid(offset, step));
    client.flush();
    settle();
    client.readAll();
  }
  client.disconnectFromHost();
  waiting.restart();
  while (!finished) {
    // A connection whose peer has gone must end by itself.
    if (waiting.elapsed() > 3000) std::abort();
    spin(1);
  }
  connection.reset();
  client.abort();
  // Handlers still at work finish and the deferred deletions run before the next input.
  settle();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return 0;
}
