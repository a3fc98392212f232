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
  return QDir::toNativeSeparators(QDir(galleryDirectory).filePath(item.fileName));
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
