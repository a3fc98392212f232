/*
 * Runs file transfers against the test server and checks what the peer received, what the session
 * map kept and what was logged. A transfer has two steps: a pre-upload request offers the files,
 * and its answer gives a remote session id and a token for each accepted file; each of these is
 * then uploaded with both values in its query. A transfer that succeeds or finds nothing accepted
 * leaves the session map, while declined, busy, failed and cancelled ones stay there to be read.
 * The last tests cover session bookkeeping, the progress throttle and the progress store without
 * sending anything.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>

#include "protocol/ProgressNotifier.h"
#include "protocol/SendServiceFixture.h"
#include "model/WireRecords.h"
#include "support/TestSupport.h"

namespace calvane {
namespace {

using test::CannedAnswer;
using test::ReceivedRequest;

// The content is held in memory and no path is set; tests that read from disk fill in a CrossFile
// themselves.
CrossFile bytesFile(const QString& name, const QByteArray& content, FileType type = FileType::image) {
  CrossFile f;
  f.name = name;
  f.fileType = type;
  f.size = content.size();
  f.bytes = content;
  return f;
}

class SendServiceUploadTest : public ::testing::Test, public test::SendServiceFixture {
 protected:
  // Accepts the files for which `accept` says so, gives session "remote-1", and answers uploads with
  // `uploadAnswer`.
  void serve(std::function<bool(const FileDto&)> accept, std::function<CannedAnswer(const ReceivedRequest&)> upload = {}) {
    // Both callbacks are captured by value because the handler runs long after serve() has
    // returned.
    server.handler = [this, accept, upload](const ReceivedRequest& r) {
      if (r.path() == "/tolmek/ostel/pre-upload") {
        const auto offer = decodeJsonBody<PrepareUploadRequestDto>(r.body);
        offers << offer;
        PrepareUploadResponseDto answer{QStringLiteral("remote-1"), {}};
        for (const auto& file : offer.files)
          if (accept(file)) answer.files.insert(file.id, QStringLiteral("token-") + file.fileName);
        return CannedAnswer{.body = encodeJsonBody(answer.toJson())};
      }
      // Any path other than pre-upload ends up here, so a cancel request also reaches the callback
      // when one is set.
      if (upload) return upload(r);
      return CannedAnswer{};
    };
  }
  QByteArray uploadedBody(const QString& fileName) const {
    for (const auto& r : server.requests) {
      // The token is compared after the query has been parsed, so escaping in the address does not
      // matter. A target without a query gives an empty token and no match.
      if (r.path() == "/tolmek/ostel/upload" && QUrlQuery(QString::fromLatin1(r.target.split('?').value(1)))
                                                        .queryItemValue(QStringLiteral("token")) == "token-" + fileName)
        return r.body;
    }
    // A marker instead of an empty array keeps "never uploaded" apart from "uploaded with no
    // content".
    return "<none>";
  }
  QList<PrepareUploadRequestDto> offers;
};

TEST_F(SendServiceUploadTest, UploadsTheAcceptedFilesAndSkipsTheOthers) {
  serve([](const FileDto& f) { return f.fileName != QStringLiteral("b.png"); });
  const QList<CrossFile> files{bytesFile("a.png", "AAAA"), bytesFile("b.png", "BBBB"), bytesFile("c.txt", "CCCC")};
  // A finished session is removed from the map, so its state must be caught on the way: the
  // listener keeps the latest version seen while sending.
  std::optional<SendSessionState> sending;
  service->listen([&](const auto&, const SendSessionMap& next) {
    if (next.contains("s1") && next["s1"].status == SessionStatus::sending) sending = next["s1"];
  });
  EXPECT_EQ(test::run(service->sendFiles(files, QStringLiteral("their-pair"), QStringLiteral("s1"), peer())),
            SessionStatus::finished);

  ASSERT_EQ(offers.size(), 1);
  EXPECT_EQ(offers[0].pairId, QStringLiteral("their-pair"));
  EXPECT_EQ(offers[0].files.size(), 3);
  for (const auto& f : offers[0].files) EXPECT_FALSE(f.preview) << "several files: no preview";
  EXPECT_EQ(uploadedBody("a.png"), "AAAA");
  EXPECT_EQ(uploadedBody("c.txt"), "CCCC");
  EXPECT_EQ(uploadedBody("b.png"), "<none>");
  ASSERT_TRUE(sending);
  EXPECT_EQ(sending->remoteSessionId, QStringLiteral("remote-1"));
  // Session files keep the order in which they were given, so index 1 is b.png, the refused one.
  EXPECT_EQ(sending->files[1].status, FileStatus::skipped);

  const auto uploads = requestsTo("/tolmek/ostel/upload");
  ASSERT_EQ(uploads.size(), 2);
  const QString query = QString::fromLatin1(uploads[0].target.split('?').value(1));
  EXPECT_TRUE(query.startsWith(QStringLiteral("sessionId=remote-1&fileId=")));
  EXPECT_TRUE(query.contains(QStringLiteral("&token=token-"))) << query.toStdString();
  // Both accepted files hold four bytes, so this check does not depend on which upload came first.
  EXPECT_EQ(uploads[0].header("content-length"), "4");
  EXPECT_FALSE(uploads[0].header("content-type").isEmpty());

  // A successful transfer leaves no trace in the session map or the progress store.
  EXPECT_FALSE(service->state().contains("s1"));
  EXPECT_FALSE(container.read(progressProvider).progressMap().contains("s1"));
  EXPECT_EQ(logLines().first(), QStringLiteral("[TCP] Sending /PRE-UPLOAD to Peer B, 127.0.0.1"));
  EXPECT_EQ(logLines().last(), QStringLiteral("[TCP] Uploading finished successfully"));
}

TEST_F(SendServiceUploadTest, StreamsAFileFromDiskByteForByte) {
  QTemporaryDir dir;
  const QString path = dir.filePath("shot.png");
  QByteArray content;
  // 3145745 bytes in a pattern that repeats after 251. That period does not fit blocks of a power
  // of two, so a lost, repeated or swapped block would change the content, and the odd 17 bytes
  // leave an incomplete last block.
  for (int i = 0; i < 3 * 1024 * 1024 + 17; ++i) content.append(static_cast<char>(i * 31 % 251));
  {
    // The inner scope closes the file, and so flushes it, before the transfer reads it.
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
  }
  CrossFile f;
  f.name = "shot.png";
  f.fileType = FileType::image;
  f.size = content.size();
  f.path = path;
  serve([](const FileDto&) { return true; });
  test::run(service->sendFiles({f}, "p", "s2", peer()));
  EXPECT_TRUE(uploadedBody("shot.png") == content);
  EXPECT_FALSE(service->state().contains("s2"));
}

TEST_F(SendServiceUploadTest, PreUploadOutcomesEndTheSession) {
  struct Case {
    const char* name;
    CannedAnswer answer;
    // Without a status the session must be gone from the map, and the call itself must return
    // finished.
    std::optional<SessionStatus> status;  // none: removed
    bool hasError;
  };
  // The two answers with empty files differ in one point: with a session id it means that nothing
  // was wanted, without one it cannot be decoded and ends in an error. Declined and busy are
  // ordinary endings and carry no error message, even when the peer sent a text, as with the 409.
  const Case cases[] = {
      {"nothing accepted (204)", {.status = 204, .body = ""}, std::nullopt, false},
      {"nothing accepted (empty files)", {.body = R"({"sessionId":"r","files":{}})"}, std::nullopt, false},
      {"declined", {.status = 403}, SessionStatus::declined, false},
      {"busy", {.status = 409, .body = R"({"message":"Blocked by another session"})"}, SessionStatus::recipientBusy,
       false},
      {"other error", {.status = 500, .body = R"({"message":"Boom"})"}, SessionStatus::finishedWithErrors, true},
      {"undecodable answer", {.body = R"({"files":{}})"}, SessionStatus::finishedWithErrors, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server.requests.clear();
    server.handler = [&](const ReceivedRequest&) { return c.answer; };
    // The case name doubles as session id, so each round looks at its own entry although earlier
    // sessions are still in the map.
    const SessionStatus ended =
        test::run(service->sendFiles({bytesFile("a.png", "A")}, "p", QString::fromLatin1(c.name), peer()));
    EXPECT_EQ(ended, c.status.value_or(SessionStatus::finished));
    EXPECT_TRUE(requestsTo("/tolmek/ostel/upload").isEmpty());
    const auto session = service->state().constFind(QString::fromLatin1(c.name));
    // Has to be an assertion that stops the test, because the iterator is dereferenced below.
    ASSERT_EQ(session != service->state().constEnd(), c.status.has_value());
    if (c.status) {
      EXPECT_EQ(session->status, *c.status);
      EXPECT_EQ(session->errorMessage.has_value(), c.hasError);
    }
  }
  // Still readable after the loop, as a failed session stays until it is removed.
  EXPECT_EQ(service->state().value("other error").errorMessage, QStringLiteral("[500] Boom"));
}

TEST_F(SendServiceUploadTest, AFailedUploadMarksItsFileAndTheSession) {
  serve([](const FileDto&) { return true; },
        [](const ReceivedRequest& r) {
          // serve() derives the token from the file name, so this hits the file named "bad" and
          // lets "good" through.
          if (r.target.contains("token-bad")) return CannedAnswer{.status = 500, .body = R"({"message":"Disk full"})"};
          return CannedAnswer{};
        });
  EXPECT_EQ(test::run(service->sendFiles({bytesFile("good", "G"), bytesFile("bad", "B")}, "p", "s3", peer())),
            SessionStatus::finishedWithErrors);
  ASSERT_TRUE(service->state().contains("s3"));
  const SendSessionState session = service->state().value("s3");
  EXPECT_EQ(session.status, SessionStatus::finishedWithErrors);
  EXPECT_TRUE(session.endTime);
  // One failed upload does not undo the other: the good file stays finished while the session as a
  // whole ends with errors.
  EXPECT_EQ(session.files[0].status, FileStatus::finished);
  EXPECT_EQ(session.files[1].status, FileStatus::failed);
  EXPECT_EQ(session.files[1].errorMessage, QStringLiteral("[500] Disk full"));
  EXPECT_TRUE(logLines().contains(QStringLiteral("[TCP] Error while uploading bad: [500] Disk full")));
  EXPECT_EQ(logLines().last(), QStringLiteral("[TCP] Uploading finished with errors"));
}

TEST_F(SendServiceUploadTest, ATransferThatFailsHereEndsTheReceiversSessionAtOnce) {
  // The capture's file was gone before its upload began: nothing reached the receiver, whose session
  // would otherwise wait for it and refuse everyone else meanwhile.
  serve([](const FileDto&) { return true; });
  QTemporaryDir dir;
  CrossFile gone;
  gone.name = QStringLiteral("Shot.png");
  gone.fileType = FileType::image;
  gone.size = 10;
  // The directory exists but the file is never created, so opening it fails on the sending side.
  gone.path = dir.filePath(QStringLiteral("Shot.png"));
  // Comes first as a counterexample. It also means that the single cancel counted below belongs to
  // the second transfer.
  EXPECT_EQ(test::run(service->sendFiles({bytesFile("fine.png", "F")}, "p", "ok", peer())), SessionStatus::finished);
  EXPECT_TRUE(requestsTo("/tolmek/ostel/cancel").isEmpty()) << "a transfer that went through cancels nothing";

  EXPECT_EQ(test::run(service->sendFiles({gone}, "p", "s5", peer())), SessionStatus::finishedWithErrors);
  const auto cancels = requestsTo("/tolmek/ostel/cancel");
  ASSERT_EQ(cancels.size(), 1);
  EXPECT_EQ(cancels[0].method, "POST");
  // The cancel names the session id the receiver gave out, not the local "s5", which the receiver
  // does not know.
  EXPECT_TRUE(cancels[0].target.endsWith("?sessionId=remote-1")) << cancels[0].target.toStdString();
  EXPECT_EQ(service->state().value("s5").files[0].status, FileStatus::failed);
}

TEST_F(SendServiceUploadTest, ReceiverCancellingStopsTheUploadsWithoutFailures) {
  // Silent answers keep both uploads under way, so the cancel arrives in the middle of the
  // transfer.
  serve([](const FileDto&) { return true; }, [](const ReceivedRequest&) { return CannedAnswer{.silent = true}; });
  // The coroutine starts running at the call, before anyone awaits it, which lets the test step in
  // while it is in progress.
  auto task = service->sendFiles({bytesFile("a", "A"), bytesFile("b", "B")}, "p", "s4", peer());
  // Spins the event loop for up to five seconds. Two recorded uploads with neither answered also
  // show that the files are sent side by side.
  ASSERT_TRUE(QTest::qWaitFor([&] { return requestsTo("/tolmek/ostel/upload").size() == 2; }, 5000));
  EXPECT_TRUE(service->isSessionActive("s4"));
  service->cancelByReceiver("s4");
  // A task can only be moved, and awaiting it here lets the stopped uploads finish before the
  // state is examined.
  EXPECT_EQ(test::run(std::move(task)), SessionStatus::canceledByReceiver);
  const SendSessionState session = service->state().value("s4");
  EXPECT_EQ(session.status, SessionStatus::canceledByReceiver);
  EXPECT_TRUE(session.endTime);
  // Uploads broken off by the cancel must not be mistaken for failures.
  for (const auto& f : session.files) EXPECT_NE(f.status, FileStatus::failed);
  EXPECT_EQ(logLines().last(), QStringLiteral("[TCP] Uploading was canceled"));
}

TEST_F(SendServiceUploadTest, ALoneTextGivenAsBytesTravelsWithItsPreview) {
  // Refusing the file is enough, since the preview already travels in the offer.
  serve([](const FileDto&) { return false; });
  test::run(service->sendFiles({bytesFile("note.txt", "hello", FileType::text)}, "p", "s5", peer()));
  ASSERT_EQ(offers.size(), 1);
  EXPECT_EQ(offers[0].files.first().preview, QStringLiteral("hello"));
  EXPECT_EQ(offers[0].files.first().fileType, FileType::text);

  // The byte 0xff cannot occur in UTF-8, so the content cannot be turned into text, but the file
  // is still offered.
  test::run(service->sendFiles({bytesFile("bad.txt", QByteArray("\xff\xfe", 2), FileType::text)}, "p", "s6", peer()));
  EXPECT_FALSE(offers[1].files.first().preview) << "not UTF-8: no preview";
}

TEST_F(SendServiceUploadTest, SessionBookkeeping) {
  SendSessionState s;
  s.sessionId = "x";
  s.status = SessionStatus::sending;
  SendSessionMap map{{"x", s}};
  // Places a handmade session straight into the state. Its status stays at sending throughout, so
  // the changes in activity below come from the cancel token alone.
  service->setState(map);
  EXPECT_FALSE(service->isSessionActive("x")) << "no cancel token";
  s.cancelToken = makeCancelHandle();
  service->setState(SendSessionMap{{"x", s}});
  EXPECT_TRUE(service->isSessionActive("x"));
  // Cancels through the local copy; the stored session sees it because both copies refer to the
  // same token.
  s.cancelToken->cancel();
  EXPECT_FALSE(service->isSessionActive("x"));

  // A step that gives no session leaves the map as it is; a removed session is never brought back.
  const auto same = SendService::updateSessionInMap(map, "gone", [](const SendSessionState* x) {
    return x ? std::optional(x->withStatus(SessionStatus::finished)) : std::nullopt;
  });
  EXPECT_EQ(same, map);

  auto& progress = container.read(progressProvider);
  progress.setProgress("f", "x", 0.5);
  // Removing a session must also clear its progress, or the entry for "f" would outlive it.
  service->removeSession("x");
  EXPECT_FALSE(service->state().contains("x"));
  EXPECT_FALSE(progress.progressMap().contains("x"));
  // Repeating a removal or cancelling an unknown session must do nothing, since either can arrive
  // after the session has ended.
  service->removeSession("x");
  service->cancelByReceiver("unknown");
  EXPECT_TRUE(service->state().isEmpty());
}

TEST(UploadProgressThrottleTest, ForwardsAtMostOneReportPer250Ms) {
  // The throttle reads the time through this variable, so the test moves the clock without
  // waiting. Started at 1000, it refuses at 1249 and reports at 1250, so a refusal does not
  // restart the interval. It refuses again at 1499, 249 after the last report, and reports at
  // 1750.
  qint64 now = 1000;
  UploadProgressThrottle throttle([&] { return now; });
  throttle.start();
  now += 249;
  EXPECT_FALSE(throttle.shouldReport());
  now += 1;
  EXPECT_TRUE(throttle.shouldReport());
  now += 249;
  EXPECT_FALSE(throttle.shouldReport());
  now += 251;
  EXPECT_TRUE(throttle.shouldReport());
}

TEST(ProgressNotifierTest, ChangesInPlaceAndTellsListeners) {
  ProgressNotifier progress;
  int told = 0;
  progress.listen([&] { ++told; });
  // Writing takes the file id first and the session id second; reading below takes them the other
  // way round.
  progress.setProgress("f1", "s", 0.25);
  progress.setProgress("f2", "s", 7.0);
  EXPECT_EQ(progress.progress("s", "f1"), 0.25);
  // Values above one are limited: 7.0 is stored or read as 1.0. An unknown file gives no value
  // rather than zero.
  EXPECT_EQ(progress.progress("s", "f2"), 1.0);
  EXPECT_EQ(progress.progress("s", "f3"), std::nullopt);
  progress.removeSessionProgress("s");
  EXPECT_TRUE(progress.progressMap().isEmpty());
  progress.notifyProgress();
  // Two changes, one removal and one explicit notification make four calls.
  EXPECT_EQ(told, 4);
}

}  // namespace
}  // namespace calvane
