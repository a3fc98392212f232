/*
 * Checks the PNG encoding of screenshots, the rule that a failed capture leaves no file, and the
 * path from a local capture into the gallery. The encoding tests draw a screen-like picture and
 * read the compression class back from the written bytes. The capture tests steer a fake backend
 * through its switches, so no real screen is needed. The gallery test makes one good capture and
 * then several failing ones on the same fixture, so its later checks depend on the state the first
 * one left.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <algorithm>

#include "capture/CaptureTestSupport.h"
#include "capture/ScreenCapture.h"
#include "imaging/ScreenshotPng.h"

namespace calvane {
namespace {

using namespace Qt::Literals::StringLiterals;

// Something like a screen: a dark desktop, a window, lines of text.
QImage screenLike() {
  // Large flat areas keep the PNG small, which the size limits in the tests rely on: 1280 x 720 x
  // 4 bytes is 3,686,400, so a tenth is 368,640.
  QImage image(1280, 720, QImage::Format_RGB32);
  image.fill(QColor(32, 33, 36));
  QPainter painter(&image);
  painter.fillRect(200, 120, 800, 480, QColor(250, 250, 250));
  painter.setPen(Qt::black);
  // Baselines run from 150 to 150 + 19 * 22 = 568, inside the light window that ends at 600.
  for (int line = 0; line < 20; ++line)
    painter.drawText(220, 150 + line * 22, u"Line %1 of a document shown on the screen"_s.arg(line));
  return image;
}

// FLEVEL of the zlib stream in the first IDAT chunk: 0 for levels 0 and 1, 1 for 2..5, 2 for 6, 3 for 7..9.
int zlibLevelClass(const QByteArray& png) {
  // The zlib header follows the four letters of the chunk type: its first byte is at idat + 4, its
  // flags at idat + 5. FLEVEL is the top two bits of the flags, so 0x9C gives 2.
  const qsizetype idat = png.indexOf("IDAT");
  // -1 matches no class, so a missing or cut-off chunk fails the comparison in the caller.
  if (idat < 0 || idat + 6 > png.size()) return -1;
  return static_cast<unsigned char>(png[idat + 5]) >> 6;
}

TEST(ScreenshotPng, WritesCompressedPngAtZlibLevelOne) {
  const QImage image = screenLike();
  QTemporaryDir dir;
  const QString path = dir.filePath(u"shot.png"_s);
  ASSERT_TRUE(writeScreenshotPng(image, path));
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray png = file.readAll();
  // Level 0 would store the pixels as they are (about 2.7 MB here): that is the trap to stay out of.
  EXPECT_LT(png.size(), image.sizeInBytes() / 10);
  // Class 0 covers levels 0 and 1, and the size limit above rules out 0, so only the two checks
  // together pin level 1.
  EXPECT_EQ(zlibLevelClass(png), 0);  // and not the slower default
  EXPECT_EQ(QImage(path, "png"), image);
}

// Qt's PNG writer takes the compression on a 0..100 scale; the translation has to land on the level meant.
TEST(ScreenshotPng, CompressionValueSelectsTheZlibLevel) {
  const QImage image = screenLike();
  struct Case {
    int level;
    int levelClass;
  };
  // One level from each class. A shift within a class, such as 3 to 4, would go unnoticed.
  for (const Case c : {Case{1, 0}, Case{3, 1}, Case{6, 2}, Case{9, 3}}) {
    SCOPED_TRACE(c.level);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setCompression(pngCompressionForZlibLevel(c.level));
    ASSERT_TRUE(writer.write(image));
    EXPECT_EQ(zlibLevelClass(buffer.data()), c.levelClass);
    EXPECT_LT(buffer.size(), image.sizeInBytes() / 10);
  }
}

TEST(ScreenCapture, FailedGrabOrWriteLeavesNoFile) {
  QTemporaryDir dir;
  auto backend = std::make_shared<test::FakeCaptureBackend>();
  backend->succeed = false;
  const QString path = dir.filePath(u"shot.png"_s);
  EXPECT_FALSE(test::run(captureScreen(backend, path, true, 0)));
  EXPECT_FALSE(QFile::exists(path));

  backend->succeed = true;
  // The folder is never created, so here the grab succeeds and the write is what fails.
  const QString unwritable = dir.filePath(u"missing-folder/shot.png"_s);
  EXPECT_FALSE(test::run(captureScreen(backend, unwritable, true, 0)));
  // Covers both failures at once, and hidden files too, so an unfinished temporary file would also
  // fail the test.
  EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());

  EXPECT_TRUE(test::run(captureScreen(backend, path, false, kActiveWindowCapture)));
  EXPECT_TRUE(QFile::exists(path));
  EXPECT_EQ(backend->calls.back().modeOrMonitor, kActiveWindowCapture);
  EXPECT_FALSE(backend->calls.back().includeCursor);
}

TEST(ScreenCapture, PlatformWithoutGrabFails) {
  QTemporaryDir dir;
  const QString path = dir.filePath(u"shot.png"_s);
  // Must exist before the capture to collect what it logs.
  test::LogCapture log;
  EXPECT_FALSE(test::run(captureScreen(std::make_shared<UnavailableCaptureBackend>(), path, true, 0)));
  EXPECT_FALSE(QFile::exists(path));
  EXPECT_TRUE(std::any_of(log.records.begin(), log.records.end(), [](const LogRecord& r) {
    return r.error == u"Screen capture is not available on this platform"_s;
  }));
  EXPECT_TRUE(test::run(ensureCaptureAccess()));
}

TEST(LocalCapture, PutsThePictureFirstInTheGallery) {
  test::CaptureFixture f;
  // This item is stamped with the real current time, later than the fixture's fixed clock. The new
  // capture must therefore come first by insertion, not by timestamp. Only the item is added, no
  // file.
  test::run(f.container->read(galleryProvider)
                .dispatch(UpsertGalleryItemAction{
                    GalleryItem::create(u"older.png"_s, QDateTime::currentDateTimeUtc())}));

  const auto item = test::run(captureThisDeviceToGallery(*f.container, 1, true)).item;
  ASSERT_TRUE(item);
  EXPECT_EQ(item->fileName, u"Screenshot_2024-05-07_09.04.03.png"_s);
  // The file name uses local time while the item stores the same moment in UTC.
  EXPECT_EQ(item->timestamp, f.now.toUTC());
  EXPECT_FALSE(item->fingerprint || item->alias);
  const auto items = f.galleryItems();
  ASSERT_EQ(items.size(), 2);
  EXPECT_EQ(items[0], *item);
  EXPECT_TRUE(QFile::exists(QDir(f.galleryDir()).filePath(item->fileName)));
  EXPECT_EQ(f.backend->calls.back().modeOrMonitor, 1);
  // Nothing goes to any peer.
  EXPECT_TRUE(f.events.isEmpty());

  // A failed grab leaves neither file nor item, and tells window mode without a window from a fault.
  struct Case {
    const char* name;
    bool succeed;
    bool otherWindow;
    int modeOrMonitor;
    GrabFailure failed;
  };
  // The fake checks `succeed` first, so the last case needs it true to reach the noWindow answer.
  const Case cases[] = {{"grab fails", false, true, 0, GrabFailure::fault},
                        {"window mode, a window but its grab fails", false, true, kActiveWindowCapture, GrabFailure::fault},
                        {"window mode, no window but ours", true, false, kActiveWindowCapture, GrabFailure::noWindow}};
  for (const auto& c : cases) {
    f.backend->succeed = c.succeed;
    f.backend->otherWindow = c.otherWindow;
    const LocalCapture failed = test::run(captureThisDeviceToGallery(*f.container, c.modeOrMonitor, false));
    EXPECT_FALSE(failed.item) << c.name;
    EXPECT_EQ(failed.failed, c.failed) << c.name;
    EXPECT_EQ(f.galleryItems().size(), 2) << c.name;
    // Two items but one file, because older.png was never written to disk.
    EXPECT_EQ(f.galleryFiles(), QStringList{item->fileName}) << c.name;
  }
}

}  // namespace
}  // namespace calvane
