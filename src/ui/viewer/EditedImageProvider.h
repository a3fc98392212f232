#pragma once

#include <QHash>
#include <QImage>
#include <QMutex>
#include <QQuickImageProvider>
#include <QString>

namespace calvane {

// Edited pictures held in memory while their file is being written, so the viewer shows the result
// the moment the editor closes. Views load them as "image://edited/<key>". Thread-safe.
class EditedImages {
 public:
  static EditedImages& instance();
  // A key that names this image alone (a new one for every edit).
  QString put(const QImage& image);
  QImage get(const QString& key) const;
  void remove(const QString& key);
  static QString sourceFor(const QString& key);

 private:
  mutable QMutex m_mutex;
  QHash<QString, QImage> m_images;
  int m_next = 0;
};

class EditedImageProvider : public QQuickImageProvider {
 public:
  EditedImageProvider() : QQuickImageProvider(QQuickImageProvider::Image) {}
  QImage requestImage(const QString& id, QSize* size, const QSize& requestedSize) override;
  static constexpr char kProviderId[] = "edited";
};

}  // namespace calvane
