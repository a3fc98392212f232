#include "gallery/ImportWalk.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include "model/FileType.h"

namespace calvane {

namespace {

QString canonicalOrClean(const QString& path) {
  const QString canonical = QFileInfo(path).canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(QDir(path).absolutePath()) : canonical;
}

bool insertOnce(QSet<QString>& set, const QString& value) {
  if (set.contains(value)) return false;
  set.insert(value);
  return true;
}

bool isInside(const QString& path, const QString& folder) {
  return !folder.isEmpty() && (path == folder || path.startsWith(folder + u'/'));
}

// Depth first, names in order inside each folder. Returns false when a folder could not be listed.
bool walkFolder(const QString& root, const QString& galleryFolder, QStringList& out) {
  QStringList pending{root};
  // Each real folder once: a dropped link may lead back above itself, and a folder reached twice would
  // add its pictures twice.
  QSet<QString> visited;
  bool complete = true;
  while (!pending.isEmpty()) {
    const QString folder = pending.takeLast();
    if (!insertOnce(visited, canonicalOrClean(folder))) continue;
    QDir dir(folder);
    if (!dir.isReadable()) {
      complete = false;
      continue;
    }
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QStringList subfolders;
    for (const QFileInfo& entry : entries) {
      if (entry.isSymLink()) continue;
      // A hidden folder is walked: only a file's own hidden name keeps it out.
      if (entry.isDir()) {
        if (!isInside(canonicalOrClean(entry.absoluteFilePath()), galleryFolder)) subfolders << entry.absoluteFilePath();
      } else if (entry.isFile() && !entry.fileName().startsWith(u'.') && isPictureName(entry.fileName())) {
        out << entry.absoluteFilePath();
      }
    }
    // Reversed so the first subfolder is taken next from the end of the stack.
    for (auto it = subfolders.crbegin(); it != subfolders.crend(); ++it) pending << *it;
  }
  return complete;
}

}  // namespace

bool isPictureName(const QString& name) { return fileTypeFromName(name) == FileType::image; }

DroppedPictures collectDroppedPictures(const QList<QUrl>& urls, const QString& galleryDirectory) {
  DroppedPictures result;
  const QString galleryFolder = galleryDirectory.isEmpty() ? QString() : canonicalOrClean(galleryDirectory);
  for (const QUrl& url : urls) {
    if (!url.isLocalFile()) {
      if (!url.isEmpty()) result.failedUrls << url;
      continue;
    }
    const QString path = url.toLocalFile();
    if (path.isEmpty()) continue;
    const QFileInfo info(path);
    if (info.isDir()) {
      // A dropped link to a folder is what the user chose, so it is walked (links inside are not);
      // the gallery folder is not walked.
      if (isInside(canonicalOrClean(path), galleryFolder)) continue;
      if (!walkFolder(info.absoluteFilePath(), galleryFolder, result.paths)) result.failedUrls << url;
    } else if (info.exists()) {
      if (isPictureName(info.fileName())) result.paths << info.absoluteFilePath();
    } else {
      result.failedUrls << url;
    }
  }
  return result;
}

}  // namespace calvane
