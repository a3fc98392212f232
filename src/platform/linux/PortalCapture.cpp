#include "platform/linux/PortalCapture.h"

#include <QCoroFuture>
#include <QCoroSignal>
#include <QCoroTimer>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImageReader>
#include <QPointer>
#include <QRandomGenerator>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

#include "common/Log.h"

namespace calvane {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kScreenshotInterface = QStringLiteral("org.freedesktop.portal.Screenshot");
const QString kRequestInterface = QStringLiteral("org.freedesktop.portal.Request");

const Logger& logger() {
  static const Logger instance(QStringLiteral("ScreenCapture"));
  return instance;
}

// The toolkit's monitors in its own order, the order peers number them in.
QList<QRect> monitorGeometries() {
  QList<QRect> monitors;
  for (QScreen* screen : QGuiApplication::screens()) monitors.append(screen->geometry());
  return monitors;
}

// What one call of the portal gave: the picture's location, or why there is none.
struct PortalAnswer {
  QString uri;
  QString error;
  // A failure a second call may not have: the portal answered, but had no picture this time.
  bool worthRetry = false;
};

// Errors that say there is no portal to ask at all.
bool meansNoPortal(const QDBusError& error) {
  switch (error.type()) {
    case QDBusError::ServiceUnknown:
    case QDBusError::UnknownObject:
    case QDBusError::UnknownInterface:
    case QDBusError::UnknownMethod:
    case QDBusError::Disconnected:
      return true;
    default:
      return false;
  }
}

QString newToken() {
  return QStringLiteral("calvane%1").arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0'));
}

}  // namespace

// One Screenshot call: the answer arrives as the Response signal of a request object whose path is
// known before the call, so the signal is subscribed to first and cannot be missed.
class PortalScreenshotCall : public QObject {
  Q_OBJECT

 public:
  PortalScreenshotCall(QDBusConnection bus, std::chrono::milliseconds timeout) : m_bus(std::move(bus)) {
    m_timeout.setSingleShot(true);
    m_timeout.setInterval(timeout);
    connect(&m_timeout, &QTimer::timeout, this, [this] {
      finish({{},
              QStringLiteral("The screenshot portal did not answer within %1 ms").arg(m_timeout.interval()),
              false});
    });
  }

  ~PortalScreenshotCall() override { unsubscribe(); }

  void start() {
    if (!m_bus.isConnected()) {
      finish({{},
              QStringLiteral("No session bus to reach the screenshot portal: ") + m_bus.lastError().message(),
              false});
      return;
    }
    const QString token = newToken();
    subscribe(portal::requestPath(m_bus.baseService(), token));
    QDBusMessage call = QDBusMessage::createMethodCall(kPortalService, kPortalPath, kScreenshotInterface,
                                                       QStringLiteral("Screenshot"));
    QVariantMap options;
    options.insert(QStringLiteral("handle_token"), token);
    options.insert(QStringLiteral("interactive"), false);
    call << QString() << options;
    m_timeout.start();
    auto* watcher =
        new QDBusPendingCallWatcher(m_bus.asyncCall(call, static_cast<int>(m_timeout.interval())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* done) {
      done->deleteLater();
      const QDBusPendingReply<QDBusObjectPath> reply = *done;
      if (reply.isError()) {
        const QDBusError error = reply.error();
        finish({{},
                (meansNoPortal(error) ? QStringLiteral("No screenshot portal on this Wayland session: ")
                                      : QStringLiteral("The screenshot portal refused the call: ")) +
                    error.name() + QStringLiteral(" ") + error.message(),
                !meansNoPortal(error)});
        return;
      }
      // Portals older than the predicted path hand back a path of their own.
      const QString path = reply.value().path();
      if (path != m_subscribed) subscribe(path);
    });
  }

  bool done() const { return m_done; }
  const PortalAnswer& answer() const { return m_answer; }

 Q_SIGNALS:
  void finished();

 private Q_SLOTS:
  void onResponse(uint response, const QVariantMap& results) {
    if (response == 0) {
      const QString uri = results.value(QStringLiteral("uri")).toString();
      if (uri.isEmpty()) {
        finish({{}, QStringLiteral("The screenshot portal answered without a picture"), true});
      } else {
        finish({uri, {}, false});
      }
    } else if (response == 1) {
      finish({{}, QStringLiteral("The screenshot was cancelled on this computer"), false});
    } else {
      finish({{},
              QStringLiteral("The screenshot portal failed to take the picture (response %1)").arg(response),
              true});
    }
  }

