#include "gallery/ImportWalk.h"

#include <QDir>
#include <QFileInfo>

#include "model/FileType.h"

namespace calvane {

namespace {

QString canonicalOrClean(const QString& path) {
  const QString canonical = QFileInfo(path).canonicalFilePath();
  return canonical.isEmpty() ? QDir::cleanPath(QDir(path).absolutePath()) : canonical;
}

bool isInside(const QString& path, const QString& folder) {
  return !folder.isEmpty() && (path == folder || path.startsWith(folder + u'/'));
}

// Depth first, names in order inside each folder. Returns false when a folder could not be listed.
bool walkFolder(const QString& root, const QString& galleryFolder, QStringList& out) {
  QStringList pending{root};
  bool complete = true;
  while (!pending.isEmpty()) {
    const QString folder = pending.takeLast();
    QDir dir(folder);
    if (!dir.isReadable()) {
      complete = false;
      continue;
    }
    const QFileInfoList entries =
        dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    QStringList subfolders;
    for (const QFileInfo& entry : entries) {
      if (entry.fileName().startsWith(u'.') || entry.isSymLink()) continue;
      if (entry.isDir()) {
        if (!isInside(canonicalOrClean(entry.absoluteFilePath()), galleryFolder)) subfolders << entry.absoluteFilePath();
      } else if (entry.isFile() && isPictureName(entry.fileName())) {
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
      // A link to a folder is not followed, dropped or not; the gallery folder is not walked.
      if (info.isSymLink() || isInside(canonicalOrClean(path), galleryFolder)) continue;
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
