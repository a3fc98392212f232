/*
 * Sends HTTP requests to a running server and checks the status, body and side effects of its
 * info, hello, pair and notify routes. A test sets the options it needs, starts the server, builds
 * a body with the helpers below and sends it under a chosen caller, whose address and certificate
 * decide much of the answer. It then reads what the request left behind in the discovery recorder,
 * the favourites, the pairing questions, the server state or the log. Rate limits are stepped with
 * advance, while the idle and decision time-outs are shortened and waited for in real time.
 */
#include "ServerTestFixture.h"
#include "settings/SettingsNotifier.h"

using namespace calvane;
using namespace calvane::servertest;
using namespace std::chrono_literals;

namespace {

using RouteDiscoveryTest = ServerFixture;

// port is a QJsonValue so that one helper can send a number, a string or null, which the hello
// route refuses in different ways.
QJsonObject registerDto(const QString& fingerprint, QJsonValue port = 41300, const QString& version = "S10") {
  return QJsonObject{
      {"alias", "Peer"}, {"deviceModel", "Laptop"}, {"deviceType", "windows"}, {"fingerprint", fingerprint},
      {"port", port},    {"version", version},      {"monitorCount", 1}};
}
// The pair id here is the one the sender made. An approved request is answered with a different
// id, made by the server.
QJsonObject pairDto(const QString& fingerprint, const QString& version = "S10") {
  return QJsonObject{{"info", registerDto(fingerprint, 41300, version)}, {"pairId", "peers-new-id"}};
}
QJsonObject notifyDto(const QString& pairId, int code) {
  return QJsonObject{{"pairId", pairId}, {"code", code}, {"text", "capture-1"}};
}

}  // namespace

// A request that meets two refusals at once shows which check comes first: the own fingerprint
// gives 412 even while a plain caller gets 404.
TEST_F(RouteDiscoveryTest, InfoAnswersInItsCheckOrder) {
  startServer();
  const QByteArray own = "/tolmek/ostel/info?deviceId=" + ownFingerprint().toUtf8();
  const auto selfProbe = call(httpGet(own));
  ASSERT_TRUE(selfProbe);
  EXPECT_EQ(selfProbe->status, 412);
  EXPECT_EQ(selfProbe->body, errorBody("Self-discovered"));

  discovery->discoverable = false;
  EXPECT_EQ(call(httpGet(own))->status, 412) << "the own probe is recognised while not discoverable";
  const auto hidden = call(httpGet("/tolmek/ostel/info"));
  EXPECT_EQ(hidden->status, 404);
  EXPECT_EQ(hidden->body, errorBody("Not available"));
  discovery->discoverable = true;

  const auto open = call(httpGet("/tolmek/ostel/info?deviceId=someone"), anonymous());
  ASSERT_TRUE(open);
  EXPECT_EQ(open->status, 200) << "info needs no certificate";
  EXPECT_EQ(jsonOf(open->body), (QJsonObject{{"alias", "Test server"},
                                             {"deviceModel", "Test model"},
                                             {"deviceType", "linux"},
                                             {"fingerprint", ownFingerprint()},
                                             {"port", port},
                                             {"version", "S10"},
                                             {"monitorCount", 2}}));
}