 private:
  void subscribe(const QString& path) {
    unsubscribe();
    // Any sender: the portal's unique name is not known before it answers, and it may be starting now.
    m_bus.connect(QString(), path, kRequestInterface, QStringLiteral("Response"), this,
                  SLOT(onResponse(uint, QVariantMap)));
    m_subscribed = path;
  }

  void unsubscribe() {
    if (m_subscribed.isEmpty()) return;
    m_bus.disconnect(QString(), m_subscribed, kRequestInterface, QStringLiteral("Response"), this,
                     SLOT(onResponse(uint, QVariantMap)));
    m_subscribed.clear();
  }

  void finish(PortalAnswer answer) {
    if (m_done) return;
    m_done = true;
    m_timeout.stop();
    unsubscribe();
    m_answer = std::move(answer);
    Q_EMIT finished();
  }

  QDBusConnection m_bus;
  QTimer m_timeout;
  QString m_subscribed;
  bool m_done = false;
  PortalAnswer m_answer;
};

bool isWaylandSession(const QProcessEnvironment& environment) {
  return environment.value(QStringLiteral("XDG_SESSION_TYPE")).compare(u"wayland", Qt::CaseInsensitive) ==
             0 ||
         !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty();
}

namespace portal {

QString requestPath(const QString& uniqueName, const QString& token) {
  QString sender = uniqueName;
  if (sender.startsWith(QLatin1Char(':'))) sender.remove(0, 1);
  sender.replace(QLatin1Char('.'), QLatin1Char('_'));
  return QStringLiteral("/org/freedesktop/portal/desktop/request/") + sender + QLatin1Char('/') + token;
}

QImage cropToMonitor(const QImage& desktop, const QList<QRect>& monitors, int index, QString* error) {
  if (index < 0 || index >= monitors.size()) {
    if (error) *error = QStringLiteral("No monitor %1 (%2 available)").arg(index).arg(monitors.size());
    return {};
  }
  QRect logicalDesktop;
  for (const QRect& monitor : monitors) logicalDesktop |= monitor;
  if (logicalDesktop.isEmpty() || desktop.isNull()) {
    if (error) *error = QStringLiteral("The screenshot portal's picture is empty");
    return {};
  }
  const double scaleX = static_cast<double>(desktop.width()) / logicalDesktop.width();
  const double scaleY = static_cast<double>(desktop.height()) / logicalDesktop.height();
  const QRect logical = monitors[index].translated(-logicalDesktop.topLeft());
  const int left = static_cast<int>(std::lround(logical.x() * scaleX));
  const int top = static_cast<int>(std::lround(logical.y() * scaleY));
  const int right = static_cast<int>(std::lround((logical.x() + logical.width()) * scaleX));
  const int bottom = static_cast<int>(std::lround((logical.y() + logical.height()) * scaleY));
  const QRect area = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) & desktop.rect();
  if (area.isEmpty()) {
    if (error) *error = QStringLiteral("Monitor %1 lies outside the screenshot portal's picture").arg(index);
    return {};
  }
  if (area == desktop.rect()) return desktop;
  return desktop.copy(area);
}

bool othersCanRead(const QString& path) {
  QFileInfo info(path);
  if (!info.exists() || !info.permission(QFileDevice::ReadOther)) return false;
  QDir folder = info.absoluteDir();
  while (true) {
    if (!QFileInfo(folder.absolutePath()).permission(QFileDevice::ExeOther)) return false;
    if (folder.isRoot()) return true;
    if (!folder.cdUp()) return true;
  }
}

QImage readPicture(const QString& path, QString* error) {
  QImageReader reader(path);
  // 16384 x 16384 pixels of four bytes: larger than any desktop, small enough to refuse a bomb.
  reader.setAllocationLimit(1024);
  QImage image = reader.read();
  if (image.isNull() && error) {
    *error = QStringLiteral("Could not read the screenshot portal's picture ") + path + QStringLiteral(": ") +
             reader.errorString();
  }
  return image;
}

}  // namespace portal

PortalCaptureBackend::PortalCaptureBackend()
    : PortalCaptureBackend(QDBusConnection::sessionBus(), Options()) {}

