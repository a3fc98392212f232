#include "ui/controls/ImageCache.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QThread>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QUrl>

#include <atomic>
#include <memory>
#include <optional>

#include "common/Log.h"
#include "imaging/PictureDecode.h"
#include "ui/controls/QmlScope.h"

namespace calvane {

namespace {
const Logger kLog(QStringLiteral("ImageCache"));

qint64 costOf(const QImage& image) { return std::max<qint64>(1, image.sizeInBytes()); }

QImage decode(const QString& path, const QSize& requested) {
  QElapsedTimer clock;
  clock.start();
  DecodedPicture decoded = decodePicture(path, requested);
  if (!decoded.ok()) {
    kLog.warning(QStringLiteral("Picture not decoded: ") + escapeControlCharacters(path), decoded.error);
  } else if (kLog.isLoggable(LogLevel::Fine)) {
    kLog.fine(QStringLiteral("Picture decoded: %1 at %2x%3 in %4 ms")
                  .arg(escapeControlCharacters(QFileInfo(path).fileName()))
                  .arg(decoded.image.width())
                  .arg(decoded.image.height())
                  .arg(clock.elapsed()));
  }
  return std::move(decoded.image);
}
}  // namespace

ImageCache::ImageCache(QObject* parent) : QObject(parent) { m_cache.setMaxCost(kDefaultMaximumBytes); }

ImageCache& ImageCache::instance() {
  static ImageCache* cache = new ImageCache();
  return *cache;
}

void ImageCache::setMaximumBytes(qint64 bytes) {
  {
    QMutexLocker lock(&m_mutex);
    m_cache.setMaxCost(bytes);
  }
  Q_EMIT statsChanged();
}

qint64 ImageCache::maximumBytes() const {
  QMutexLocker lock(&m_mutex);
  return m_cache.maxCost();
}

qint64 ImageCache::currentBytes() const {
  QMutexLocker lock(&m_mutex);
  return m_cache.totalCost();
}

QString ImageCache::fileStamp(const QString& path) {
  // The file's time and length belong to the key: a picture rewritten in place (an edit) is decoded
  // again rather than answered with the pixels of its old contents, whoever asks first.
  const QFileInfo file(path);
  return QString::number(file.lastModified().toMSecsSinceEpoch()) + QLatin1Char('/') + QString::number(file.size());
}

QString ImageCache::keyFor(const QString& path, const QSize& size, const QString& stamp) {
  const QSize s = size.isValid() ? size : QSize(0, 0);
  return path + QLatin1Char('\n') + QString::number(s.width()) + QLatin1Char('x') + QString::number(s.height()) +
         QLatin1Char('\n') + stamp;
}

QString ImageCache::keyFor(const QString& path, const QSize& size) { return keyFor(path, size, fileStamp(path)); }

QImage ImageCache::image(const QString& path, const QSize& requested) {
  const QString stamp = fileStamp(path);
  const QString key = keyFor(path, requested, stamp);
  const QString wholeKey = keyFor(path, QSize(), stamp);
  const bool smaller = key != wholeKey;
  bool decodeWhole = false;
  {
    QMutexLocker lock(&m_mutex);
    if (!smaller) m_wanted.insert(key);
    while (m_decoding.contains(key)) m_decoded.wait(&m_mutex);
    if (!smaller) m_wanted.remove(key);
    if (const QImage* cached = m_cache.object(key)) return *cached;
    if (smaller) {
      // The whole picture, decoded or being decoded (for the viewer, or for another smaller size of
      // it), gives the smaller one at the cost of a scale.
      std::optional<QImage> whole;
      if (m_decoding.contains(wholeKey)) {
        ++m_sharing[wholeKey];
        while (m_decoding.contains(wholeKey)) m_decoded.wait(&m_mutex);
        if (const auto handed = m_handed.constFind(wholeKey); handed != m_handed.constEnd()) whole = *handed;
        if (--m_sharing[wholeKey] == 0) {
          m_sharing.remove(wholeKey);
          m_handed.remove(wholeKey);
        }
      }
      if (!whole) {
        if (const QImage* cached = m_cache.object(wholeKey)) whole = *cached;
      }
      if (whole) {
        m_decoding.insert(key);
        lock.unlock();
        return finishDecode(key, whole->isNull() ? *whole : fitDecodedPicture(*whole, requested));
      }
    }
    m_decoding.insert(key);
    // A picture that is read whole anyway is decoded as the whole one too, so that the viewer asking
    // for it meanwhile (a received picture: its gallery cell and the viewer at once) waits for this
    // decode instead of repeating it.
    decodeWhole = smaller && !m_decoding.contains(wholeKey) && decodesWholeToFit(path);
    if (decodeWhole) m_decoding.insert(wholeKey);
  }
  // A decode here holds up every frame; benches count these lines.
  const auto* app = QCoreApplication::instance();
  if (app && QThread::currentThread() == app->thread()) {
    kLog.fine(QStringLiteral("Decoded on the interface thread: ") + path);
  }
  if (!decodeWhole) return finishDecode(key, decode(path, requested));
  const QImage whole = decode(path, QSize());
  // Fitted before the whole picture's decode is over: a request that comes meanwhile waits for this
  // picture rather than decoding it again beside it.
  QImage fitted = whole.isNull() ? whole : fitDecodedPicture(whole, requested);
  {
    QMutexLocker lock(&m_mutex);
    m_decoding.remove(wholeKey);
    // Kept only when someone waits for it: the gallery's cells keep no whole pictures. Smaller sizes
    // that waited for it take it from the hand-over, the last one lets go of it.
    if (m_wanted.contains(wholeKey)) keep(wholeKey, whole);
    if (m_sharing.value(wholeKey) > 0) m_handed.insert(wholeKey, whole);
  }
  m_decoded.wakeAll();
  return finishDecode(key, std::move(fitted));
}

void ImageCache::keep(const QString& key, const QImage& image) {
  // A picture larger than the whole budget is handed out but not kept.
  if (!image.isNull() && costOf(image) <= m_cache.maxCost()) m_cache.insert(key, new QImage(image), costOf(image));
}

QImage ImageCache::finishDecode(const QString& key, QImage decoded) {
  {
    QMutexLocker lock(&m_mutex);
    m_decoding.remove(key);
    keep(key, decoded);
  }
  m_decoded.wakeAll();
  if (decoded.isNull()) return decoded;
  QMetaObject::invokeMethod(this, &ImageCache::statsChanged, Qt::QueuedConnection);
  return decoded;
}

void ImageCache::evict(const QString& path) {
  {
    QMutexLocker lock(&m_mutex);
    const QString prefix = path + QLatin1Char('\n');
    const auto keys = m_cache.keys();
    for (const auto& key : keys)
      if (key.startsWith(prefix)) m_cache.remove(key);
  }
  Q_EMIT statsChanged();
}

void ImageCache::clear() {
  {
    QMutexLocker lock(&m_mutex);
    m_cache.clear();
  }
  Q_EMIT statsChanged();
}

bool ImageCache::preload(const QString& path, int width, int height) {
  return !image(path, QSize(width, height)).isNull();
}

bool ImageCache::isDecoding(const QString& path, int width, int height) const {
  QMutexLocker lock(&m_mutex);
  return m_decoding.contains(keyFor(path, QSize(width, height)));
}

bool ImageCache::contains(const QString& path, int width, int height) const {
  QMutexLocker lock(&m_mutex);
  return m_cache.contains(keyFor(path, QSize(width, height)));
}

QString ImageCache::sourceFor(const QString& path) {
  return QStringLiteral("image://%1/%2").arg(QLatin1String(PictureImageProvider::kProviderId),
                                              QString::fromUtf8(QUrl::toPercentEncoding(path, "/")));
}

namespace {
// Set as the exit starts or the event loop ends: from then on no picture is handed to Qt Quick, whose
// windows are going.
std::atomic<bool> g_quitting{false};

// The pools of the living providers, for holdBack().
QMutex g_poolsMutex;
QList<QThreadPool*> g_pools;

// Shared by the response (Qt Quick's loader thread) and its decode (a pool thread); whichever ends
// last frees it.
struct PictureRequest {
  std::atomic<bool> cancelled{false};
  QImage image;
  QMutex mutex;
  QQuickImageResponse* response = nullptr;  // cleared when the engine deletes it
};

class PictureResponse : public QQuickImageResponse {
 public:
  explicit PictureResponse(std::shared_ptr<PictureRequest> request) : m_request(std::move(request)) {
    m_request->response = this;
  }
  ~PictureResponse() override {
    QMutexLocker lock(&m_request->mutex);
    m_request->response = nullptr;
  }
  // Read after finished(), whose emission follows the decode's write.
  QQuickTextureFactory* textureFactory() const override {
    if (g_quitting) return nullptr;
    QMutexLocker lock(&m_request->mutex);
    return QQuickTextureFactory::textureFactoryForImage(m_request->image);
  }
  QString errorString() const override {
    QMutexLocker lock(&m_request->mutex);
    return m_request->image.isNull() ? QStringLiteral("The picture could not be read") : QString();
  }
  void cancel() override { m_request->cancelled = true; }

