// What a received picture costs the receiver's store as the gallery grows: the work of the upload
// route after the body has arrived, for a 1 KB picture (stream it into a temporary file, move it to its
// free name, record its gallery item), over a real store on disk whose gallery already holds 0, 5,000
// or 50,000 items. The network part of an upload does not depend on the gallery. Prints the median of
// 30 uploads for each size and its ratio to the empty gallery; the goal is at most 2x at 50,000.
// Usage: store_upload_bench [folder on the disk to measure; default: a temporary folder]
#include <QCoreApplication>
#include <QCoroTask>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "common/Log.h"
#include "gallery/GalleryService.h"
#include "model/FileNaming.h"
#include "protocol/UploadFileWriter.h"
#include "security/SecurityContext.h"
#include "settings/PersistenceService.h"

using namespace calvane;

namespace {

constexpr int kUploads = 30;

QCoro::Task<std::optional<QByteArray>> oneChunk(bool* given) {
  if (*given) co_return std::nullopt;
  *given = true;
  co_return QByteArray(1024, 'p');
}

QCoro::Task<> receive(GalleryService& gallery, int n) {
  const QString path = uniqueFilePath(gallery.galleryDirectory(), QStringLiteral("Screenshot_%1.png").arg(n));
  const QString temporary = tempUploadPath(path, QStringLiteral("0123456789abcdef0123456789abcdef"));
  bool given = false;
  ChunkSource next = [&given] { return oneChunk(&given); };
  std::function<bool()> cancelled = [] { return false; };
  std::function<void(qint64)> progress = [](qint64) {};
  co_await saveStreamToFile(temporary, std::move(cancelled), std::move(progress), std::move(next));
  moveUploadedFile(temporary, path);
  UpsertGalleryItemAction upsert{GalleryItem::create(QFileInfo(path).fileName(), QDateTime::currentDateTimeUtc(),
                                                     QStringLiteral("0123456789abcdef0123456789abcdef01234567"),
                                                     QStringLiteral("Sender"))};
  co_await gallery.dispatch(std::move(upsert));
}

double medianUploadMs(const QString& root, int items, const StoredSecurityContext& identity) {
  QDir(root).removeRecursively();
  QDir().mkpath(root);
  PersistenceOptions options;
  options.storePath = QDir(root).filePath(QString::fromLatin1(kPreferenceFileName));
  options.galleryDirectory = QDir(root).filePath(QStringLiteral("Gallery"));
  options.securityContextGenerator = [identity] { return identity; };
  options.localeSwitcher.setLocale = [](AppLocale) -> QCoro::Task<> { co_return; };
  options.localeSwitcher.useDeviceLocale = []() -> QCoro::Task<> { co_return; };
  options.localeSwitcher.setLocaleRaw = [](QString) -> QCoro::Task<> { co_return; };
  auto persistence = QCoro::waitFor(initPersistence(options));
  QList<GalleryItem> seeded;
  seeded.reserve(items);
  const QDateTime when = QDateTime::currentDateTimeUtc();
  for (int i = 0; i < items; ++i) {
    seeded << GalleryItem::create(QStringLiteral("Screenshot_seed_%1.png").arg(i), when.addSecs(-i),
                                  QStringLiteral("0123456789abcdef0123456789abcdef01234567"), QStringLiteral("Sender"));
  }
  QCoro::waitFor(writeGalleryItems(*persistence, seeded));
  QDir().mkpath(persistence->galleryDirectory());

  GalleryService gallery(persistence);
  std::vector<double> times;
  for (int n = 0; n < kUploads; ++n) {
    QElapsedTimer clock;
    clock.start();
    QCoro::waitFor(receive(gallery, n));
    times.push_back(double(clock.nsecsElapsed()) / 1e6);
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  logging::setRootLevel(LogLevel::Warning);
  QTemporaryDir temporary;
  const QString root = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temporary.path();
  const StoredSecurityContext identity = generateSecurityContext();
  double empty = 0;
  for (const int items : {0, 5000, 50000}) {
    const double ms = medianUploadMs(QDir(root).filePath(QStringLiteral("store-%1").arg(items)), items, identity);
    if (items == 0) empty = ms;
    std::printf("upload of 1 KB with %6d gallery items: %7.2f ms (median of %d), %.2fx the empty gallery\n", items,
                ms, kUploads, ms / empty);
  }
  return 0;
}
