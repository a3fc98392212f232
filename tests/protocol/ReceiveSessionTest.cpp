/*
 * Exercises the capture, pre-upload and cancel routes of a running server, together with the
 * watchdog and the step that ends a session. An accepted offer puts one session into the server
 * state, and while it is there further captures and offers are refused. A cancel, the watchdog or
 * the limit for starting an upload removes it again. Capture and pre-upload need a favourite
 * first, because the caller is matched by pair id and certificate. Much of the work happens after
 * the answer has gone out, so the tests often wait for the state to change.
 */
#include <QJsonArray>

#include "ServerTestFixture.h"
#include "gallery/GalleryService.h"
#include "protocol/ProgressNotifier.h"
#include "protocol/SendService.h"
#include "settings/SettingsNotifier.h"

using namespace calvane;
using namespace calvane::servertest;
using namespace std::chrono_literals;

namespace {

using ReceiveSessionTest = ServerFixture;

// includeCursor goes out as null, and the paired peer's request is still accepted, so null is a
// legal value there.
QJsonObject captureDto(const QString& pairId = QStringLiteral("id-of-peer")) {
  return QJsonObject{{"pairId", pairId},
                     {"captureId", "capture-1"},
                     {"captureMode", 0},
                     {"monitor", 1},
                     {"includeCursor", QJsonValue::Null}};
}
QJsonObject fileDto(const QString& id, const QString& name, qint64 size = 10,
                    const QString& type = "image/png") {
  return QJsonObject{{"id", id}, {"fileName", name}, {"size", size}, {"fileType", type}};
}
QJsonObject preUploadDto(const QJsonObject& files, const QString& pairId = QStringLiteral("id-of-peer")) {
  return QJsonObject{{"pairId", pairId}, {"files", files}};
}
QJsonObject onePicture() { return preUploadDto({{"f1", fileDto("f1", "shot.png")}}); }

}  // namespace

