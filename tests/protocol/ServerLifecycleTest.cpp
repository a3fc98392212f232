/*
 * Drives a real server through start, refusal of a second start, stop, restart and failed start,
 * then checks the route table and the show route. The tests use the fixture's server() to change
 * state and call() to see the result over TLS, so the fixture's port must match the port the
 * server listens on. A start that fails has to leave no state and no listener behind.
 */
#include <QHostAddress>
#include <QTcpServer>

#include "ServerTestFixture.h"
#include "http/HttpServer.h"
#include "settings/SettingsNotifier.h"

using namespace calvane;
using namespace calvane::servertest;

namespace {

using ServerLifecycleTest = ServerFixture;

// Binds the port for a moment on all IPv4 addresses and releases it. The answer holds only for the
// time of the call.
bool portIsFree(quint16 port) {
  QTcpServer probe;
  const bool free = probe.listen(QHostAddress::AnyIPv4, port);
  probe.close();
  return free;
}

}  // namespace

TEST_F(ServerLifecycleTest, StartsUnderTheTrimmedAliasOrTheComputersName) {
  const QString computer = test::run(getDefaultAlias());
  struct Case {
    const char* alias;
    QString announced;
  };
  // Surrounding spaces are trimmed first, so an alias of spaces alone is treated like an empty one
  // and gives way to the computer's name.
  const Case cases[] = {{"  Desk  ", QStringLiteral("Desk")}, {"   ", computer}, {"", computer}};
  for (const auto& c : cases) {
    // Assigned to the fixture's member, not to a local, because call() connects to that port.
    port = freePort();
    test::LogCapture logs;
    const auto started = test::run(server().startServer(QString::fromUtf8(c.alias), port));
    ASSERT_TRUE(started) << c.alias;
    EXPECT_EQ(started->alias, c.announced);
    EXPECT_EQ(started->port, port);
    // The value returned by the start and the stored state must be the same.
    EXPECT_EQ(server().state(), started);
    EXPECT_TRUE(logs.contains(QStringLiteral("Starting server...")));
    EXPECT_TRUE(logs.contains(QStringLiteral("Server started. (Port: %1, HTTPS only)").arg(port)));

    const auto info = call(httpGet("/tolmek/ostel/info"));
    ASSERT_TRUE(info);
    EXPECT_EQ(jsonOf(info->body).value("alias").toString(), c.announced);
    // Without this stop the next row's start would be refused as already running and return
    // nothing.
    test::run(server().stopServer());
  }
}

TEST_F(ServerLifecycleTest, AStartWhileRunningChangesNothing) {
  startServer();
  const auto before = server().state();
  test::LogCapture logs;
  // A refused start is reported by an empty result, not by an exception, and neither the new alias
  // nor the new port reaches the stored state.
  EXPECT_FALSE(test::run(server().startServer(QStringLiteral("Other"), freePort())));
  EXPECT_TRUE(logs.contains(QStringLiteral("Server already running.")));
  EXPECT_EQ(server().state(), before);
  const auto info = call(httpGet("/tolmek/ostel/info"));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->status, 200);
}

TEST_F(ServerLifecycleTest, StopClosesTheListenerAndRestartComesBackOnTheNewPort) {
  startServer();
  // Opened before the stop and left without a request, to show that stopping also drops
  // connections that are established but quiet.
  TestPeer idle(port, peer());
  ASSERT_TRUE(idle.connected());
  test::LogCapture logs;
  test::run(server().stopServer());
  EXPECT_FALSE(server().state());
  EXPECT_TRUE(logs.contains(QStringLiteral("Stopping server...")));
  EXPECT_TRUE(logs.contains(QStringLiteral("Server stopped.")));
  EXPECT_TRUE(portIsFree(port));
  // No answer is expected, so the wait is cut to 300 ms from the usual 5 seconds.
  EXPECT_FALSE(idle.exchange(httpGet("/tolmek/ostel/info"), 300)) << "open connections are dropped";

  // Stopping a stopped server only logs.
  test::LogCapture again;
  test::run(server().stopServer());
  EXPECT_TRUE(again.contains(QStringLiteral("Stopping server...")));
  EXPECT_TRUE(again.contains(QStringLiteral("Server stopped.")));

  const quint16 next = freePort();
  // The server is already stopped here, so this also shows that a restart does not need a running
  // one.
  const auto restarted = test::run(server().restartServer(QStringLiteral("Renamed"), next));
  ASSERT_TRUE(restarted);
  EXPECT_EQ(restarted->alias, QStringLiteral("Renamed"));
  // Moves the fixture to the new port before call() uses it.
  port = next;
  ASSERT_TRUE(call(httpGet("/tolmek/ostel/info")));
}