TEST_F(RouteDiscoveryTest, InfoProbesBackACallerThatAnnouncesAValidPort) {
  startServer();
  struct Case {
    // The text expected after the address in the log line; empty when no line may be written.
    QByteArray query;
    QString logged;
    std::optional<int> probedPort;
  };
  // announce counts by being present, with or without a value. Without a port the server's own
  // port is probed and logged. The port x1 is logged as invalid, while 0 is logged as sent, and
  // neither is probed. A valid port without announce does nothing.
  const Case cases[] = {
      {"announce=true&port=41999&deviceId=abc", "41999", 41999},
      {"announce&deviceId=abc", QString::number(port), port},
      {"announce=1&port=x1", "invalid", std::nullopt},
      {"announce=1&port=0", "0", std::nullopt},
      {"port=41999", "", std::nullopt},
  };
  for (const auto& c : cases) {
    discovery->probes.clear();
    // The log grows across the cases, so only lines added after this point belong to the current
    // one.
    const auto logBefore = discoveryLog().size();
    const auto response = call(httpGet("/tolmek/ostel/info?" + c.query));
    ASSERT_TRUE(response);
    EXPECT_EQ(response->status, 200);
    // A condition that stays false makes this a fixed 20 ms pause. A probe may follow the answer,
    // and the cases that expect none need time for a wrong one to show.
    test::waitUntil([] { return false; }, 20);
    const auto lines = discoveryLog().mid(logBefore);
    if (c.logged.isEmpty()) {
      EXPECT_TRUE(lines.isEmpty()) << c.query.toStdString();
    } else {
      EXPECT_EQ(lines, QStringList{QStringLiteral("[TCP] Received /INFO from 127.0.0.1:") + c.logged});
    }
    // Stops the test before probes[0] is read from an empty list.
    ASSERT_EQ(discovery->probes.size(), c.probedPort ? 1 : 0) << c.query.toStdString();
    if (c.probedPort) {
      EXPECT_EQ(discovery->probes[0].ip, QStringLiteral("127.0.0.1"));
      EXPECT_EQ(discovery->probes[0].port, *c.probedPort);
      EXPECT_EQ(discovery->probes[0].fingerprint, std::optional<QString>(QStringLiteral("abc")));
    }
  }
}

TEST_F(RouteDiscoveryTest, InfoAllowsSixtyRequestsAMinutePerAddress) {
  startServer();
  // 127.0.0.2: the readiness check has spent one of 127.0.0.1's tokens.
  TestPeer client(port, peerFrom("127.0.0.2"));
  ASSERT_TRUE(client.connected());
  // Asking with the own fingerprint makes the two outcomes easy to tell apart: 412 for a request
  // that passed the limit, 429 for one that did not.
  const QByteArray own = "/tolmek/ostel/info?deviceId=" + ownFingerprint().toUtf8();
  for (int i = 0; i < 60; ++i) ASSERT_EQ(client.exchange(httpGet(own))->status, 412) << i;
  const auto limited = client.exchange(httpGet(own));
  EXPECT_EQ(limited->status, 429) << "the limit comes before the own-fingerprint answer";
  EXPECT_EQ(limited->body, errorBody("Too many requests"));
  EXPECT_EQ(call(httpGet("/tolmek/ostel/info"))->status, 200) << "another address has its own bucket";
  // Sixty a minute is one token a second. At 999 ms there is none yet, and the refused request
  // does not restart the wait, so one more millisecond brings the token. The request after that
  // finds the bucket empty again.
  advance(999ms);
  EXPECT_EQ(client.exchange(httpGet(own))->status, 429);
  advance(1ms);
  EXPECT_EQ(client.exchange(httpGet(own))->status, 412) << "one token a second comes back";
  EXPECT_EQ(client.exchange(httpGet(own))->status, 429);
}

