/*
 * Walks the gallery folder once and compares the files found with the service's current list. The
 * paths of recorded items are collected first. The walk then deletes leftover upload files on the
 * spot, but only gathers unrecorded pictures, which are dispatched to the service one by one
 * afterwards. The result lists what was removed and recorded, and stays empty when the folder does
 * not exist.
 */
#include "gallery/GalleryFolderRepair.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <algorithm>

#include "common/Log.h"
#include "gallery/GalleryService.h"
#include "model/FileNaming.h"
#include "model/FileType.h"

namespace calvane {

namespace {

const Logger& repairLog() {
  static const Logger logger(QStringLiteral("Gallery"));
  return logger;
}

}  // namespace

QCoro::Task<GalleryFolderRepair> repairGalleryFolder(GalleryService& gallery) {
  GalleryFolderRepair repair;
  const QString folder = gallery.galleryDirectory();
  if (!QFileInfo(folder).isDir()) co_return repair;

  // Both sides of the lookup go through cleanPath, because itemPath gives native separators and
  // the iterator forward slashes. An item whose name leads outside the folder adds an empty
  // string, which matches no file.
  QSet<QString> recorded;
  for (const GalleryItem& item : gallery.state()) recorded.insert(QDir::cleanPath(gallery.itemPath(item)));

  QList<QFileInfo> orphans;
  // Hidden files must be listed, as the unfinished uploads start with a dot.
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoSymLinks, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QFileInfo file(it.next());
    const QString name = file.fileName();
    if (name.startsWith(u'.')) {
      if (name.endsWith(kUploadingSuffix)) {
        if (QFile::remove(file.filePath())) {
          repairLog().info(QStringLiteral("Removed the unfinished upload ") + file.filePath());
          repair.removedTemporaryFiles << file.filePath();
        } else {
          repairLog().warning(QStringLiteral("Could not remove the unfinished upload ") + file.filePath());
        }
      }
      continue;
    }
    if (file.size() == 0 || fileTypeFromName(name) != FileType::image) continue;
    if (!recorded.contains(QDir::cleanPath(file.filePath()))) orphans << file;
  }

  // Oldest first, so that the newest picture ends up in front like any other new item.
  std::sort(orphans.begin(), orphans.end(),
            [](const QFileInfo& a, const QFileInfo& b) { return a.lastModified() < b.lastModified(); });
  for (const QFileInfo& file : std::as_const(orphans)) {
    // Items store names relative to the gallery folder, so a picture in a subfolder keeps that
    // part, as in "sub/a.png".
    const QString name = QDir(folder).relativeFilePath(file.filePath());
    UpsertGalleryItemAction upsert{GalleryItem::create(name, file.lastModified().toUTC())};
    // A failed write throws out of the loop: pictures already dispatched stay recorded, and the
    // others are found again by the next run.
    co_await gallery.dispatch(std::move(upsert));
    repairLog().info(QStringLiteral("Recorded the picture %1, which had no gallery item").arg(name));
    repair.recordedPictures << name;
  }
  co_return repair;
}

}  // namespace calvane