TEST_F(ServerLifecycleTest, StartsFromTheSettingsAndAdvertisesOnlyWhenMdnsIsOn) {
  port = freePort();
  auto& settings = container().read(settingsProvider);
  test::run(settings.setDeviceName(QStringLiteral("From settings")));
  test::run(settings.setPort(port));
  test::run(settings.setMdnsScan(false));
  const auto started = test::run(server().startServerFromSettings());
  ASSERT_TRUE(started);
  EXPECT_EQ(started->alias, QStringLiteral("From settings"));
  // With mDNS off the start must not touch discovery at all, not even to stop it.
  EXPECT_TRUE(discovery->calls.isEmpty());

  test::run(settings.setMdnsScan(true));
  // Drops what was recorded so far, so that the list below holds the restart's calls alone.
  discovery->calls.clear();
  ASSERT_TRUE(test::run(server().restartServerFromSettings()));
  // The whole list is compared, order included: both stops come before either start, and
  // advertising carries the port.
  EXPECT_EQ(discovery->calls,
            (QStringList{QStringLiteral("stopAdvertising"), QStringLiteral("stopBrowsing"),
                         QStringLiteral("startAdvertising:%1").arg(port), QStringLiteral("startBrowsing")}));
}

TEST_F(ServerLifecycleTest, PortsOutsideTheRangeBecomeTheDefault) {
  // Port 0 would otherwise let the system choose; the server must listen where peers look for it.
  if (!portIsFree(41283)) GTEST_SKIP() << "41283 is taken in this namespace";
  const auto started = test::run(server().startServer(QStringLiteral("Desk"), 0));
  ASSERT_TRUE(started);
  EXPECT_EQ(started->port, 41283);
  // A running server would refuse the second start, so the first has to be stopped before 65536,
  // one above the largest port, is tried.
  test::run(server().stopServer());
  const auto above = test::run(server().startServer(QStringLiteral("Desk"), 65536));
  ASSERT_TRUE(above);
  EXPECT_EQ(above->port, 41283);
}

TEST_F(ServerLifecycleTest, ABindFailureReachesTheCallerAndStoresNothing) {
  QTcpServer squatter;
  // Port 0 lets the system pick a port. The socket goes on listening until the test ends, so the
  // server's own bind has to fail.
  ASSERT_TRUE(squatter.listen(QHostAddress::AnyIPv4, 0));
  EXPECT_THROW(test::run(server().startServer(QStringLiteral("Desk"), squatter.serverPort())),
               HttpServerError);
  EXPECT_FALSE(server().state());
}

TEST_F(ServerLifecycleTest, AReadinessCheckThatNeverSeesSelfDiscoveredFailsTheStart) {
  // Set before the first use of handler(), since the container passes the options to the notifier
  // when it builds it.
  options.readinessTries = 3;
  // The route handler outlives starts: with 127.0.0.1's info bucket empty every probe gets 429.
  for (int i = 0; i < 60; ++i) ASSERT_TRUE(handler().infoLimiter().tryAcquire(QStringLiteral("127.0.0.1")));
  port = freePort();
  try {
    test::run(server().startServer(QStringLiteral("Desk"), port));
    // Reached only if the start did not throw; the checks on the error sit in the catch block
    // because they need its text and its url.
    FAIL() << "the start succeeded";
  } catch (const ServerReadinessError& error) {
    const QString message = QString::fromUtf8(error.what());
    EXPECT_TRUE(message.startsWith(QStringLiteral("HTTPS server did not become ready: ")))
        << message.toStdString();
    // The cause of the failed probe is carried in the message after the fixed beginning, so the
    // 429 stays visible to whoever reads the error.
    EXPECT_TRUE(message.contains(QStringLiteral("Unexpected HTTPS readiness response: 429")))
        << message.toStdString();
    // The probe names the server's own fingerprint as the deviceId.
    EXPECT_TRUE(error.url().endsWith(QStringLiteral("/tolmek/ostel/info?deviceId=") + ownFingerprint()));
  }
  EXPECT_FALSE(server().state());
  EXPECT_TRUE(portIsFree(port)) << "the listener is closed again";
}

