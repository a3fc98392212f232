#pragma once

#include <QtQml/qqml.h>
#include <QCache>
#include <QHash>
#include <QImage>
#include <QMutex>
#include <QObject>
#include <QSet>
#include <QQuickImageProvider>
#include <QSize>
#include <QString>
#include <QThreadPool>
#include <QWaitCondition>

class QJSEngine;
class QQmlEngine;

namespace calvane {

// Decoded pictures, bounded by their size in bytes (300 MiB by default; the oldest unused go first).
// Views load pictures as "image://pictures/<absolute path>" (optionally "?v=<version>" to tell edited
// versions apart); the provider decodes at the requested size and keeps the result here. Thread-safe:
// Qt Quick may ask from its loader threads.
class ImageCache : public QObject {
  Q_OBJECT
  Q_PROPERTY(qint64 maximumBytes READ maximumBytes NOTIFY statsChanged)
  Q_PROPERTY(qint64 currentBytes READ currentBytes NOTIFY statsChanged)

 public:
  static constexpr qint64 kDefaultMaximumBytes = 314'572'800;  // 300 MiB

  explicit ImageCache(QObject* parent = nullptr);
  static ImageCache& instance();

  void setMaximumBytes(qint64 bytes);
  qint64 maximumBytes() const;
  qint64 currentBytes() const;

  // The picture at `path`, decoded to fit `requested` (an invalid size: full size), from the cache
  // or freshly decoded by decodePicture. A null image (the broken-picture cell) when it cannot be
  // read or declares more pixels than a picture may take; nothing is kept for it.
  QImage image(const QString& path, const QSize& requested);
  // Drops every decoded size of one file (after an edit or a deletion).
  Q_INVOKABLE void evict(const QString& path);
  // Drops everything.
  Q_INVOKABLE void clear();
  // Decodes ahead so the first frame that shows the picture does not wait.
  Q_INVOKABLE bool preload(const QString& path, int width = 0, int height = 0);
  Q_INVOKABLE bool contains(const QString& path, int width = 0, int height = 0) const;
  // Whether that size of the picture is being decoded now (the whole one too while a smaller one's
  // decode reads it whole).
  bool isDecoding(const QString& path, int width = 0, int height = 0) const;
  // "image://pictures/" + the path, for QML sources.
  Q_INVOKABLE static QString sourceFor(const QString& path);

 Q_SIGNALS:
  void statsChanged();

 private:
  static QString fileStamp(const QString& path);
  static QString keyFor(const QString& path, const QSize& size, const QString& stamp);
  static QString keyFor(const QString& path, const QSize& size);
  // Both with m_mutex held by the caller (keep) or not (finishDecode, which takes it).
  void keep(const QString& key, const QImage& image);
  QImage finishDecode(const QString& key, QImage decoded);
  mutable QMutex m_mutex;
  QCache<QString, QImage> m_cache;
  // Keys being decoded now: a second request for one waits for that decode instead of repeating it
  // (the viewer preloads the picture it opens on while its page asks for the same one).
  QSet<QString> m_decoding;
  // Whole pictures that a request waits for while a smaller one's decode reads them whole.
  QSet<QString> m_wanted;
  // How many smaller requests wait for such a decode, and the whole picture it gave them (null when
  // it failed) until the last of them has taken it.
  QHash<QString, int> m_sharing;
  QHash<QString, QImage> m_handed;
  QWaitCondition m_decoded;
};

// "Pictures" in QML: the process-wide cache. A wrapper, since Qt 6.4 makes a default-constructible singleton with its
// constructor and never calls the type's own create().
struct ImageCacheSingleton {
  Q_GADGET
  QML_FOREIGN(calvane::ImageCache)
  QML_NAMED_ELEMENT(Pictures)
  QML_SINGLETON

 public:
  static ImageCache* create(QQmlEngine* engine, QJSEngine* js);
};

// Decodes on a pool of its own, several pictures at once: Qt Quick's own loader thread would decode a
// screen of thumbnails one after another. A request cancelled before its turn (a cell scrolled past)
// is never decoded.
class PictureImageProvider : public QQuickAsyncImageProvider {
 public:
  // `pool` for tests; by default one sized to the machine's cores.
  explicit PictureImageProvider(ImageCache& cache, QThreadPool* pool = nullptr);
  ~PictureImageProvider() override;
  // From now on no provider hands a picture to Qt Quick: queued decodes are dropped and running ones
  // finish before this returns. The exit calls it before it hides the window, whose textures would
  // otherwise be asked for while the window goes. The event loop's end does the same.
  static void holdBack();
  QQuickImageResponse* requestImageResponse(const QString& id, const QSize& requestedSize) override;
  // The file an "image://pictures/" id names (percent-decoded, version suffix dropped).
  static QString pathOf(const QString& id);
  static constexpr char kProviderId[] = "pictures";

 private:
  ImageCache& m_cache;
  QThreadPool m_ownPool;
  QThreadPool* m_pool;
};

}  // namespace calvane
