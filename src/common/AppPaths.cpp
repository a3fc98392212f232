#include "common/AppPaths.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <stdexcept>

namespace calvane {

void setApplicationIdentity() {
  // Without an organisation the per-user folders are named after the application alone.
  QCoreApplication::setOrganizationName(QString());
  QCoreApplication::setOrganizationDomain(QString());
  QCoreApplication::setApplicationName(QStringLiteral("Calvane"));
}

QString applicationSupportDirectory() {
  const QString path = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (path.isEmpty()) throw std::runtime_error("The application-support folder cannot be determined");
  return QDir::toNativeSeparators(QDir::cleanPath(path));
}

QString getGalleryDirectory() {
  return QDir::toNativeSeparators(QDir(applicationSupportDirectory()).filePath(QStringLiteral("Gallery")));
}

}  // namespace calvane