TEST_F(ServerLifecycleTest, AnswersOnlyTheRouteTable) {
  startServer();
  struct Case {
    QByteArray request;
    int status;
  };
  // A known path with the wrong method is answered like an unknown path: POST to info gives 404,
  // not 405.
  const Case cases[] = {
      {httpGet("/tolmek/ostel/upload"), 404},
      {httpGet("/tolmek/ostel/nowhere"), 404},
      {httpPost("/tolmek/ostel/info", ""), 404},
      {httpGet("/tolmek/ostel/info"), 200},
  };
  for (const auto& c : cases) {
    const auto response = call(c.request);
    ASSERT_TRUE(response) << c.request.toStdString();
    EXPECT_EQ(response->status, c.status) << c.request.toStdString();
    // The 404 of the route table is plain text, unlike the JSON that the routes themselves answer.
    if (c.status == 404) {
      EXPECT_EQ(response->body, "Route not found");
      EXPECT_TRUE(response->header("content-type").startsWith("text/plain"));
    } else {
      EXPECT_EQ(response->header("content-type"), "application/json");
    }
  }
}

TEST_F(ServerLifecycleTest, TheShowRouteAnswersOnlyLoopbackCallersWithTheToken) {
  startServer();
  const QString token = store.service->getShowToken();
  EXPECT_EQ(token, QString::fromLatin1(kDefaultShowToken));

  const auto viaNetwork = call(httpPost("/tolmek/ostel/show?token=" + token.toUtf8(), ""));
  ASSERT_TRUE(viaNetwork);
  EXPECT_EQ(viaNetwork->status, 200);
  EXPECT_EQ(viaNetwork->body, "{}");
  // Waits for the signal rather than assuming that it was delivered before the answer arrived.
  EXPECT_TRUE(test::waitUntil([&] { return showRequests == 1; }));

  struct Case {
    const char* name;
    const char* address;
    std::optional<QString> token;
    int status;
  };
  // The whole 127.x.x.x range and ::1 count as loopback. The LAN row shows that the right token
  // alone is not enough, and the last two rows that the right address alone is not either.
  const Case cases[] = {
      {"loopback with the token", "127.0.0.1", token, 200},
      {"IPv6 loopback with the token", "::1", token, 200},
      {"another loopback address", "127.0.0.9", token, 200},
      {"LAN caller with the token", "192.168.1.20", token, 403},
      {"no token", "127.0.0.1", std::nullopt, 403},
      {"another token", "127.0.0.1", QStringLiteral("guess"), 403},
  };
  for (const auto& c : cases) {
    HttpRequestHead head;
    head.method = HttpMethod::Post;
    head.path = QStringLiteral("/tolmek/ostel/show");
    // A row without a token leaves the parameter out altogether instead of sending it empty.
    if (c.token) head.query.addQueryItem(QStringLiteral("token"), *c.token);
    // The request is built by hand and given straight to the handler, so that it can claim
    // addresses from which the test client could not connect.
    HttpRequest request(head, QHostAddress(QString::fromLatin1(c.address)), 5000, QSslCertificate());
    const HttpResponse response = test::run(handler().handleShow(request));
    EXPECT_EQ(response.status, c.status) << c.name;
    // A refusal has the same empty object as a success, so only the status tells them apart.
    EXPECT_EQ(response.body, "{}") << c.name;
  }

  // The token is a preference: another value replaces the built-in one.
  test::run(store.service->setShowToken(QStringLiteral("changed")));
  // The server was not restarted after the change, so the token has to be looked up anew for the
  // request.
  const auto oldToken = call(httpPost("/tolmek/ostel/show?token=" + token.toUtf8(), ""));
  ASSERT_TRUE(oldToken);
  EXPECT_EQ(oldToken->status, 403);
  const auto newToken = call(httpPost("/tolmek/ostel/show?token=changed", ""));
  ASSERT_TRUE(newToken);
  EXPECT_EQ(newToken->status, 200);
}
