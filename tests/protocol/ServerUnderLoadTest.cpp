/*
 * Checks that a paired favourite can still capture and upload while other callers occupy all the
 * connections open to them. The test first fills the server with idle and slow clients, waits
 * until only the reserved places are left, and then runs three full rounds of capture, offer and
 * upload as the favourite. The crowd must stay connected to the end, or the rounds would prove
 * nothing.
 */
#include <QTimer>
#include <memory>
#include <vector>

#include "ServerTestFixture.h"
#include "gallery/GalleryService.h"
#include "http/HttpServer.h"

using namespace calvane;
using namespace calvane::servertest;
using namespace std::chrono_literals;

namespace {

class ServerUnderLoadTest : public ServerFixture {
 protected:
  void SetUp() override {
    startServer();
    addFavorite(pairedPeer());
  }
  int connectionCount() { return server().state()->httpServer->connectionCount(); }
};

QJsonObject captureDto(int n) {
  return QJsonObject{{"pairId", "id-of-peer"},
                     {"captureId", QStringLiteral("capture-%1").arg(n)},
                     {"captureMode", 0},
                     {"monitor", 1},
                     {"includeCursor", QJsonValue::Null}};
}

// The declared size of 5 has to match the body "12345" sent later. The id serves both as key and
// as field, and the answer lists its token under the same key.
QJsonObject preUploadDto(int n) {
  const QString id = QStringLiteral("f%1").arg(n);
  return QJsonObject{
      {"pairId", "id-of-peer"},
      {"files", QJsonObject{{id, QJsonObject{{"id", id},
                                             {"fileName", QStringLiteral("shot-%1.png").arg(n)},
                                             {"size", 5},
                                             {"fileType", "image/png"}}}}}};
}

}  // namespace

TEST_F(ServerUnderLoadTest, AFavouriteCapturesAndUploadsWhileStrangersHoldEveryPlace) {
  // Strangers from many addresses, more than every limit: idle connections without a certificate, and
  // JSON bodies from another certificate dripped a byte at a time.
  std::vector<std::unique_ptr<TestPeer>> idle, dripping;
  for (int a = 0; a < 24; ++a) {
    const QHostAddress from(QStringLiteral("127.0.0.%1").arg(10 + a));
    for (int i = 0; i < 4; ++i) {
      idle.push_back(std::make_unique<TestPeer>(port, Caller{nullptr, from}));
      auto drip = std::make_unique<TestPeer>(port, Caller{&test::serverIdentity(), from});
      // Promises 1000 bytes and sends one. At one more byte every 100 ms the body would need about
      // 100 seconds, so these requests stay unfinished during the test.
      drip->send("POST /tolmek/ostel/hello HTTP/1.1\r\nHost: t\r\nContent-Length: 1000\r\n\r\n{");
      dripping.push_back(std::move(drip));
    }
  }
  // Declared after the peers, so it is destroyed first and cannot fire on clients that are gone.
  QTimer drip;
  QObject::connect(&drip, &QTimer::timeout, [&] {
    for (auto& peer : dripping) peer->send("x");
  });
  drip.start(100);
  const HttpServerLimits& limits = server().state()->httpServer->limits();
  // The favourite starts only once the places not held in reserve are taken.
  ASSERT_TRUE(test::waitUntil([&] {
    return connectionCount() >= limits.maxConnections - limits.reservedConnections;
  })) << connectionCount();

  for (int n = 1; n <= 3; ++n) {
    const auto capture = call(httpPost("/tolmek/ostel/capture", jsonBody(captureDto(n))));
    ASSERT_TRUE(capture) << n;
    EXPECT_EQ(capture->status, 200) << n;
    // The job may be recorded after the answer has arrived, so its arrival is awaited, not
    // assumed.
    ASSERT_TRUE(test::waitUntil([&] { return captureJobs.size() == n; })) << n;

    const auto offer = call(httpPost("/tolmek/ostel/pre-upload", jsonBody(preUploadDto(n))));
    ASSERT_TRUE(offer) << n;
    ASSERT_EQ(offer->status, 200) << n;
    const auto answer = jsonOf(offer->body);
    const QByteArray target =
        "/tolmek/ostel/upload?sessionId=" + answer.value("sessionId").toString().toUtf8() + "&fileId=f" +
        QByteArray::number(n) +
        "&token=" + answer.value("files").toObject().value(QStringLiteral("f%1").arg(n)).toString().toUtf8();
    // Session, file id and token all come from the answer to the offer, so the upload depends on
    // that step.
    const auto upload = call(httpPost(target, "12345"));
    ASSERT_TRUE(upload) << n;
    EXPECT_EQ(upload->status, 200) << n;
    // Waits for the session to be cleared, so that the next round's offer does not meet one that
    // is still open.
    ASSERT_TRUE(test::waitUntil([&] { return !server().state()->session; })) << n;
  }
  EXPECT_EQ(container().read(galleryProvider).state().size(), 3);
  // Counted again at the end, so that success cannot be due to strangers having dropped out
  // meanwhile.
  EXPECT_GE(connectionCount(), limits.maxConnections - limits.reservedConnections)
      << "the strangers still hold their places";
}
