#include <gtest/gtest.h>

#include <QFile>
#include <QImage>

#include "capture/CaptureJob.h"
#include "capture/CaptureTestSupport.h"
#include "protocol/SendSessionState.h"

namespace calvane {
namespace {

using namespace Qt::Literals::StringLiterals;

FavoriteDevice requester() {
  FavoriteDevice f;
  f.id = u"localpairid"_s;
  f.fingerprint = u"requester-fingerprint"_s;
  f.ip = u"10.0.0.9"_s;  // where it was last seen; the job answers the request's own address
  f.port = 41283;
  f.alias = u"Office PC"_s;
  f.editedAlias = u"Boss"_s;
  f.deviceType = DeviceType::windows;
  f.pairId = u"remotepairid"_s;
  return f;
}

CaptureDto request(int captureMode = 0, std::optional<int> monitor = std::nullopt,
                   std::optional<bool> includeCursor = std::nullopt) {
  return CaptureDto{u"remotepairid"_s, u"captureid123"_s, captureMode, monitor, includeCursor};
}

const QString kCaller = u"10.0.0.5"_s;
const QString kShotName = u"Screenshot_2024-05-07_09.04.03.png"_s;

class CaptureJobTest : public ::testing::Test {
 protected:
  void runJob(const CaptureDto& dto = request()) {
    test::run(runCaptureJob(*f.container, dto, kCaller, requester()));
  }
  test::CaptureFixture f;
};

TEST_F(CaptureJobTest, SendsTheScreenshotBackAsTheCaptureSessionAndDeletesTheCopy) {
  f.setSettings(/*saveRemoteCaptures=*/false, /*includeCursor=*/true);
  runJob();

  EXPECT_EQ(f.events, QStringList{u"send"_s});
  ASSERT_EQ(f.sent.size(), 1u);
  const auto& sent = f.sent[0];
  EXPECT_EQ(sent.pairId, u"remotepairid"_s);
  EXPECT_EQ(sent.sessionId, u"captureid123"_s);
  EXPECT_EQ(sent.target, Device::fromFavorite(requester(), kCaller));
  ASSERT_EQ(sent.files.size(), 1);
  const CrossFile& file = sent.files[0];
  EXPECT_EQ(file.name, kShotName);
  EXPECT_EQ(file.fileType, FileType::image);
  EXPECT_EQ(file.path, QDir(f.galleryDir()).filePath(kShotName));
  EXPECT_EQ(file.timestamp, f.now.toUTC());
  EXPECT_FALSE(file.fingerprint || file.alias || file.thumbnail || file.bytes);
  // The file was complete while it was offered: its size is what was sent, and it decodes.
  EXPECT_TRUE(sent.fileExisted);
  EXPECT_GT(file.size, 0);

  EXPECT_TRUE(f.galleryFiles().isEmpty());
  EXPECT_TRUE(f.galleryItems().isEmpty());
  EXPECT_TRUE(f.notified.empty());
}

TEST_F(CaptureJobTest, OfferedFileIsTheGrabbedPictureAsPng) {
  f.setSettings(/*saveRemoteCaptures=*/true, /*includeCursor=*/true);
  runJob();
  ASSERT_EQ(f.sent.size(), 1u);
  const CrossFile& file = f.sent[0].files[0];
  EXPECT_EQ(QFileInfo(*file.path).size(), file.size);
  QImage picture(*file.path, "png");
  ASSERT_FALSE(picture.isNull());
  EXPECT_EQ(picture.size(), QSize(64, 48));
  EXPECT_EQ(picture.pixelColor(10, 10), QColor(10, 200, 30));
}

// What stays on the capturer and what the requester hears, by setting and transfer outcome.
TEST_F(CaptureJobTest, KeepsOrDeletesTheCopyPerSettingAndNotifiesWhenTheTransferFails) {
  struct Case {
    const char* name;
    bool saveRemoteCaptures;
    bool sendSucceeds;
    bool fileKept;
    QStringList events;
  };
  const Case cases[] = {
      {"off, delivered", false, true, false, {u"send"_s}},
      {"off, transfer failed", false, false, false, {u"send"_s, u"notify"_s}},
      {"on, delivered", true, true, true, {u"send"_s}},
      {"on, transfer failed", true, false, true, {u"send"_s, u"notify"_s}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::CaptureFixture fixture;
    fixture.setSettings(c.saveRemoteCaptures, true);
    fixture.sendSucceeds = c.sendSucceeds;
    test::run(runCaptureJob(*fixture.container, request(), kCaller, requester()));

    EXPECT_EQ(fixture.events, c.events);
    EXPECT_EQ(fixture.galleryFiles(), c.fileKept ? QStringList{kShotName} : QStringList{});
    const auto items = fixture.galleryItems();
    ASSERT_EQ(items.size(), c.saveRemoteCaptures ? 1 : 0);
    ASSERT_EQ(fixture.sent.size(), 1u);
    if (c.saveRemoteCaptures) {
      // In the gallery before the transfer started, so a failed transfer leaves it there.
      EXPECT_EQ(fixture.sent[0].galleryItemsBefore, 1);
      EXPECT_EQ(items[0].fileName, kShotName);
      EXPECT_EQ(items[0].timestamp, fixture.now.toUTC());
      EXPECT_FALSE(items[0].fingerprint || items[0].alias);
    }
    if (!c.sendSucceeds) {
      ASSERT_EQ(fixture.notified.size(), 1u);
      EXPECT_EQ(fixture.notified[0].text, u"captureid123"_s);
      EXPECT_EQ(fixture.notified[0].pairId, u"remotepairid"_s);
      EXPECT_EQ(fixture.notified[0].target, Device::fromFavorite(requester(), kCaller));
    }
  }
}

TEST_F(CaptureJobTest, FailedCaptureNotifiesTheRequesterAndSendsNothing) {
  f.setSettings(/*saveRemoteCaptures=*/true, /*includeCursor=*/true);
  f.backend->succeed = false;
  runJob();

  EXPECT_EQ(f.events, QStringList{u"notify"_s});
  ASSERT_EQ(f.notified.size(), 1u);
  EXPECT_EQ(f.notified[0].text, u"captureid123"_s);
  EXPECT_EQ(f.notified[0].reason, u"grab refused"_s) << "the requester hears why";
  EXPECT_EQ(f.notified[0].pairId, u"remotepairid"_s);
  EXPECT_EQ(f.notified[0].target, Device::fromFavorite(requester(), kCaller));
  EXPECT_TRUE(f.galleryFiles().isEmpty());
  EXPECT_TRUE(f.galleryItems().isEmpty());
}

TEST_F(CaptureJobTest, NoFreeFileNameNotifiesWithoutCapturing) {
  // The gallery folder cannot be created: a plain file holds its place.
  QFile blocker(f.galleryDir());
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  runJob();
  EXPECT_TRUE(f.backend->calls.empty());
  EXPECT_EQ(f.events, QStringList{u"notify"_s});
}

TEST_F(CaptureJobTest, TakesAFreeNameBesideAnEarlierScreenshot) {
  QDir().mkpath(f.galleryDir());
  QFile earlier(QDir(f.galleryDir()).filePath(kShotName));
  ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
  earlier.close();
  runJob();
  ASSERT_EQ(f.sent.size(), 1u);
  EXPECT_EQ(f.sent[0].files[0].name, u"Screenshot_2024-05-07_09.04.03-2.png"_s);
  EXPECT_EQ(f.galleryFiles(), QStringList{kShotName});
}

TEST_F(CaptureJobTest, TwoCapturesInOneSecondNeverShareAFile) {
  // Three quick clicks on the requester's card: jobs that start while the first one still encodes.
  f.setSettings(/*saveRemoteCaptures=*/false, /*includeCursor=*/true);
  CaptureDto second = request();
  second.captureId = u"captureid456"_s;
  auto firstJob = runCaptureJob(*f.container, request(), kCaller, requester());
  auto secondJob = runCaptureJob(*f.container, second, kCaller, requester());
  test::run(std::move(firstJob));
  test::run(std::move(secondJob));

  ASSERT_EQ(f.sent.size(), 2u);
  QStringList names{f.sent[0].files[0].name, f.sent[1].files[0].name};
  names.sort();
  EXPECT_EQ(names, (QStringList{u"Screenshot_2024-05-07_09.04.03-2.png"_s, kShotName}));
  EXPECT_TRUE(f.sent[0].fileExisted && f.sent[1].fileExisted);
  EXPECT_TRUE(f.notified.empty());
  EXPECT_TRUE(f.galleryFiles().isEmpty()) << "each job deleted only its own copy";
}

// Which part of the screen is grabbed, and with or without the cursor.
TEST_F(CaptureJobTest, RequestChoosesModeMonitorAndCursor) {
  struct Case {
    const char* name;
    CaptureDto dto;
    bool cursorSetting;
    int monitorCount;
    int modeOrMonitor;
    bool includeCursor;
  };
  const Case cases[] = {
      {"screen, no monitor given", request(0, std::nullopt), true, 2, 0, true},
      {"screen, second monitor", request(0, 1), true, 2, 1, true},
      {"screen, last of three", request(0, 2), true, 3, 2, true},
      {"monitor beyond the last", request(0, 2), true, 2, 0, true},
      {"negative monitor", request(0, -1), true, 2, 0, true},
      {"no display at all", request(0, 1), true, 0, 0, true},
      {"window mode ignores the monitor", request(1, 1), true, 2, kActiveWindowCapture, true},
      {"unknown mode is a screen", request(7, 1), true, 2, 1, true},
      {"cursor follows the setting: on", request(0, 0, std::nullopt), true, 1, 0, true},
      {"cursor follows the setting: off", request(0, 0, std::nullopt), false, 1, 0, false},
      {"request says no cursor", request(0, 0, false), true, 1, 0, false},
      {"request asks for the cursor", request(0, 0, true), false, 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    test::CaptureFixture fixture;
    fixture.setSettings(false, c.cursorSetting);
    fixture.backend->monitors = c.monitorCount;
    test::run(runCaptureJob(*fixture.container, c.dto, kCaller, requester()));
    ASSERT_EQ(fixture.backend->calls.size(), 1u);
    EXPECT_EQ(fixture.backend->calls[0].modeOrMonitor, c.modeOrMonitor);
    EXPECT_EQ(fixture.backend->calls[0].includeCursor, c.includeCursor);
  }
}

TEST_F(CaptureJobTest, AsTheCaptureResponderItRunsTheJobForTheRequest) {
  f.setSettings(/*saveRemoteCaptures=*/false, /*includeCursor=*/true);
  std::shared_ptr<CaptureResponder> responder = std::make_shared<CaptureJob>(*f.container);
  test::run(responder->respond(request(), requester(), kCaller));
  ASSERT_EQ(f.sent.size(), 1u);
  EXPECT_EQ(f.sent[0].sessionId, u"captureid123"_s);
  EXPECT_EQ(f.sent[0].target, Device::fromFavorite(requester(), kCaller));
}

TEST_F(CaptureJobTest, UnpairedFavouriteGetsNothing) {
  FavoriteDevice unpaired = requester();
  unpaired.pairId.reset();
  test::run(runCaptureJob(*f.container, request(), kCaller, unpaired));
  EXPECT_TRUE(f.backend->calls.empty());
  EXPECT_TRUE(f.events.isEmpty());
}

TEST(TransferOutcome, ReachedRequesterUnlessTheSessionEndedInFailure) {
  struct Case {
    SessionStatus status;
    bool reached;
  };
  const Case cases[] = {
      {SessionStatus::finished, true},
      {SessionStatus::canceledByReceiver, true},
      {SessionStatus::declined, false},
      {SessionStatus::recipientBusy, false},
      {SessionStatus::finishedWithErrors, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(toString(c.status).toStdString());
    EXPECT_EQ(transferReachedRequester(c.status), c.reached);
  }
}

}  // namespace
}  // namespace calvane
