#include "gallery/GalleryFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <filesystem>
#include <system_error>

#include "model/FileNaming.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

QString getGalleryItemPath(const QString& galleryDirectory, const GalleryItem& item) {
  return resolveGalleryFileName(galleryDirectory, item.fileName);
}

QString resolveGalleryFileName(const QString& galleryDirectory, const QString& fileName) {
  QString name = fileName;
  name.replace(u'\\', u'/');
  // QDir::filePath hands an absolute name back unchanged, and "C:x" names another drive on Windows.
  const bool drive = name.size() > 1 && name.at(1) == u':';
  if (name.trimmed().isEmpty() || QDir::isAbsolutePath(name) || drive) return {};
  const QString folder = QDir::cleanPath(QDir(galleryDirectory).absolutePath());
  const QString joined = QDir::cleanPath(folder + u'/' + name);
  if (!joined.startsWith(folder + u'/')) return {};
  // A link inside the folder must not lead out of it either.
  const QFileInfo file(joined);
  if (file.isSymLink()) {
    const QString canonicalFolder = QFileInfo(folder).canonicalFilePath();
    const QString target = file.canonicalFilePath();
    if (canonicalFolder.isEmpty() || target.isEmpty() || !target.startsWith(canonicalFolder + u'/')) return {};
  }
  return QDir::toNativeSeparators(joined);
}

void moveGalleryFile(const QString& source, const QString& destination, bool move) {
  // A folder would otherwise be renamed into the gallery whole.
  if (!QFileInfo(source).isFile()) throw FileSystemError(u"Not a file"_s, source);
  if (move) {
    std::error_code error;
    std::filesystem::rename(QFileInfo(source).filesystemFilePath(),
                            QFileInfo(destination).filesystemFilePath(), error);
    if (!error) return;
  }
  QFile file(source);
  if (!file.copy(destination)) throw FileSystemError(file.errorString(), destination);
}

}  // namespace calvane
