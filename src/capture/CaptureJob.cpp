#include "capture/CaptureJob.h"

#include <QFile>
#include <QFileInfo>
#include <exception>

#include "capture/CaptureBackend.h"
#include "capture/EventLoopLateness.h"
#include "capture/ScreenCapture.h"
#include "common/Log.h"
#include "gallery/GalleryService.h"
#include "model/FileNaming.h"
#include "model/FileType.h"
#include "protocol/SendService.h"
#include "settings/PersistenceService.h"
#include "settings/SettingsNotifier.h"

namespace calvane {

namespace {

const Logger& logger() {
  static const Logger instance(QStringLiteral("CaptureJob"));
  return instance;
}

QString errorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

}  // namespace

bool transferReachedRequester(SessionStatus status) {
  switch (status) {
    case SessionStatus::declined:
    case SessionStatus::recipientBusy:
    case SessionStatus::finishedWithErrors:
      return false;
    case SessionStatus::waiting:
    case SessionStatus::sending:
    case SessionStatus::finished:
    case SessionStatus::canceledByReceiver:
      return true;
  }
  return true;
}

int monitorForRequest(std::optional<int> requested, int monitorCount) {
  const int index = requested.value_or(0);
  return index >= 0 && index < monitorCount ? index : 0;
}

int modeOrMonitorForRequest(const CaptureDto& request, int monitorCount) {
  if (request.isWindowCapture()) return kActiveWindowCapture;
  return monitorForRequest(request.monitor, monitorCount);
}

namespace {

QCoro::Task<> captureAndSend(state::Container& container, CaptureDto request, QString callerAddress,
                             FavoriteDevice favorite) {
  // The route only starts jobs for paired favourites; without the pair id nothing can reach the requester.
  if (!favorite.pairId) {
    logger().warning(QStringLiteral("Capture ") + escapeControlCharacters(request.captureId) +
                     QStringLiteral(" dropped: the device is not paired"));
    co_return;
  }
  const QString pairId = *favorite.pairId;
  EventLoopLateness lateness;
  const Device target = Device::fromFavorite(favorite, callerAddress);
  const auto sender = container.readShared(sendServiceProvider);
  const auto backend = container.readShared(captureBackendProvider);
  const SettingsState settings = container.read(settingsProvider).state();
  const QString galleryDirectory = container.read(persistenceProvider).galleryDirectory();
  // The picture goes back over connections that open while the screen is grabbed and encoded.
  sender->warmUpload(target);

  const auto notifyFailure = [&](QString reason) -> QCoro::Task<> {
    logger().warning(QStringLiteral("Capture ") + escapeControlCharacters(request.captureId) +
                     QStringLiteral(" failed: ") + reason);
    // Built before the co_await (docs/DEVELOPING.md, "Compiler pitfalls").
    std::optional<QString> why(std::move(reason));
    co_await sender->sendNotify(request.captureId, pairId, target, std::move(why));
  };

  const QDateTime now = container.read(screenshotClockProvider).now();
  std::exception_ptr namingError;
  QString path;
  try {
    // Taken on disk at once: a second capture within the same second gets the next name, never this one.
    path = reserveUniqueFilePath(galleryDirectory, screenshotFileName(now));
  } catch (...) {
    namingError = std::current_exception();
  }
  if (namingError) {
    logger().warning(QStringLiteral("No file for capture ") + escapeControlCharacters(request.captureId),
                     errorText(namingError));
    const QString why = QStringLiteral("No file for the picture: ") + errorText(namingError);
    co_await notifyFailure(why);
    co_return;
  }
  const QString fileName = QFileInfo(path).fileName();
  const bool includeCursor = request.includeCursor.value_or(settings.includeCursor);
  const int modeOrMonitor = modeOrMonitorForRequest(request, backend->monitorCount());

  const ScreenshotResult shot = co_await captureScreen(backend, path, includeCursor, modeOrMonitor);
  if (!shot) {
    dropEmptyReservation(path);
    co_await ensureCaptureAccess();
    co_await notifyFailure(shot.reason);
    co_return;
  }

  if (settings.saveRemoteCaptures) {
    // Stored before the transfer starts, so the picture stays in the gallery whatever the transfer does.
    std::exception_ptr storeError;
    UpsertGalleryItemAction upsert{GalleryItem::create(fileName, now.toUTC())};
    try {
      co_await container.read(galleryProvider).dispatch(std::move(upsert));
    } catch (...) {
      storeError = std::current_exception();
    }
    if (storeError)
      logger().warning(QStringLiteral("Could not add ") + fileName + QStringLiteral(" to the gallery"),
                       errorText(storeError));
  }

  CrossFile file;
  file.name = fileName;
  file.fileType = fileTypeFromName(fileName);
  file.size = QFileInfo(path).size();
  file.path = path;
  file.timestamp = now.toUTC();
  QList<CrossFile> files;
  files.append(file);
  bool delivered = false;
  std::exception_ptr sendError;
  try {
    const SessionStatus status = co_await sender->sendFiles(files, pairId, request.captureId, target);
    delivered = transferReachedRequester(status);
  } catch (...) {
    sendError = std::current_exception();
  }
  if (sendError)
    logger().warning(QStringLiteral("Sending capture ") + escapeControlCharacters(request.captureId) +
                         QStringLiteral(" failed"),
                     errorText(sendError));

  if (!settings.saveRemoteCaptures) QFile::remove(path);
  logger().info(QStringLiteral("Capture %1 served: the event loop waited at most %2 ms")
                    .arg(escapeControlCharacters(request.captureId))
                    .arg(lateness.longestMs()));
  if (!delivered) {
    const QString why = QStringLiteral("The picture could not be sent");
    co_await notifyFailure(why);
  }
}

}  // namespace

QCoro::Task<> runCaptureJob(state::Container& container, CaptureDto request, QString callerAddress,
                            FavoriteDevice favorite) {
  // Started from a timer with nobody to hand an error to: whatever escapes ends here.
  const QString captureId = request.captureId;
  std::exception_ptr error;
  try {
    co_await captureAndSend(container, std::move(request), std::move(callerAddress), std::move(favorite));
  } catch (...) {
    error = std::current_exception();
  }
  if (error)
    logger().warning(
        QStringLiteral("Capture job ") + escapeControlCharacters(captureId) + QStringLiteral(" failed"),
        errorText(error));
}

QCoro::Task<> CaptureJob::respond(CaptureDto request, FavoriteDevice favorite, QString callerAddress) {
  return runCaptureJob(m_container, std::move(request), std::move(callerAddress), std::move(favorite));
}

}  // namespace calvane