 private:
  std::shared_ptr<PictureRequest> m_request;
};
}  // namespace

PictureImageProvider::PictureImageProvider(ImageCache& cache, QThreadPool* pool)
    : m_cache(cache), m_pool(pool ? pool : &m_ownPool) {
  m_ownPool.setMaxThreadCount(std::max(2, QThread::idealThreadCount()));
  m_ownPool.setObjectName(QStringLiteral("PictureDecode"));
  // A decode still running once the event loop has ended would read through image plugins that the
  // process is already unloading: pictures nobody will see are dropped, and the running ones finish
  // while the application still stands.
  // Nor does a decode that ends then hand its picture over: the windows that would take it are going.
  {
    QMutexLocker lock(&g_poolsMutex);
    g_pools.append(m_pool);
  }
  if (auto* app = QCoreApplication::instance()) {
    QObject::connect(app, &QCoreApplication::aboutToQuit, this, [] { holdBack(); });
  }
}

PictureImageProvider::~PictureImageProvider() {
  QMutexLocker lock(&g_poolsMutex);
  g_pools.removeAll(m_pool);
}

void PictureImageProvider::holdBack() {
  g_quitting = true;
  QMutexLocker lock(&g_poolsMutex);
  for (QThreadPool* pool : std::as_const(g_pools)) {
    pool->clear();
    pool->waitForDone();
  }
}

QString PictureImageProvider::pathOf(const QString& id) {
  QString path = QUrl::fromPercentEncoding(id.toUtf8());
  static const QRegularExpression version(QStringLiteral("\\?v=\\d+$"));
  path.remove(version);
  if (!path.startsWith(QLatin1Char('/')) && !(path.size() > 1 && path.at(1) == QLatin1Char(':'))) {
    path.prepend(QLatin1Char('/'));
  }
  return path;
}

QQuickImageResponse* PictureImageProvider::requestImageResponse(const QString& id, const QSize& requestedSize) {
  auto request = std::make_shared<PictureRequest>();
  auto* response = new PictureResponse(request);
  // The engine deletes a response after its finished(), or at its own end whatever the decode does.
  m_pool->start([cache = &m_cache, request, path = pathOf(id), requestedSize] {
    QImage image;
    if (!request->cancelled && !g_quitting) image = cache->image(path, requestedSize);
    if (g_quitting) return;
    QMutexLocker lock(&request->mutex);
    request->image = std::move(image);
    if (request->response) Q_EMIT request->response->finished();
  });
  return response;
}

ImageCache* ImageCacheSingleton::create(QQmlEngine*, QJSEngine*) { return scopeSingleton(&ImageCache::instance(), "Pictures"); }

}  // namespace calvane
