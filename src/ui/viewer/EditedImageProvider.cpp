/*
 * Keeps edited pictures in one mutex-guarded map for the whole process and serves them to QML.
 * put() returns a key, sourceFor() makes a URL of it, and requestImage() looks the key up again;
 * an entry stays until remove().
 */
#include "ui/viewer/EditedImageProvider.h"

#include <QMutexLocker>

namespace calvane {

EditedImages& EditedImages::instance() {
  static EditedImages images;
  return images;
}

QString EditedImages::put(const QImage& image) {
  QMutexLocker lock(&m_mutex);
  const QString key = QString::number(++m_next);
  m_images.insert(key, image);
  return key;
}

QImage EditedImages::get(const QString& key) const {
  QMutexLocker lock(&m_mutex);
  return m_images.value(key);
}

void EditedImages::remove(const QString& key) {
  QMutexLocker lock(&m_mutex);
  m_images.remove(key);
}

QString EditedImages::sourceFor(const QString& key) {
  return QStringLiteral("image://") + QLatin1String(EditedImageProvider::kProviderId) + QLatin1Char('/') + key;
}

QImage EditedImageProvider::requestImage(const QString& id, QSize* size, const QSize& requestedSize) {
  QImage image = EditedImages::instance().get(id);
  // Reports the stored size, before scaling: a 4000x3000 picture requested at 800x800 reports
  // 4000x3000 and comes back as 800x600.
  if (size) *size = image.size();
  if (!image.isNull() && requestedSize.isValid() && !requestedSize.isEmpty()) {
    image = image.scaled(requestedSize, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  }
  return image;
}

}  // namespace calvane