TEST_F(RouteDiscoveryTest, HelloAnswersInItsCheckOrder) {
  startServer();
  const QByteArray hello = "/tolmek/ostel/hello";
  const QByteArray valid = jsonBody(registerDto(peerFingerprint()));
  // A row holds a name, the request, the caller and the expected answer; a last value of false
  // makes the server not discoverable for that row. The sizes 65,536 and 65,537 pin the cap to the
  // byte, and the chunked row shows that it also holds when no length is declared. A port of the
  // wrong type fails as a malformed body, but an integer outside the range or a null gets its own
  // message. The row with our own fingerprint uses stranger(), whose certificate carries that
  // fingerprint; with peer() it would end in 403 before the 412.
  expectAnswers({
      {"65,537 declared",
       httpPost(hello, jsonBodyOfSize(registerDto(peerFingerprint()), 65'537)),
       peer(),
       {413, errorBody("Request body too large")}},
      {"chunked past the cap",
       httpPostChunked(hello, jsonBodyOfSize(registerDto(peerFingerprint()), 65'537)),
       peer(),
       {413, errorBody("Request body too large")}},
      {"65,536 read and parsed",
       httpPost(hello, jsonBodyOfSize(registerDto(peerFingerprint()), 65'536)),
       peer(),
       {200, {}}},
      {"not JSON", httpPost(hello, "{\"alias\":"), peer(), {400, errorBody("Request body malformed")}},
      {"no fingerprint",
       httpPost(hello, jsonBody(QJsonObject{{"alias", "x"}, {"version", "S1"}})),
       peer(),
       {400, errorBody("Request body malformed")}},
      {"port of the wrong type",
       httpPost(hello, jsonBody(registerDto(peerFingerprint(), "41300"))),
       peer(),
       {400, errorBody("Request body malformed")}},
      {"not UTF-8", httpPost(hello, "{\"alias\":\"\xff\"}"), peer(), {500, "Internal Server Error"}},
      {"claims another fingerprint",
       httpPost(hello, jsonBody(registerDto(QString(40, 'a')))),
       peer(),
       {403, errorBody("Certificate does not match fingerprint")}},
      {"presents no certificate",
       httpPost(hello, valid),
       anonymous(),
       {403, errorBody("Certificate does not match fingerprint")}},
      {"our own fingerprint",
       httpPost(hello, jsonBody(registerDto(ownFingerprint()))),
       stranger(),
       {412, errorBody("Self-discovered")}},
      {"another protocol",
       httpPost(hello, jsonBody(registerDto(peerFingerprint(), 41300, "T10"))),
       peer(),
       {405, errorBody("Not allowed")}},
      {"not discoverable", httpPost(hello, valid), peer(), {404, errorBody("Not available")}, false},
      {"port 65536",
       httpPost(hello, jsonBody(registerDto(peerFingerprint(), 65536))),
       peer(),
       {400, errorBody("Sender port is invalid")}},
      {"no port",
       httpPost(hello, jsonBody(registerDto(peerFingerprint(), QJsonValue::Null))),
       peer(),
       {400, errorBody("Sender port is invalid")}},
  });
  EXPECT_EQ(discovery->registered.size(), 1) << "only the accepted hello registers its sender";
}

TEST_F(RouteDiscoveryTest, HelloRegistersTheSenderAndUpdatesItsFavourite) {
  startServer();
  // The saved address, port and alias all differ from what the hello carries, so each of the three
  // shows by itself whether it was updated.
  addFavorite(pairedPeer().withIp(QStringLiteral("10.0.0.9")).withPort(1).withAlias(QStringLiteral("Old")));
  const auto response = call(httpPost("/tolmek/ostel/hello", jsonBody(registerDto(peerFingerprint()))));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(jsonOf(response->body).value("fingerprint").toString(), ownFingerprint());
  ASSERT_EQ(discovery->registered.size(), 1);
  const Device& device = discovery->registered[0];
  // The address is taken from the connection: the body has no field for it. The port does come
  // from the body, since the connection's own source port is not where the peer listens.
  EXPECT_EQ(device.ip, QStringLiteral("127.0.0.1"));
  EXPECT_EQ(device.port, 41300);
  EXPECT_EQ(device.fingerprint, peerFingerprint());
  const auto favorite = favorites().findByFingerprint(peerFingerprint());
  ASSERT_TRUE(favorite);
  EXPECT_EQ(favorite->ip, QStringLiteral("127.0.0.1"));
  EXPECT_EQ(favorite->port, 41300);
  EXPECT_EQ(favorite->alias, QStringLiteral("Peer"));
  EXPECT_TRUE(discoveryLog().contains(QStringLiteral("[TCP] Received /HELLO from Peer, 127.0.0.1:41300")));
}

TEST_F(RouteDiscoveryTest, PairAnswersInItsCheckOrder) {
  startServer();
  const QByteArray pair = "/tolmek/ostel/pair";
  const QByteArray valid = jsonBody(pairDto(peerFingerprint()));
  // Bytes that are not UTF-8 give a plain 500, while readable JSON with a missing field gives 400.
  // The row that claims our own fingerprint comes from peer(), so it fails on the certificate with
  // 403.
  expectAnswers({
      {"not discoverable", httpPost(pair, valid), peer(), {404, errorBody("Not available")}, false},
      {"65,537 declared",
       httpPost(pair, jsonBodyOfSize(pairDto(peerFingerprint()), 65'537)),
       peer(),
       {413, errorBody("Request body too large")}},
      {"no pair id",
       httpPost(pair, jsonBody(QJsonObject{{"info", registerDto(peerFingerprint())}})),
       peer(),
       {400, errorBody("Request body malformed")}},
      {"not UTF-8", httpPost(pair, "{\"\xc3\x28\":1}"), peer(), {500, "Internal Server Error"}},
      {"claims another fingerprint",
       httpPost(pair, jsonBody(pairDto(ownFingerprint()))),
       peer(),
       {403, errorBody("Certificate does not match fingerprint")}},
      {"presents no certificate",
       httpPost(pair, valid),
       anonymous(),
       {403, errorBody("Certificate does not match fingerprint")}},
      {"another protocol",
       httpPost(pair, jsonBody(pairDto(peerFingerprint(), "X1"))),
       peer(),
       {405, errorBody("Not allowed")}},
  });
  // A question or a channel left over from a refused request would show here. A leftover channel
  // would also block the next pairing.
  EXPECT_TRUE(pairing().questions.isEmpty()) << "no refused request reaches the user";
  EXPECT_FALSE(server().state()->pairResponseHandler);
}

TEST_F(RouteDiscoveryTest, PairAllowsTenRequestsAMinutePerAddress) {
  startServer();
  // A declined pairing answers 403, so in this test 403 marks a request that passed the limit and
  // 429 one that did not.
  pairing().answer = false;
  const QByteArray request = httpPost("/tolmek/ostel/pair", jsonBody(pairDto(peerFingerprint())));
  for (int i = 0; i < 10; ++i) ASSERT_EQ(call(request)->status, 403) << i;
  EXPECT_EQ(call(request)->status, 429);
  // peerFrom changes the address but presents the same certificate, so the bucket goes by address
  // alone.
  EXPECT_EQ(call(request, peerFrom("127.0.0.3"))->status, 403) << "another address has its own bucket";
  // Ten a minute is one token every 6 s: 5,999 ms earn nothing and the next millisecond completes
  // the token.
  advance(5999ms);
  EXPECT_EQ(call(request)->status, 429);
  advance(1ms);
  EXPECT_EQ(call(request)->status, 403);
}

TEST_F(RouteDiscoveryTest, AnApprovedPairingAnswersTheNewPairIdAndStoresTheCandidate) {
  startServer();
  // A favourite that is saved but not paired. Its edited alias and its capture permission are the
  // user's own settings, which a new pairing has to carry over.
  addFavorite(pairedPeer()
                  .withEditedAlias(QStringLiteral("Office"))
                  .withAllowCapture(false)
                  .withPairId(std::nullopt));
  const auto response = call(httpPost("/tolmek/ostel/pair", jsonBody(pairDto(peerFingerprint()))));
  ASSERT_TRUE(response);
  ASSERT_EQ(response->status, 200);

  ASSERT_EQ(pairing().questions.size(), 1);
  // The candidate is what the user was asked about. Further down, the stored favourite must equal
  // it in full.
  const FavoriteDevice& candidate = pairing().questions[0].candidate;
  EXPECT_EQ(candidate.id.size(), 32);
  EXPECT_NE(candidate.id, QStringLiteral("id-of-peer")) << "a new pair gets a new id";
  EXPECT_EQ(candidate.fingerprint, peerFingerprint());
  EXPECT_EQ(candidate.ip, QStringLiteral("127.0.0.1"));
  EXPECT_EQ(candidate.port, 41300);
  EXPECT_EQ(candidate.pairId, std::optional<QString>(QStringLiteral("peers-new-id")));
  EXPECT_EQ(candidate.editedAlias, std::optional<QString>(QStringLiteral("Office")))
      << "kept from the favourite";
  EXPECT_FALSE(candidate.allowCapture) << "kept from the favourite";
  EXPECT_EQ(candidate.deviceType, DeviceType::windows);

  const auto answer = jsonOf(response->body);
  // The two ids cross. The peer is told candidate.id and names it in its later requests, as the
  // notify test does with id-of-peer, while the id the peer sent is kept as candidate.pairId.
  EXPECT_EQ(answer.value("pairId").toString(), candidate.id);
  EXPECT_EQ(answer.value("info").toObject().value("fingerprint").toString(), ownFingerprint());
  EXPECT_EQ(favorites().findByFingerprint(peerFingerprint()), candidate);
  EXPECT_EQ(pairingRequests, 1) << "the request is announced before the question";
  // Both must be empty after the decision. A channel that stayed behind would make the server
  // refuse later pairings as blocked.
  EXPECT_FALSE(server().state()->pairResponseHandler);
  EXPECT_FALSE(server().state()->pairFingerprint);
  EXPECT_TRUE(discoveryLog().contains(QStringLiteral("[TCP] Approved pairing with Peer, 127.0.0.1")));
}

TEST_F(RouteDiscoveryTest, ADeclinedPairingStoresNothingAndTheNextRequestIsAsked) {
  startServer();
  pairing().answer = false;
  const QByteArray request = httpPost("/tolmek/ostel/pair", jsonBody(pairDto(peerFingerprint())));
  const auto declined = call(request);
  ASSERT_TRUE(declined);
  EXPECT_EQ(declined->status, 403);
  EXPECT_EQ(declined->body, errorBody("Pairing request declined"));
  EXPECT_TRUE(favorites().state().isEmpty());
  EXPECT_EQ(pairingRequests, 1);

  // The identical request is sent again. It can reach the user only if the declined one left no
  // waiting channel behind.
  pairing().answer = true;
  EXPECT_EQ(call(request)->status, 200);
}

TEST_F(RouteDiscoveryTest, AWaitingPairingBlocksOthersAndOutlivesTheIdleTimeout) {
  // The wait of 400 ms further down is four times this limit. If the idle time-out applied to a
  // waiting pairing, the connection would be gone before the decision.
  options.limits.idleTimeout = 100ms;
  startServer();
  pairing().view = false;  // nobody is asked: the decision comes through answerPairRequest
  // A TestPeer can send without waiting for the answer. The test needs that, because this answer
  // comes only after the decision made below.
  TestPeer first(port, peer());
  first.send(httpPost("/tolmek/ostel/pair", jsonBody(pairDto(peerFingerprint()))));
  ASSERT_TRUE(test::waitUntil([&] { return server().state()->pairResponseHandler != nullptr; }));
  EXPECT_EQ(server().state()->pairFingerprint, std::optional<QString>(peerFingerprint()));

  // The fingerprint decides between the two refusals: the one already waiting gets 429, a
  // different one gets 409. This 429 is not the rate limit, as the body shows, since that one says
  // "Too many requests".
  const auto same =
      call(httpPost("/tolmek/ostel/pair", jsonBody(pairDto(peerFingerprint()))), peerFrom("127.0.0.2"));
  EXPECT_EQ(same->status, 429);
  EXPECT_EQ(same->body, errorBody("Blocked by another session"));
  const auto other = call(httpPost("/tolmek/ostel/pair", jsonBody(pairDto(ownFingerprint()))), stranger());
  EXPECT_EQ(other->status, 409);
  EXPECT_EQ(other->body, errorBody("Blocked by another session"));

  // The argument is a wait in milliseconds, and an empty result means that no answer came in that
  // time.
  EXPECT_FALSE(first.response(400)) << "still waiting well past the idle time-out";
  handler().answerPairRequest(true);
  handler().answerPairRequest(false);  // only the first decision counts
  const auto answer = first.response();
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
}

TEST_F(RouteDiscoveryTest, APairingRequestWhoseRequesterHungUpIsWithdrawnAtOnce) {
  startServer();
  // The pair route takes a request with our own fingerprint when the certificate matches it, as
  // stranger()'s does. It is therefore another device than the peer() that pairs at the end of
  // each case.
  const QByteArray request = httpPost("/tolmek/ostel/pair", jsonBody(pairDto(ownFingerprint())));
  // The blank line that ends the headers is four bytes long, so bodyStart is the index of the
  // first body byte. The second case sends the headers up to there, and later the rest together
  // with the close.
  const auto bodyStart = request.indexOf("\r\n\r\n") + 4;
  enum class HangUp { WhileTheRequestWaits, WithTheLastByte };
  struct Case {
    const char* name;
    HangUp when;
  };
  const Case cases[] = {
      {"hangs up while the request waits", HangUp::WhileTheRequestWaits},
      // The route is already reading the body when its end and the close come in one read: the
      // connection is gone before the route begins to wait for the answer.
      {"hangs up right after the last byte", HangUp::WithTheLastByte},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case ends with an approved pairing, which leaves a favourite, log lines and a raised
    // counter. They are cleared here so that the checks below see only the current case.
    test::run(favorites().dispatch(RemoveFavoriteAction{peerFingerprint()}));
    container().read(discoveryLogProvider).clear();
    pairingRequests = 0;
    pairing().view = false;  // waits on the channel, as the open page does
    // Filled only in the first case, where the pairing gets as far as waiting. The shared pointer
    // keeps the channel alive after the server state drops it, so that it can still be asked
    // whether it was closed.
    std::shared_ptr<DecisionChannel> channel;
    {
      TestPeer requester(port, stranger());
      if (c.when == HangUp::WhileTheRequestWaits) {
        requester.send(request);
        ASSERT_TRUE(test::waitUntil([&] { return server().state()->pairResponseHandler != nullptr; }));
        channel = server().state()->pairResponseHandler;
      } else {
        requester.send(request.first(bodyStart));
        test::waitUntil([] { return false; }, 100);  // the route starts and reads the body
        requester.sendAndHangUp(request.sliced(bodyStart));
      }
    }  // hangs up
    // Both conditions are needed. The handler is also null before the request has been dealt with,
    // so only the log line proves the withdrawal.
    ASSERT_TRUE(test::waitUntil(
        [&] {
          return !server().state()->pairResponseHandler &&
                 discoveryLog().contains(QStringLiteral(
                     "[TCP] Pairing request from Peer, 127.0.0.1 withdrawn: the requester hung up"));
        },
        3000));
    if (channel) {
      EXPECT_TRUE(channel->isClosed()) << "the question (the page) goes with the channel";
    } else {
      EXPECT_EQ(pairingRequests, 0) << "the window is not raised";
    }
    EXPECT_TRUE(favorites().state().isEmpty());

    handler().answerPairRequest(true);  // a late approval finds nothing to answer
    pairing().answer = true;
    pairing().view = true;
    // Two pairing requests a case make four in all from this address, which stays below the ten
    // that the rate limit allows.
    const auto next = call(httpPost("/tolmek/ostel/pair", jsonBody(pairDto(peerFingerprint()))));
    ASSERT_TRUE(next);
    EXPECT_EQ(next->status, 200) << "another device's request is asked at once";
  }
}

TEST_F(RouteDiscoveryTest, APairingNobodyAnswersIsDeclinedAfterTheTimeLimit) {
  // Nobody is asked and no decision is sent, so this limit is what ends the wait. The requester
  // gets 403, the same status as for a refusal by the user.
  options.routes.pairDecisionTimeout = 150ms;
  startServer();
  pairing().view = false;
  const auto response = call(httpPost("/tolmek/ostel/pair", jsonBody(pairDto(peerFingerprint()))));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 403);
  EXPECT_FALSE(server().state()->pairResponseHandler);
}

TEST_F(RouteDiscoveryTest, WithBlockUnpairedOnlyAPairedPeerMayPairAgain) {
  startServer();
  // The setting is changed on the running server, and the very next request already obeys it.
  test::run(container().read(settingsProvider).setBlockUnpaired(true));
  const QByteArray request = httpPost("/tolmek/ostel/pair", jsonBody(pairDto(peerFingerprint())));
  EXPECT_EQ(call(request)->body, errorBody("Not available")) << "unknown peer";
  // The favourite is first added without a pair id and then with one. Having a pair id is what
  // counts as paired; being saved is not enough.
  addFavorite(pairedPeer().withPairId(std::nullopt));
  EXPECT_EQ(call(request)->status, 404) << "saved but not paired";
  addFavorite(pairedPeer());
  EXPECT_EQ(call(request)->status, 200);
}

TEST_F(RouteDiscoveryTest, NotifyAcceptsOnlyThePairedFavouritesCertificate) {
  startServer();
  addFavorite(pairedPeer().withEditedAlias(QStringLiteral("Office PC")));
  // It carries the fingerprint that stranger() presents. Its row below therefore passes the
  // certificate comparison and fails only for want of a pair id.
  FavoriteDevice savedOnly = pairedPeer();
  savedOnly.id = QStringLiteral("saved-only");
  savedOnly.fingerprint = ownFingerprint();
  savedOnly.pairId = std::nullopt;
  addFavorite(savedOnly);

  const QByteArray notify = "/tolmek/ostel/notify";
  // An unknown id, a favourite without a pairing, a foreign certificate and no certificate all get
  // the same 401 and text, so the answer does not tell the caller which part was wrong. The pair
  // id alone is not enough: the certificate must be that favourite's.
  expectAnswers({
      {"65,537 declared",
       httpPost(notify, jsonBodyOfSize(notifyDto("id-of-peer", -1), 65'537)),
       peer(),
       {413, errorBody("Request body too large")}},
      {"code of the wrong type",
       httpPost(notify, jsonBody(QJsonObject{{"pairId", "id-of-peer"}, {"code", "x"}})),
       peer(),
       {400, errorBody("Request body malformed")}},
      {"unknown pair id",
       httpPost(notify, jsonBody(notifyDto("nobody", -1))),
       peer(),
       {401, errorBody("Unpaired devices")}},
      {"favourite without a pairing",
       httpPost(notify, jsonBody(notifyDto("saved-only", -1))),
       stranger(),
       {401, errorBody("Unpaired devices")}},
      {"the pair id from another certificate",
       httpPost(notify, jsonBody(notifyDto("id-of-peer", -1))),
       stranger(),
       {401, errorBody("Unpaired devices")}},
      {"the pair id without a certificate",
       httpPost(notify, jsonBody(notifyDto("id-of-peer", -1))),
       anonymous(),
       {401, errorBody("Unpaired devices")}},
      {"code 0 from the peer",
       httpPost(notify, jsonBody(notifyDto("id-of-peer", 0))),
       peer(),
       {200, errorBody("OK")}},
  });
  // A notice may be published after the answer, so its absence can be judged only after a short
  // pause.
  test::waitUntil([] { return false; }, 20);
  EXPECT_TRUE(captureFailures.isEmpty()) << "only a failed capture is published";

  const auto failed = call(httpPost(notify, jsonBody(notifyDto("id-of-peer", -1))));
  EXPECT_EQ(failed->status, 200);
  ASSERT_TRUE(test::waitUntil([&] { return !captureFailures.isEmpty(); }));
  EXPECT_EQ(captureFailures[0].displayName(), QStringLiteral("Office PC"));
  // notifyDto sends a text but no reason, and the text is not used in its place.
  EXPECT_EQ(captureFailureReasons.value(0), QString()) << "a peer that gives no reason";
  EXPECT_TRUE(discoveryLog().contains(QStringLiteral("[TCP] Received /NOTIFY:-1 from 127.0.0.1")));

  // The peer's reason reaches the notice as one line of bounded length.
  QJsonObject explained = notifyDto("id-of-peer", -1);
  // The reason is 422 characters long, 22 of words and 400 of x, and has a line break in it. It is
  // thus over the 301 checked below and would also spread over two lines if it were passed on as
  // sent.
  explained.insert(QStringLiteral("reason"), QStringLiteral("No portal\nsecond line ") + QString(400, u'x'));
  EXPECT_EQ(call(httpPost(notify, jsonBody(explained)))->status, 200);
  // Waits for the second notice, since the one from the first failure is still in the list.
  ASSERT_TRUE(test::waitUntil([&] { return captureFailures.size() == 2; }));
  const QString reason = captureFailureReasons.value(1);
  EXPECT_TRUE(reason.startsWith(QStringLiteral("No portal"))) << reason.toStdString();
  EXPECT_FALSE(reason.contains(QLatin1Char('\n')));
  EXPECT_LE(reason.size(), 301);
}
