#pragma once

#include <QDir>
#include <QFile>
#include <QImage>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "capture/CaptureBackend.h"
#include "capture/CaptureJob.h"
#include "gallery/GalleryService.h"
#include "settings/PersistenceService.h"
#include "settings/SettingsNotifier.h"
#include "settings/SettingsTestSupport.h"
#include "state/Container.h"
#include "support/TestSupport.h"

namespace calvane::test {

// A screen grab that hands out a fixed picture (or fails) and records what it was asked for.
class FakeCaptureBackend : public CaptureBackend {
 public:
  struct Call {
    int modeOrMonitor;
    bool includeCursor;
  };

  int monitorCount() override { return monitors; }
  QCoro::Task<CaptureGrab> grab(int modeOrMonitor, bool includeCursor) override {
    calls.push_back({modeOrMonitor, includeCursor});
    if (!succeed) co_return CaptureGrab::failure(QStringLiteral("grab refused"));
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    co_return CaptureGrab::success(image);
  }

  int monitors = 2;
  bool succeed = true;
  std::vector<Call> calls;
};

// A store of its own, the container around it, and fakes for the grab and the way back to the peer.
// `events` tells the order in which the job touched the outside world.
class CaptureFixture {
 public:
  CaptureFixture() {
    persistence = store.init();
    services->now = [this] { return now; };
    services->sendFiles = [this](QList<CrossFile> files, QString pairId, QString sessionId,
                                 Device target) -> QCoro::Task<bool> {
      events << QStringLiteral("send");
      sent.push_back({files, pairId, sessionId, target,
                      QFile::exists(files.value(0).path.value_or(QString())), galleryItems().size()});
      co_return sendSucceeds;
    };
    services->sendNotify = [this](QString text, QString pairId, Device target) -> QCoro::Task<> {
      events << QStringLiteral("notify");
      notified.push_back({text, pairId, target});
      co_return;
    };
    container = std::make_unique<state::Container>(std::vector<state::Override>{
        persistenceProvider.overrideWithShared(persistence),
        captureBackendProvider.overrideWithShared(backend),
        captureServicesProvider.overrideWithShared(services),
    });
  }

  void setSettings(bool saveRemoteCaptures, bool includeCursor) {
    auto& settings = container->read(settingsProvider);
    run(settings.setSaveRemoteCaptures(saveRemoteCaptures));
    run(settings.setIncludeCursor(includeCursor));
  }

  QString galleryDir() const { return persistence->galleryDirectory(); }
  QStringList galleryFiles() const { return QDir(galleryDir()).entryList(QDir::Files | QDir::Hidden); }
  QList<GalleryItem> galleryItems() const { return container->read(galleryProvider).state(); }

  struct Sent {
    QList<CrossFile> files;
    QString pairId;
    QString sessionId;
    Device target;
    bool fileExisted;
    qsizetype galleryItemsBefore;
  };
  struct Notified {
    QString text;
    QString pairId;
    Device target;
  };

  StoreFixture store;
  std::shared_ptr<PersistenceService> persistence;
  std::shared_ptr<FakeCaptureBackend> backend = std::make_shared<FakeCaptureBackend>();
  std::shared_ptr<CaptureServices> services = std::make_shared<CaptureServices>();
  std::unique_ptr<state::Container> container;
  QDateTime now = QDateTime(QDate(2024, 5, 7), QTime(9, 4, 3));
  bool sendSucceeds = true;
  QStringList events;
  std::vector<Sent> sent;
  std::vector<Notified> notified;
};

}  // namespace calvane::test
