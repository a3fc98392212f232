/*
 * Plays a sending peer against a started server: a pre-upload request opens a session and yields
 * one token per accepted file, then upload requests carry the bytes. The tests compare the answers
 * with the server's session state, the files in the gallery folder and the gallery list. A session
 * ends once its last file has succeeded or failed, so tests that look at an open session keep
 * another file outstanding. Some of these changes are awaited by polling, because they may come
 * after the answer.
 */
#include <QDir>
#include <QFile>
#include <functional>

#include "ServerTestFixture.h"
#include "gallery/GalleryService.h"
#include "protocol/ProgressNotifier.h"

using namespace calvane;
using namespace calvane::servertest;
using namespace std::chrono_literals;

namespace {

// The type is image/png whatever the name, so "b.txt" and "a.png" below differ to the server by
// name and id only.
QJsonObject fileDto(const QString& id, const QString& name, qint64 size) {
  return QJsonObject{{"id", id}, {"fileName", name}, {"size", size}, {"fileType", "image/png"}};
}

struct Opened {
  QByteArray sessionId;
  QJsonObject tokens;
  // A file without a token gives empty bytes, since a missing JSON value reads as an empty string.
  QByteArray token(const char* fileId) const {
    return tokens.value(QString::fromLatin1(fileId)).toString().toUtf8();
  }
};

// The values go into the query as they are, without percent-encoding, so they must not contain
// characters such as '&'.
QByteArray uploadTarget(const QByteArray& sessionId, const QByteArray& fileId, const QByteArray& token) {
  return "/tolmek/ostel/upload?sessionId=" + sessionId + "&fileId=" + fileId + "&token=" + token;
}

class UploadRouteTest : public ServerFixture {
 protected:
  void SetUp() override {
    startServer();
    addFavorite(pairedPeer());
  }
  // The keys of files are the file ids, and the tokens come back under the same keys. The status
  // check does not stop the test, so after a refusal the session id and tokens are simply empty.
  Opened open(const QJsonObject& files) {
    const auto response = call(httpPost("/tolmek/ostel/pre-upload",
                                        jsonBody(QJsonObject{{"pairId", "id-of-peer"}, {"files", files}})));
    EXPECT_EQ(response->status, 200);
    const auto answer = jsonOf(response->body);
    return {answer.value("sessionId").toString().toUtf8(), answer.value("files").toObject()};
  }
  QString galleryDir() const { return store.service->galleryDirectory(); }
  // Hidden files are listed too, so a leftover temporary file shows up even under a dotted name.
  // Sorting by name makes the list comparable.
  QStringList galleryFiles() const {
    return QDir(galleryDir()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
  }
  // The "<missing>" marker tells an absent file from an empty one, which the test with empty.png
  // relies on.
  QByteArray fileBytes(const QString& name) const {
    QFile file(QDir(galleryDir()).filePath(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
  }
  // Polls rather than looks once, because the session may be cleared only after the peer has its
  // answer.
  bool sessionGone() {
    return test::waitUntil([&] { return !server().state()->session; });
  }
};

}  // namespace

TEST_F(UploadRouteTest, TheChecksAnswerInOrderAndChangeNothing) {
  const auto upload = [](const QByteArray& target) { return httpPost(target, "x"); };
  // With no session open, a request without a token still gets 400, which shows that the
  // parameters are checked before the session.
  expectAnswers({
      {"no token",
       upload("/tolmek/ostel/upload?sessionId=s&fileId=f"),
       peer(),
       {400, errorBody("Missing parameters", "BAD_REQUEST")}},
      {"no session",
       upload(uploadTarget("s", "f", "t")),
       peer(),
       {409, errorBody("No session", "SESSION_INVALID")}},
  });

  const Opened s = open({{"f1", fileDto("f1", "a.png", 1)}, {"f2", fileDto("f2", "b.txt", 1)}});
  // A copy to compare with after the refused requests.
  const auto before = server().state()->session;
  // The first request has the right session id and token, so only its address can refuse it. The
  // others come from the right address and fail on the session id or token; f9 with the token of
  // f1 shows that a token counts only for its own file.
  expectAnswers({
      {"another address",
       upload(uploadTarget(s.sessionId, "f1", s.token("f1"))),
       peerFrom("127.0.0.8"),
       {403, errorBody("Invalid IP address: 127.0.0.8", "SESSION_INVALID")}},
      {"another session id",
       upload(uploadTarget("other", "f1", s.token("f1"))),
       peer(),
       {403, errorBody("Invalid session id", "SESSION_INVALID")}},
      {"another token",
       upload(uploadTarget(s.sessionId, "f1", "guess")),
       peer(),
       {403, errorBody("Invalid token", "TOKEN_INVALID")}},
      {"a file not offered",
       upload(uploadTarget(s.sessionId, "f9", s.token("f1"))),
       peer(),
       {403, errorBody("Invalid token", "TOKEN_INVALID")}},
      {"a file that got no token",
       upload(uploadTarget(s.sessionId, "f2", "")),
       peer(),
       {403, errorBody("Invalid token", "TOKEN_INVALID")}},
  });
  // None of the refusals may use up a token or change a file's status.
  EXPECT_EQ(server().state()->session, before);

  // Puts the open session back to waiting directly in the state. The request below is otherwise
  // valid, so only the status can refuse it.
  server().context().update(
      [](const ServerState& st) { return st.withSession(st.session->withStatus(SessionStatus::waiting)); });
  expectAnswers({{"waiting",
                  upload(uploadTarget(s.sessionId, "f1", s.token("f1"))),
                  peer(),
                  {409, errorBody("Recipient is in wrong state", "SESSION_INVALID")}}});
  EXPECT_TRUE(galleryFiles().isEmpty());
}

TEST_F(UploadRouteTest, FilesAreStoredUnderFreeNamesAndAddedToTheGallery) {
  // The folder part of the name must not lead out of the gallery: the file is stored as shot.png,
  // while the log line checked at the end keeps the name as sent.
  auto offered = fileDto("f1", "../shot.png", 5);
  offered.insert("timestamp", qint64(1'714'000'000'000));
  offered.insert("fingerprint", "origin");
  offered.insert("alias", "Origin");
  const Opened s =
      open({{"f1", offered}, {"f2", fileDto("f2", "shot.png", 7)}, {"f3", fileDto("f3", "empty.png", 0)}});

  const auto first = call(httpPost(uploadTarget(s.sessionId, "f1", s.token("f1")), "12345"));
  ASSERT_TRUE(first);
  EXPECT_EQ(first->status, 200);
  EXPECT_EQ(first->body, "{}");
  EXPECT_EQ(container().read(progressProvider).progress(s.sessionId, "f1"), std::optional<double>(1.0));
  // f2 and f3 are still outstanding, so the session is open and the refusal comes from the used
  // token, not from a missing session.
  const auto reused = call(httpPost(uploadTarget(s.sessionId, "f1", s.token("f1")), "12345"));
  EXPECT_EQ(reused->body, errorBody("Invalid token", "TOKEN_INVALID")) << "a token is good for one upload";

  // Chunked bodies carry no length up front; the offered size still binds.
  EXPECT_EQ(call(httpPostChunked(uploadTarget(s.sessionId, "f2", s.token("f2")), "abcdefg", 3))->status, 200);
  EXPECT_EQ(call(httpPost(uploadTarget(s.sessionId, "f3", s.token("f3")), ""))->status, 200);

  // f2 also asked for shot.png, which f1 had taken by then, so it became shot-2.png.
  EXPECT_EQ(galleryFiles(), (QStringList{"empty.png", "shot-2.png", "shot.png"}))
      << "no temporary file is left";
  EXPECT_EQ(fileBytes("shot.png"), "12345");
  EXPECT_EQ(fileBytes("shot-2.png"), "abcdefg");
  EXPECT_EQ(fileBytes("empty.png"), "");

  const auto items = container().read(galleryProvider).state();
  ASSERT_EQ(items.size(), 3);
  // The newest item comes first, so the last one is f1 and items[1] is f2.
  const GalleryItem& firstItem = items.last();
  EXPECT_EQ(firstItem.fileName, QStringLiteral("shot.png"));
  // The offered timestamp is read as milliseconds since the epoch, in UTC.
  EXPECT_EQ(firstItem.timestamp, QDateTime::fromMSecsSinceEpoch(1'714'000'000'000, Qt::UTC));
  EXPECT_EQ(firstItem.fingerprint, std::optional<QString>(QStringLiteral("origin")));
  EXPECT_EQ(firstItem.alias, std::optional<QString>(QStringLiteral("Origin")));
  EXPECT_EQ(items[1].fingerprint, std::optional<QString>(peerFingerprint()))
      << "the sender's when the offer has none";
  EXPECT_EQ(items[1].alias, std::optional<QString>(QStringLiteral("Peer")));

  EXPECT_TRUE(sessionGone()) << "the last file ends the session";
  EXPECT_TRUE(discoveryLog().contains(QStringLiteral("[TCP] ../shot.png saved and added to Gallery")));
}

TEST_F(UploadRouteTest, SizeMismatchesFailTheFileAndLeaveNothingBehind) {
  // Builds the request by hand so that the headers can disagree with the body; each header passed
  // in must bring its own line end.
  const auto withHeaders = [](const QByteArray& target, const QByteArray& headers, const QByteArray& body) {
    return "POST " + target + " HTTP/1.1\r\nHost: t\r\n" + headers + "\r\n" + body;
  };
  struct Case {
    const char* name;
    // Takes the target as a parameter because the session id and token exist only once the loop
    // has opened a session.
    std::function<QByteArray(const QByteArray& target)> request;
    QString message;  // the start of it
  };
  const Case cases[] = {
      // Refused before the body is read: no "100 Continue", and the answer comes without any body byte.
      {"declared length",
       [&](const QByteArray& t) {
         return withHeaders(t, "Content-Length: 6000000\r\nExpect: 100-continue\r\n", "");
       },
       "Size mismatch: expected 5, got 6000000"},
      {"chunked, short", [](const QByteArray& t) { return httpPostChunked(t, "1234"); },
       "Size mismatch: expected 5, got 4"},
      // Stops at the first bytes beyond the offer, whatever follows.
      {"chunked, long",
       [](const QByteArray& t) { return httpPostChunked(t, QByteArray(300'000, 'z'), 100'000); },
       "Size mismatch: expected 5, got "},
  };
  for (const auto& c : cases) {
    // Every round opens its own session. Its only file fails, which ends the session, and the wait
    // further down makes sure it is gone before the next round.
    const Opened s = open({{"f1", fileDto("f1", "a.png", 5)}});
    const auto response = call(c.request(uploadTarget(s.sessionId, "f1", s.token("f1"))));
    ASSERT_TRUE(response) << c.name;
    EXPECT_EQ(response->status, 500) << c.name;
    const auto body = jsonOf(response->body);
    EXPECT_EQ(body.value("code").toString(), QStringLiteral("SIZE_MISMATCH")) << c.name;
    // Only the start is compared, since the last case leaves the received count open.
    EXPECT_TRUE(body.value("message").toString().startsWith(c.message))
        << c.name << ": " << response->body.toStdString();
    EXPECT_TRUE(sessionGone()) << c.name << ": the failed file finished the session";
    EXPECT_TRUE(galleryFiles().isEmpty()) << c.name << ": " << galleryFiles().join(", ").toStdString();
  }

  // A connection that breaks off inside the body fails the file too.
  const Opened s = open({{"f1", fileDto("f1", "a.png", 5)}});
  // Held by pointer so that reset() can close the connection in the middle of the body, after 3 of
  // the 5 announced bytes.
  auto early = std::make_unique<TestPeer>(port, peer());
  early->send(withHeaders(uploadTarget(s.sessionId, "f1", s.token("f1")), "Content-Length: 5\r\n", "123"));
  // Without this wait the connection could close before the upload had begun, and the break inside
  // the body would not be tested.
  ASSERT_TRUE(
      test::waitUntil([&] { return server().state()->session->files["f1"].status == FileStatus::sending; }));
  early.reset();
  EXPECT_TRUE(sessionGone());
  EXPECT_TRUE(galleryFiles().isEmpty());
  EXPECT_TRUE(container().read(galleryProvider).state().isEmpty());
}

TEST_F(UploadRouteTest, ACancelDuringTheUploadStopsTheWriting) {
  const Opened s = open({{"f1", fileDto("f1", "big.png", 200'000)}});
  TestPeer uploader(port, peer());
  // Sends half of the 200,000 bytes, which keeps the request open while the cancel arrives.
  uploader.send("POST " + uploadTarget(s.sessionId, "f1", s.token("f1")) +
                " HTTP/1.1\r\nHost: t\r\nContent-Length: 200000\r\n\r\n" + QByteArray(100'000, 'a'));
  ASSERT_TRUE(
      test::waitUntil([&] { return server().state()->session->files["f1"].status == FileStatus::sending; }));
  EXPECT_EQ(call(httpPost("/tolmek/ostel/cancel?sessionId=" + s.sessionId, ""))->status, 200);
  // The second half gives the server more to read after the cancel; the upload must end with an
  // error although all the bytes were sent.
  uploader.send(QByteArray(100'000, 'b'));
  const auto response = uploader.response();
  ASSERT_TRUE(response);
  EXPECT_EQ(response->status, 500);
  EXPECT_EQ(response->body, errorBody("Server is in invalid state", "SESSION_INVALID"));
  EXPECT_TRUE(galleryFiles().isEmpty());
  EXPECT_TRUE(discoveryLog().contains(
      QStringLiteral("[TCP] Failed to save file big.png: Server is in invalid state")));
}

TEST_F(UploadRouteTest, OneFailedFileFinishesTheSessionWithErrors) {
  const Opened s = open({{"f1", fileDto("f1", "a.png", 3)}, {"f2", fileDto("f2", "b.png", 3)}});
  // Two bytes for an offered size of 3 fail f1, while f2 keeps the session open for the checks
  // that follow.
  ASSERT_EQ(call(httpPost(uploadTarget(s.sessionId, "f1", s.token("f1")), "12"))->status, 500);
  const auto failed = server().state()->session->files["f1"];
  EXPECT_EQ(failed.status, FileStatus::failed);
  EXPECT_EQ(failed.errorMessage, std::optional<QString>(QStringLiteral("Size mismatch: expected 3, got 2")));
  // A failed file has no path, as nothing of it was kept.
  EXPECT_FALSE(failed.path);
  EXPECT_EQ(server().state()->session->status, SessionStatus::sending);

  // The session as the after-session job receives it.
  std::optional<ReceiveSessionState> finished;
  // Listens before the last upload, because the finished session is soon cleared and could be
  // missed by looking afterwards. Only a state whose session has an end time is kept. The callback
  // writes to a local variable, so it is removed before the test ends.
  const int listener = server().listen([&](const auto&, const auto& next) {
    if (next && next->session && next->session->endTime) finished = next->session;
  });
  ASSERT_EQ(call(httpPost(uploadTarget(s.sessionId, "f2", s.token("f2")), "123"))->status, 200);
  server().unlisten(listener);
  ASSERT_TRUE(finished);
  // The last file succeeded, yet the earlier failure decides the final status.
  EXPECT_EQ(finished->status, SessionStatus::finishedWithErrors);
  // Start and end are equal because both are expected at the fixture's wallMs.
  EXPECT_EQ(finished->endTime, std::optional<qint64>(wallMs));
  EXPECT_EQ(finished->startTime, std::optional<qint64>(wallMs));
  EXPECT_TRUE(sessionGone());
  EXPECT_EQ(galleryFiles(), QStringList{"b.png"});
}

TEST_F(UploadRouteTest, APictureThatCannotBeRecordedIsNotLeftInTheFolder) {
  // The gallery list's file cannot be written: a folder holds its place.
  container().read(galleryProvider);
  // A folder under the journal's name makes opening it as a file fail, and the child keeps that
  // folder from being removed as an empty one. The gallery is read beforehand, so it is set up
  // while the place is still free.
  QDir().mkpath(QDir(store.storeDir()).filePath(QString::fromLatin1(kGalleryJournalFileName)) + "/occupied");
  const Opened s = open({{"f1", fileDto("f1", "a.png", 3)}});
  const auto response = call(httpPost(uploadTarget(s.sessionId, "f1", s.token("f1")), "123"));
  ASSERT_TRUE(response);
  // The body has the offered 3 bytes, so the error comes from the recording step, and the stored
  // picture has to be removed again.
  EXPECT_EQ(response->status, 500);
  EXPECT_TRUE(galleryFiles().isEmpty()) << galleryFiles().join(", ").toStdString();
  EXPECT_TRUE(container().read(galleryProvider).state().isEmpty());
}