TEST_F(ReceiveSessionTest, CaptureAnswersInItsCheckOrderAndStartsTheJobAfterTheAnswer) {
  startServer();
  addFavorite(pairedPeer());
  // It has the fingerprint that stranger() presents, so a request under this id passes the pairing
  // check and is stopped by the permission alone.
  FavoriteDevice noCapture = pairedPeer();
  noCapture.id = QStringLiteral("no-capture");
  noCapture.fingerprint = ownFingerprint();
  noCapture.allowCapture = false;
  addFavorite(noCapture);

  const QByteArray capture = "/tolmek/ostel/capture";
  // The rows follow the order of the checks: size, readable body, pairing, permission. Only the
  // last row is accepted, and the single job expected below is its result.
  expectAnswers({
      {"65,537 declared",
       httpPost(capture, jsonBodyOfSize(captureDto(), 65'537)),
       peer(),
       {413, errorBody("Request body too large")}},
      {"chunked past the cap",
       httpPostChunked(capture, jsonBodyOfSize(captureDto(), 70'000)),
       peer(),
       {413, errorBody("Request body too large")}},
      {"no capture id",
       httpPost(capture, jsonBody(QJsonObject{{"pairId", "id-of-peer"}})),
       peer(),
       {400, errorBody("Request body malformed")}},
      {"not UTF-8", httpPost(capture, "{\"pairId\":\"\xff\"}"), peer(), {500, "Internal Server Error"}},
      {"unknown pair id",
       httpPost(capture, jsonBody(captureDto("nobody"))),
       peer(),
       {401, errorBody("Unpaired devices")}},
      {"the peer's pair id, another certificate",
       httpPost(capture, jsonBody(captureDto())),
       stranger(),
       {401, errorBody("Unpaired devices")}},
      {"the peer's pair id, no certificate",
       httpPost(capture, jsonBody(captureDto())),
       anonymous(),
       {401, errorBody("Unpaired devices")}},
      {"not allowed to capture",
       httpPost(capture, jsonBody(captureDto("no-capture"))),
       stranger(),
       {403, errorBody("No permission to capture")}},
      {"the paired peer", httpPost(capture, jsonBody(captureDto())), peer(), {200, errorBody("OK")}},
  });
  // The job may begin only after the client has its answer, hence the wait. The pause that follows
  // gives a wrong second job time to appear before they are counted.
  ASSERT_TRUE(test::waitUntil([&] { return !captureJobs.isEmpty(); }));
  test::waitUntil([] { return false; }, 20);
  ASSERT_EQ(captureJobs.size(), 1);
  EXPECT_EQ(captureJobs[0].request.captureId, QStringLiteral("capture-1"));
  EXPECT_EQ(captureJobs[0].request.monitor, std::optional<int>(1));
  EXPECT_EQ(captureJobs[0].favorite, pairedPeer());
  // The job carries the address the request came from, next to the favourite as it is stored.
  EXPECT_EQ(captureJobs[0].ip, QStringLiteral("127.0.0.1"));
  EXPECT_TRUE(discoveryLog().contains(QStringLiteral("[TCP] Allowed capture from Peer, 127.0.0.1")));
}

TEST_F(ReceiveSessionTest, CaptureAndPreUploadShareTwentyRequestsAMinute) {
  startServer();
  addFavorite(pairedPeer());
  // A refusal before the body is read closes the connection, so every request gets one of its own.
  const QByteArray capture = httpPost("/tolmek/ostel/capture", jsonBody(captureDto("nobody")));
  // An unknown pair id makes 401 the mark of a request that passed the limit. It also opens no
  // session, so the requests do not block one another.
  const QByteArray preUpload = httpPost("/tolmek/ostel/pre-upload", jsonBody(preUploadDto({}, "nobody")));
  // Even numbers send a pre-upload and odd ones a capture, ten of each. With a bucket for each
  // route, both would still have tokens left after this loop.
  for (int i = 0; i < 20; ++i) ASSERT_EQ(call(i % 2 ? capture : preUpload)->status, 401) << i;
  const auto limited = call(capture);
  EXPECT_EQ(limited->status, 429);
  EXPECT_EQ(limited->body, errorBody("Too many requests"));
  EXPECT_EQ(call(preUpload)->status, 429);
  // Twenty a minute is one token every 3 s. The token that is complete at 3,000 ms goes to the
  // pre-upload, and the capture right after it finds none.
  advance(2999ms);
  EXPECT_EQ(call(preUpload)->status, 429);
  advance(1ms);
  EXPECT_EQ(call(preUpload)->status, 401);
  EXPECT_EQ(call(capture)->status, 429);
  EXPECT_EQ(call(capture, peerFrom("127.0.0.4"))->status, 401) << "another address has its own bucket";
}

TEST_F(ReceiveSessionTest, PreUploadOpensOneSessionForTheFavouriteAtTheCallersAddress) {
  startServer();
  addFavorite(pairedPeer());
  const QByteArray preUpload = "/tolmek/ostel/pre-upload";
  // An offer with an empty file list is well formed, so it passes the parser and the pairing check
  // and then gets its own message. A missing or negative size already fails as a malformed body.
  expectAnswers({
      {"65,537 declared",
       httpPost(preUpload, jsonBodyOfSize(onePicture(), 65'537)),
       peer(),
       {413, errorBody("Request body too large")}},
      {"file without a size",
       httpPost(preUpload,
                jsonBody(preUploadDto(
                    {{"f", QJsonObject{{"id", "f"}, {"fileName", "a.png"}, {"fileType", "image/png"}}}}))),
       peer(),
       {400, errorBody("Request body malformed")}},
      {"negative size",
       httpPost(preUpload, jsonBody(preUploadDto({{"f1", fileDto("f1", "a.png", -1)}}))),
       peer(),
       {400, errorBody("Request body malformed")}},
      {"another certificate",
       httpPost(preUpload, jsonBody(onePicture())),
       stranger(),
       {401, errorBody("Unpaired devices")}},
      {"no files",
       httpPost(preUpload, jsonBody(preUploadDto({}))),
       peer(),
       {400, errorBody("Request must contain at least one file")}},
  });
  EXPECT_FALSE(server().state()->session) << "no refused offer opens a session";

  // The keys a to d differ from the ids f1 to f4, which shows that the tokens are filed under the
  // id. two.JPG passes despite its upper-case ending. disguised.exe claims an image type but is
  // skipped for its name, so the declared type alone does not make a file a picture.
  const auto offer = preUploadDto({{"a", fileDto("f1", "one.png")},
                                   {"b", fileDto("f2", "two.JPG", 20, "image/jpeg")},
                                   {"c", fileDto("f3", "tool.exe", 30, "application/octet-stream")},
                                   {"d", fileDto("f4", "disguised.exe", 30, "image/png")}});
  const auto response = call(httpPost(preUpload, jsonBody(offer)), peerFrom("127.0.0.5"));
  ASSERT_TRUE(response);
  ASSERT_EQ(response->status, 200);
  const auto answer = jsonOf(response->body);
  const auto tokens = answer.value("files").toObject();
  EXPECT_EQ(tokens.keys(), (QStringList{"f1", "f2"})) << "tokens by file id, pictures only";

  const auto session = server().state()->session;
  ASSERT_TRUE(session);
  EXPECT_EQ(answer.value("sessionId").toString(), session->sessionId);
  EXPECT_EQ(session->sessionId.size(), 32);
  EXPECT_EQ(session->status, SessionStatus::sending);
  // The favourite supplies the name and fingerprint, while the address is that of this request,
  // 127.0.0.5. Later cancels are compared with it.
  EXPECT_EQ(session->sender, Device::fromFavorite(pairedPeer(), QStringLiteral("127.0.0.5")));
  EXPECT_EQ(session->destinationDirectory, store.service->galleryDirectory());
  EXPECT_FALSE(session->responseHandler);
  EXPECT_EQ(session->files["f1"].token, std::optional<QString>(tokens.value("f1").toString()));
  EXPECT_EQ(session->files["f1"].desiredName, std::optional<QString>(QStringLiteral("one.png")));
  // Skipped files stay in the session, marked as such and without a token, rather than being
  // dropped from it.
  EXPECT_EQ(session->files["f3"].status, FileStatus::skipped);
  EXPECT_EQ(session->files["f4"].status, FileStatus::skipped);
  EXPECT_FALSE(session->files["f4"].token);
  // The watchdog runs from the accepted offer on, before a single byte of a file has arrived.
  EXPECT_EQ(handler().watchdog().watchedSessionId(), std::optional<QString>(session->sessionId));
  EXPECT_TRUE(discoveryLog().contains(QStringLiteral(
      "[TCP] Confirming upload from Peer, 127.0.0.5 of one.png, two.JPG, tool.exe, disguised.exe")));

  // While the session is open, no other capture or offer is taken, from anyone.
  EXPECT_EQ(call(httpPost(preUpload, jsonBody(onePicture())))->body, errorBody("Blocked by another session"));
  // This peer is paired and may capture, so the open session is the only ground for the 409.
  const auto capture = call(httpPost("/tolmek/ostel/capture", jsonBody(captureDto())));
  EXPECT_EQ(capture->status, 409);
  EXPECT_EQ(capture->body, errorBody("Blocked by another session"));
  EXPECT_TRUE(captureJobs.isEmpty());
}

TEST_F(ReceiveSessionTest, AnOfferWithoutPicturesOpensNoSession) {
  startServer();
  addFavorite(pairedPeer());
  const auto offer = preUploadDto({{"t", fileDto("t", "notes.txt", 5, "text/plain")}});
  const auto response = call(httpPost("/tolmek/ostel/pre-upload", jsonBody(offer)));
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 200);
  // No token is handed out, so no upload can follow and the session has nothing to wait for. The
  // offer itself still counts as answered, with 200.
  EXPECT_TRUE(jsonOf(response->body).value("files").toObject().isEmpty());
  // The state is polled because it may be cleared only after the answer has reached the client.
  EXPECT_TRUE(test::waitUntil([&] { return !server().state()->session; }));
  EXPECT_FALSE(handler().watchdog().isRunning());
}

TEST_F(ReceiveSessionTest, CancelAnswersInItsCheckOrder) {
  startServer();
  addFavorite(pairedPeer());
  // Opens a session by a real offer and returns its id as bytes, ready to be put into a request
  // path.
  const auto open = [&] {
    const auto response = call(httpPost("/tolmek/ostel/pre-upload", jsonBody(onePicture())));
    return jsonOf(response->body).value("sessionId").toString().toUtf8();
  };
  // Writes the status straight into the server state, so that a cancel can be tried in states this
  // test does not reach by requests. It reads the current session, so one must be open.
  const auto setStatus = [&](SessionStatus status) {
    server().context().update(
        [&](const ServerState& s) { return s.withSession(s.session->withStatus(status)); });
  };

  EXPECT_EQ(call(httpPost("/tolmek/ostel/cancel?sessionId=x", ""))->body, errorBody("No permission"))
      << "no session of either kind";

  const QByteArray id = open();
  container().read(progressProvider).setProgress("f1", QString::fromUtf8(id), 0.5);
  struct Case {
    const char* name;
    QByteArray query;
    Caller caller;
    int status;
  };
  // Each row gets one thing wrong: the first the address, the other two the session id. After each
  // of them the session must still be there, or the next row would be refused for a different
  // reason.
  const Case refused[] = {
      {"from another address", "?sessionId=" + id, peerFrom("127.0.0.6"), 403},
      {"sending, without the session id", "", peer(), 403},
      {"sending, another session id", "?sessionId=other", peer(), 403},
  };
  for (const auto& c : refused) {
    const auto response = call(httpPost("/tolmek/ostel/cancel" + c.query, ""), c.caller);
    ASSERT_TRUE(response) << c.name;
    EXPECT_EQ(response->status, c.status) << c.name;
    EXPECT_EQ(response->body, errorBody("No permission")) << c.name;
    EXPECT_TRUE(server().state()->session) << c.name;
  }
  // Address and id are both right here, so the status alone causes the refusal. Setting it back to
  // sending makes the same request succeed.
  setStatus(SessionStatus::finished);
  EXPECT_EQ(call(httpPost("/tolmek/ostel/cancel?sessionId=" + id, ""))->status, 403) << "finished";
  setStatus(SessionStatus::sending);
  const auto cancelled = call(httpPost("/tolmek/ostel/cancel?sessionId=" + id, ""));
  EXPECT_EQ(cancelled->status, 200);
  EXPECT_EQ(cancelled->body, "{}");
  EXPECT_FALSE(server().state()->session);
  EXPECT_FALSE(handler().watchdog().isRunning());
  EXPECT_FALSE(container().read(progressProvider).progress(QString::fromUtf8(id), "f1"));

  open();
  // The sender learns the session id from the answer to its offer. While that answer is
  // outstanding it has no id to send, so its address has to be enough.
  setStatus(SessionStatus::waiting);
  EXPECT_EQ(call(httpPost("/tolmek/ostel/cancel", ""))->status, 200) << "a waiting session needs no id";
  EXPECT_FALSE(server().state()->session);
}

TEST_F(ReceiveSessionTest, CancelStopsOurOwnTransferWhenItsReceiverAsks) {
  startServer();
  auto& sends = container().read(sendServiceProvider);
  // The outgoing transfer exists only as this state, with no files moving. No favourite is added
  // either: the cancel is matched by the target's address and the remote session id.
  SendSessionState send;
  send.sessionId = QStringLiteral("ours");
  send.remoteSessionId = QStringLiteral("theirs");
  send.status = SessionStatus::sending;
  send.target = Device::fromFavorite(pairedPeer(), QStringLiteral("127.0.0.1"));
  send.cancelToken = makeCancelHandle();
  sends.setState({{send.sessionId, send}});

  // The right id from the wrong address fails first, then the wrong id from the right address.
  // Both have to match before the transfer is touched.
  EXPECT_EQ(call(httpPost("/tolmek/ostel/cancel?sessionId=theirs", ""), peerFrom("127.0.0.7"))->status, 403);
  EXPECT_EQ(call(httpPost("/tolmek/ostel/cancel?sessionId=ours", ""))->status, 403) << "our id is not theirs";
  EXPECT_EQ(sends.state()["ours"].status, SessionStatus::sending);
  const auto response = call(httpPost("/tolmek/ostel/cancel?sessionId=theirs", ""));
  EXPECT_EQ(response->status, 200);
  EXPECT_EQ(sends.state()["ours"].status, SessionStatus::canceledByReceiver);
  // The copy given to setState and this local one share the same handle, so the cancellation made
  // through the service can be seen here.
  EXPECT_TRUE(send.cancelToken->isCancelled());
}

TEST_F(ReceiveSessionTest, TheWatchdogEndsASessionIdleForTwoMinutes) {
  startServer();
  addFavorite(pairedPeer());
  ASSERT_EQ(call(httpPost("/tolmek/ostel/pre-upload", jsonBody(onePicture())))->status, 200);
  const QString id = server().state()->session->sessionId;
  auto& watchdog = handler().watchdog();
  EXPECT_TRUE(watchdog.isRunning());

  // The first 119 s are one second short of the limit. Restarting the watchdog sets the count
  // back, so another 119 s, 238 s in all, still do no harm. One second more makes 120 s without
  // activity and ends the session.
  advance(119s);
  watchdog.tick();
  // The session ends asynchronously after a tick, so a wrong ending would show only after a pause.
  test::waitUntil([] { return false; }, 20);
  EXPECT_TRUE(server().state()->session);
  handler().startWatchdog(id);  // what every progress report of an upload does
  advance(119s);
  watchdog.tick();
  test::waitUntil([] { return false; }, 20);
  EXPECT_TRUE(server().state()->session) << "activity keeps it alive";
  advance(1s);
  watchdog.tick();
  EXPECT_TRUE(test::waitUntil([&] { return !server().state()->session; }));
  EXPECT_FALSE(watchdog.isRunning());
  EXPECT_FALSE(watchdog.watchedSessionId());
}

TEST_F(ReceiveSessionTest, AnOfferWhoseUploadNeverBeginsEndsWithoutWaitingForTheWatchdog) {
  // A limit in real time. The watchdog's two minutes are not reached in this test, so the session
  // can only be ended by this limit.
  options.routes.uploadStartLimit = 200ms;
  startServer();
  addFavorite(pairedPeer());
  ASSERT_EQ(call(httpPost("/tolmek/ostel/pre-upload", jsonBody(onePicture())))->status, 200);
  ASSERT_TRUE(test::waitUntil([&] { return !server().state()->session; }, 3000))
      << "its sender went away after the offer";
  EXPECT_FALSE(handler().watchdog().isRunning());
  EXPECT_EQ(discoveryLog().last(), QStringLiteral("[TCP] Ended the session of Peer, 127.0.0.1: no upload began"));

  // The next offer is taken at once; its upload begins and is left to run past the limit.
  const auto offer = call(httpPost("/tolmek/ostel/pre-upload", jsonBody(onePicture())));
  ASSERT_EQ(offer->status, 200);
  const QJsonObject answer = jsonOf(offer->body);
  // An upload names the session, the file and that file's token, all taken from the answer to the
  // offer.
  const QByteArray target = "/tolmek/ostel/upload?sessionId=" + answer["sessionId"].toString().toUtf8() +
                            "&fileId=f1&token=" + answer["files"].toObject()["f1"].toString().toUtf8();
  TestPeer uploader(port, peer());
  // httpPost builds a complete request with a ten-byte body. Cutting five bytes off its end leaves
  // the headers and "12345", so the server goes on waiting for the rest.
  uploader.send(httpPost(target, "1234567890").chopped(5));  // 5 of its 10 bytes
  // startTime shows that the upload has begun. The pause below is twice the start limit, so a
  // limit that ignored a begun upload would end the session in that time.
  ASSERT_TRUE(test::waitUntil([&] { return server().state()->session && server().state()->session->startTime; }));
  test::waitUntil([] { return false; }, 400);
  EXPECT_TRUE(server().state()->session) << "an upload under way keeps its session";
  uploader.send("67890");
  EXPECT_EQ(uploader.response()->status, 200);
}

TEST_F(ReceiveSessionTest, TheWatchdogStopsOnlyForItsOwnSession) {
  // This watchdog stands alone, without a started server. It reads the fixture's time, and its
  // callback only writes down the ids it is called with.
  ReceiveWatchdog::Options watchOptions;
  watchOptions.clock = [this] { return now; };
  QStringList ended;
  ReceiveWatchdog watchdog(watchOptions, [&](const QString& id) { ended << id; });
  watchdog.tick();
  EXPECT_TRUE(ended.isEmpty()) << "nothing watched";
  watchdog.start("a");
  // A stop that names another session has no effect, so a late stop for an old session cannot end
  // the watch over a newer one.
  watchdog.stop("b");
  EXPECT_TRUE(watchdog.isRunning());
  // Exactly 120 s already count as too long; the limit need not be exceeded.
  advance(120s);
  watchdog.tick();
  EXPECT_EQ(ended, QStringList{"a"});
  watchdog.stop("a");
  EXPECT_FALSE(watchdog.isRunning());
}

TEST_F(ReceiveSessionTest, TheAfterSessionJobPublishesTheSessionOnceItEnded) {
  startServer();
  ReceiveSessionState session;
  session.sessionId = QStringLiteral("s1");
  session.status = SessionStatus::finished;
  session.sender = Device::fromFavorite(pairedPeer(), QStringLiteral("127.0.0.1"));
  // The order is recorded inside the signal handler. After the wait both things have happened, and
  // looking at the state then could not tell which came first.
  bool endedFirst = false;
  QObject::connect(&handler(), &ServerRouteHandler::receiveSessionFinished,
                   [&] { endedFirst = !server().state()->session.has_value(); });

  server().context().update([&](const ServerState& s) { return s.withSession(session); });
  handler().afterSessionStep(session);
  // The event loop has not run since the call above, so nothing may have been published yet.
  EXPECT_TRUE(finishedSessions.isEmpty()) << "published on a later turn of the event loop";
  ASSERT_TRUE(test::waitUntil([&] { return finishedSessions.size() == 1; }));
  EXPECT_TRUE(endedFirst) << "the session is gone from the state when it is published";
  EXPECT_EQ(finishedSessions[0].sessionId, QStringLiteral("s1"));
  EXPECT_EQ(finishedSessions[0].sender.fingerprint, peerFingerprint());

  // An empty argument stands for a step after which the session goes on. The pause gives a wrong
  // second publication time to arrive before the count is checked.
  handler().afterSessionStep(std::nullopt);
  test::waitUntil([] { return false; }, 20);
  EXPECT_EQ(finishedSessions.size(), 1) << "a step that finished nothing publishes nothing";
}