PortalCaptureBackend::PortalCaptureBackend(QDBusConnection bus, Options options)
    : m_bus(std::move(bus)), m_options(std::move(options)) {}

PortalCaptureBackend::~PortalCaptureBackend() = default;

QList<QRect> PortalCaptureBackend::monitors() const {
  return m_options.monitors ? m_options.monitors() : monitorGeometries();
}

int PortalCaptureBackend::monitorCount() { return static_cast<int>(monitors().size()); }

namespace {

// The call finishes from inside one of its own slots: it goes once that slot has returned.
struct DeleteLater {
  void operator()(QObject* object) const { object->deleteLater(); }
};

QCoro::Task<PortalAnswer> callPortal(QDBusConnection bus, std::chrono::milliseconds timeout) {
  std::unique_ptr<PortalScreenshotCall, DeleteLater> call(new PortalScreenshotCall(std::move(bus), timeout));
  call->start();
  if (!call->done()) co_await qCoro(call.get(), &PortalScreenshotCall::finished);
  co_return PortalAnswer(call->answer());
}

// Reading, cropping and removing the file: off the event loop, a whole desktop takes tens of ms to decode.
CaptureGrab pictureOfMonitor(const QString& uri, const QList<QRect>& monitors, int monitor) {
  const QUrl url(uri);
  if (!url.isLocalFile()) {
    return CaptureGrab::failure(
        QStringLiteral("The screenshot portal gave a picture that is no local file: ") + uri);
  }
  const QString path = url.toLocalFile();
  QString error;
  const QImage desktop = portal::readPicture(path, &error);
  // Where other users could read it (a fixed file in the shared temporary folder), the copy goes.
  if (portal::othersCanRead(path) && !QFile::remove(path)) {
    logger().warning(QStringLiteral("Could not remove the screenshot portal's picture ") + path);
  }
  if (desktop.isNull()) return CaptureGrab::failure(error);
  QImage image = portal::cropToMonitor(desktop, monitors, monitor, &error);
  if (image.isNull()) return CaptureGrab::failure(error);
  if (image.format() != QImage::Format_RGB32 && image.format() != QImage::Format_ARGB32) {
    image = image.convertToFormat(QImage::Format_RGB32);
  }
  return CaptureGrab::success(std::move(image));
}

}  // namespace

QCoro::Task<CaptureGrab> PortalCaptureBackend::grab(int modeOrMonitor, bool includeCursor) {
  Q_UNUSED(includeCursor);  // the portal decides whether its picture shows the cursor
  if (modeOrMonitor == kActiveWindowCapture) {
    co_return CaptureGrab::failure(
        QStringLiteral("Window capture is not available on a Wayland session: the "
                       "desktop asks its user for every window"));
  }
  const QList<QRect> monitors = this->monitors();
  if (modeOrMonitor < 0 || modeOrMonitor >= monitors.size()) {
    co_return CaptureGrab::failure(
        QStringLiteral("No monitor %1 (%2 available)").arg(modeOrMonitor).arg(monitors.size()));
  }
  QElapsedTimer clock;
  clock.start();
  PortalAnswer answer = co_await callPortal(m_bus, m_options.callTimeout);
  if (answer.uri.isEmpty() && answer.worthRetry) {
    logger().info(QStringLiteral("The screenshot portal failed once, trying again: ") + answer.error);
    co_await QCoro::sleepFor(m_options.retryDelay);
    answer = co_await callPortal(m_bus, m_options.callTimeout);
  }
  if (answer.uri.isEmpty()) co_return CaptureGrab::failure(answer.error);
  const qint64 portalMs = clock.restart();
  // Named before it is awaited (docs/DEVELOPING.md, "Compiler pitfalls").
  auto reading = QtConcurrent::run(
      [uri = answer.uri, monitors, modeOrMonitor] { return pictureOfMonitor(uri, monitors, modeOrMonitor); });
  CaptureGrab grabbed = co_await reading;
  if (grabbed.ok()) {
    logger().info(QStringLiteral("Screenshot portal: picture in %1 ms, read in %2 ms")
                      .arg(portalMs)
                      .arg(clock.elapsed()));
  }
  co_return grabbed;
}

}  // namespace calvane

#include "PortalCapture.moc"
