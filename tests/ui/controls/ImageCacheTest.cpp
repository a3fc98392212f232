#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <memory>

#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "common/Log.h"
#include "imaging/PictureDecode.h"
#include "imaging/PngBands.h"
#include "support/TestSupport.h"
#include "ui/controls/ImageCache.h"

namespace calvane {
namespace {

QString writePicture(const QTemporaryDir& dir, const QString& name, QSize size) {
  QImage image(size, QImage::Format_ARGB32);
  image.fill(Qt::red);
  const QString path = dir.filePath(name);
  image.save(path, "PNG");
  return path;
}

TEST(ImageCacheTest, KeepsDecodedPicturesWithinItsByteBudgetAndEvictsByFile) {
  QTemporaryDir dir;
  const QString a = writePicture(dir, QStringLiteral("a.png"), QSize(100, 100));  // 40,000 bytes decoded
  const QString b = writePicture(dir, QStringLiteral("b.png"), QSize(100, 100));
  ImageCache cache;
  EXPECT_EQ(cache.maximumBytes(), 314'572'800);
  cache.setMaximumBytes(60'000);

  EXPECT_TRUE(cache.preload(a));
  EXPECT_TRUE(cache.contains(a));
  EXPECT_EQ(cache.currentBytes(), 40'000);
  // A second picture does not fit next to the first: the older one goes.
  EXPECT_TRUE(cache.preload(b));
  EXPECT_FALSE(cache.contains(a));
  EXPECT_TRUE(cache.contains(b));
  EXPECT_LE(cache.currentBytes(), 60'000);

  // Sizes are kept apart, and evicting a file drops all of them.
  EXPECT_EQ(cache.image(b, QSize(50, 50)).size(), QSize(50, 50));
  EXPECT_TRUE(cache.contains(b, 50, 50));
  cache.evict(b);
  EXPECT_FALSE(cache.contains(b));
  EXPECT_FALSE(cache.contains(b, 50, 50));

  cache.preload(a);
  cache.clear();
  EXPECT_EQ(cache.currentBytes(), 0);
  EXPECT_FALSE(cache.preload(dir.filePath(QStringLiteral("missing.png"))));
}

TEST(ImageCacheTest, APictureRewrittenInPlaceIsDecodedAgainWithoutAnEviction) {
  // An edit writes the file, then tells the gallery, whose cells ask at once: before anyone evicts.
  QTemporaryDir dir;
  const QString path = writePicture(dir, QStringLiteral("shot.png"), QSize(160, 90));
  ImageCache cache;
  EXPECT_EQ(cache.image(path, QSize(80, 0)).size(), QSize(80, 45));
  QImage square(90, 90, QImage::Format_ARGB32);
  square.fill(Qt::blue);
  ASSERT_TRUE(square.save(path, "PNG"));
  EXPECT_EQ(cache.image(path, QSize(80, 0)).size(), QSize(80, 80));
}

TEST(ImageCacheTest, RequestsThatMeetDuringADecodeShareIt) {
  // The viewer preloads the picture it opens on while its page asks for the same one: one decode,
  // handed to both (the same image data, not two copies of the work).
  QTemporaryDir dir;
  const QString path = writePicture(dir, QStringLiteral("big.png"), QSize(1920, 1080));
  ImageCache cache;
  std::vector<QImage> results(4);
  std::vector<std::thread> threads;
  for (auto& result : results) threads.emplace_back([&cache, &path, &result] { result = cache.image(path, QSize()); });
  for (auto& thread : threads) thread.join();
  for (const auto& result : results) {
    ASSERT_EQ(result.size(), QSize(1920, 1080));
    EXPECT_EQ(result.cacheKey(), results.front().cacheKey());
  }
}

// A received picture: its new gallery cell asks for a thumbnail while the viewer asks for the whole
// picture, in either order. A PNG is read whole for both, once.
TEST(ImageCacheTest, SizesOfOnePictureAskedAtOnceShareOneDecode) {
  QTemporaryDir dir;
  QImage picture(3840, 2160, QImage::Format_RGB32);
  picture.fill(Qt::darkCyan);
  QPainter(&picture).fillRect(0, 0, 1920, 2160, Qt::yellow);
  const QString path = dir.filePath(QStringLiteral("received.png"));
  ASSERT_TRUE(picture.save(path, "PNG"));
  const QSize thumbnailSize(500, 0), screenSize(1280, 900), wholeSize;
  const LogLevel level = logging::rootLevel();
  logging::setRootLevel(LogLevel::All);
  struct Case {
    const char* name;
    QSize first, second;
  };
  // A received picture: its gallery cell, and the viewer's page (at the screen's size, or whole once
  // zoomed in).
  for (const Case& c : {Case{"thumbnail, then the whole picture", thumbnailSize, wholeSize},
                        Case{"the whole picture, then a thumbnail", wholeSize, thumbnailSize},
                        Case{"thumbnail, then the screen's size", thumbnailSize, screenSize}}) {
    SCOPED_TRACE(c.name);
    const QImage expectedFirst = decodePicture(path, c.first).image;
    const QImage expectedSecond = decodePicture(path, c.second).image;
    // The second request must come while the first one decodes; on a busy machine the first may be
    // done before it is seen decoding, and then the round is run again.
    bool met = false;
    for (int round = 0; round < 10 && !met; ++round) {
      ImageCache cache;
      test::LogCapture log;
      QImage first, second;
      std::atomic<bool> firstDone{false}, secondAsked{false}, secondInTime{false};
      std::thread firstThread([&] {
        first = cache.image(path, c.first);
        secondInTime = secondAsked.load();
        firstDone = true;
      });
      while (!cache.isDecoding(path) && !firstDone) std::this_thread::yield();
      std::thread secondThread([&] {
        secondAsked = true;
        second = cache.image(path, c.second);
      });
      firstThread.join();
      secondThread.join();
      met = secondInTime;
      EXPECT_EQ(first, expectedFirst);
      EXPECT_EQ(second, expectedSecond);
      EXPECT_TRUE(cache.contains(path, c.first.width(), c.first.height()));
      EXPECT_TRUE(cache.contains(path, c.second.width(), c.second.height()));
      // The whole picture stays only when it was asked for.
      EXPECT_EQ(cache.contains(path), !c.first.isValid() || !c.second.isValid());
      const auto decodes = std::count_if(log.records.cbegin(), log.records.cend(),
                                         [](const LogRecord& r) { return r.message.startsWith(u"Picture decoded: "); });
      if (met) {
        EXPECT_EQ(decodes, 1);
      }
    }
    EXPECT_TRUE(met) << "no round had the second request while the whole picture was being decoded";
  }
  // Thumbnails alone keep no whole pictures: a gallery's cells would fill the budget with them.
  ImageCache cache;
  EXPECT_EQ(cache.image(path, thumbnailSize), decodePicture(path, thumbnailSize).image);
  EXPECT_FALSE(cache.contains(path));
  logging::setRootLevel(level);
}

QString idOf(const QString& path) { return ImageCache::sourceFor(path).mid(QStringLiteral("image://pictures/").size()); }

// Requests on a pool whose threads are held until every response has its spy: a decode cannot
// finish before anyone listens.
struct HeldPool {
  explicit HeldPool(int threads) {
    pool.setMaxThreadCount(threads);
    for (int n = 0; n < threads; ++n) pool.start([this] { running.release(); release.acquire(); });
    EXPECT_TRUE(running.tryAcquire(threads, 10'000));
  }
  ~HeldPool() { go(); pool.waitForDone(); }
  void go() { release.release(pool.maxThreadCount()); }
  QThreadPool pool;
  QSemaphore running, release;
};

// The decoded size once the response has finished; invalid when it failed.
QSize finishedSize(QQuickImageResponse& response, QSignalSpy& finished) {
  if (finished.isEmpty()) {
    EXPECT_TRUE(finished.wait(10'000));
  }
  if (!response.errorString().isEmpty()) return {};
  std::unique_ptr<QQuickTextureFactory> texture(response.textureFactory());
  return texture ? texture->image().size() : QSize();
}

TEST(ImageCacheTest, ProviderDecodesAtTheRequestedSizeFromEncodedPaths) {
  QTemporaryDir dir;
  const QString path = writePicture(dir, QStringLiteral("with space?.png"), QSize(200, 100));
  ASSERT_TRUE(ImageCache::sourceFor(path).startsWith(QStringLiteral("image://pictures/")));
  EXPECT_EQ(PictureImageProvider::pathOf(idOf(path) + QStringLiteral("?v=3")), path);
  ImageCache cache;
  HeldPool held(2);
  PictureImageProvider provider(cache, &held.pool);
  std::unique_ptr<QQuickImageResponse> response(provider.requestImageResponse(idOf(path) + QStringLiteral("?v=3"), QSize(100, 0)));
  std::unique_ptr<QQuickImageResponse> missing(provider.requestImageResponse(idOf(dir.filePath(QStringLiteral("gone.png"))), QSize()));
  QSignalSpy responseDone(response.get(), &QQuickImageResponse::finished);
  QSignalSpy missingDone(missing.get(), &QQuickImageResponse::finished);
  held.go();
  EXPECT_EQ(finishedSize(*response, responseDone), QSize(100, 50));
  EXPECT_TRUE(cache.contains(path, 100, 0));
  EXPECT_EQ(finishedSize(*missing, missingDone), QSize());
  EXPECT_FALSE(missing->errorString().isEmpty());
}

TEST(ImageCacheTest, ProviderSkipsRequestsCancelledBeforeTheirTurnAndOutlivesFreedResponses) {
  QTemporaryDir dir;
  const QString skippedPath = writePicture(dir, QStringLiteral("skipped.png"), QSize(64, 64));
  const QString keptPath = writePicture(dir, QStringLiteral("kept.png"), QSize(64, 64));
  const QString freedPath = writePicture(dir, QStringLiteral("freed.png"), QSize(64, 64));
  ImageCache cache;
  HeldPool held(2);
  PictureImageProvider provider(cache, &held.pool);
  std::unique_ptr<QQuickImageResponse> skipped(provider.requestImageResponse(idOf(skippedPath), QSize()));
  std::unique_ptr<QQuickImageResponse> kept(provider.requestImageResponse(idOf(keptPath), QSize()));
  QSignalSpy skippedDone(skipped.get(), &QQuickImageResponse::finished);
  QSignalSpy keptDone(kept.get(), &QQuickImageResponse::finished);
  // The engine frees a response at its own end whether or not the decode has run.
  delete provider.requestImageResponse(idOf(freedPath), QSize());
  skipped->cancel();
  held.go();
  EXPECT_EQ(finishedSize(*kept, keptDone), QSize(64, 64));
  // A cancelled request still finishes, so that the engine can free it, but decodes nothing.
  EXPECT_TRUE(skippedDone.count() == 1 || skippedDone.wait(10'000));
  EXPECT_TRUE(held.pool.waitForDone(10'000));
  EXPECT_FALSE(cache.contains(skippedPath));
  EXPECT_TRUE(cache.contains(freedPath));
}

// The exit holds the pictures back before it hides the window: what waits is dropped, what runs ends
// before holdBack() returns, and no response hands Qt Quick a texture afterwards. (It stays so for the
// rest of the process, which gtest_discover_tests gives each test alone.)
TEST(ImageCacheTest, HoldingBackDropsQueuedDecodesWaitsForRunningOnesAndHandsOverNothing) {
  QTemporaryDir dir;
  const QString earlierPath = writePicture(dir, QStringLiteral("earlier.png"), QSize(64, 64));
  const QString queuedPath = writePicture(dir, QStringLiteral("queued.png"), QSize(64, 64));
  ImageCache cache;
  HeldPool held(1);
  PictureImageProvider provider(cache, &held.pool);
  std::unique_ptr<QQuickImageResponse> queued(provider.requestImageResponse(idOf(queuedPath), QSize()));
  QSignalSpy queuedDone(queued.get(), &QQuickImageResponse::finished);
  std::atomic<bool> heldBack{false};
  std::thread exiting([&] {
    PictureImageProvider::holdBack();
    heldBack = true;
  });
  // holdBack() waits for the task that holds the pool's one thread.
  QTest::qWait(100);
  EXPECT_FALSE(heldBack);
  held.go();
  exiting.join();
  EXPECT_TRUE(heldBack);
  EXPECT_EQ(queuedDone.count(), 0);
  EXPECT_FALSE(cache.contains(queuedPath));
  std::unique_ptr<QQuickImageResponse> later(provider.requestImageResponse(idOf(earlierPath), QSize()));
  QSignalSpy laterDone(later.get(), &QQuickImageResponse::finished);
  EXPECT_TRUE(held.pool.waitForDone(10'000));
  EXPECT_FALSE(laterDone.wait(200));
  EXPECT_EQ(std::unique_ptr<QQuickTextureFactory>(queued->textureFactory()), nullptr);
}

TEST(ImageCacheTest, DecodesScreenshotsOtherPngsAndJpegsAtTheRequestedSize) {
  // A screenshot as this application writes it (in bands), a PNG from elsewhere and a JPEG.
  QTemporaryDir dir;
  QImage picture(640, 400, QImage::Format_RGB32);
  picture.fill(QColor(245, 245, 245));
  QPainter(&picture).fillRect(100, 80, 300, 200, QColor(33, 150, 243));
  const QString banded = dir.filePath(QStringLiteral("shot.png"));
  {
    QFile file(banded);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(writePngBands(picture, 1, file));
  }
  const QString plain = dir.filePath(QStringLiteral("other.png"));
  ASSERT_TRUE(picture.save(plain, "PNG"));
  const QString jpeg = dir.filePath(QStringLiteral("photo.jpg"));
  ASSERT_TRUE(picture.save(jpeg, "JPEG"));

  ImageCache cache;
  const QImage thumbnail = cache.image(banded, QSize(320, 0));
  ASSERT_EQ(thumbnail.size(), QSize(320, 200));
  EXPECT_EQ(thumbnail.pixel(10, 10), qRgb(245, 245, 245));
  EXPECT_EQ(thumbnail.pixel(125, 90), qRgb(33, 150, 243));
  EXPECT_EQ(cache.image(plain, QSize()).convertToFormat(QImage::Format_RGB32), picture);
  EXPECT_EQ(cache.image(jpeg, QSize(160, 160)).size(), QSize(160, 100));
}

TEST(ImageCacheTest, APictureDeclaringMoreThanTheLimitIsBrokenAndNothingIsKept) {
  // Two IDAT chunks, the first ending on a flush, as the screenshots are laid out; 50000x50000
  // pixels would take 10 GB.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("huge.png"));
  ASSERT_TRUE(QFile::copy(test::fixturePath(QStringLiteral("pictures/declares-50000x50000.png")), path));
  ImageCache cache;
  EXPECT_TRUE(cache.image(path, QSize(500, 500)).isNull());
  EXPECT_TRUE(cache.image(path, QSize()).isNull());
  EXPECT_FALSE(cache.contains(path, 500, 500));
  EXPECT_EQ(cache.currentBytes(), 0);
}

}  // namespace
}  // namespace calvane
