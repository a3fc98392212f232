/*
 * Runs capture code against a private store with the grab, the clock and the sending replaced, so
 * that a test can trigger a capture and read back what happened. The constructor of CaptureFixture
 * puts these fakes into the container, through which the code under test finds them. A grab is
 * answered from the backend's public switches, and a send or notify is written into the fixture's
 * lists. Tests may flip the switches between captures. The fake sender keeps a reference to the
 * fixture, so it must not be used once the fixture is gone.
 */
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
#include "capture/ScreenCapture.h"
#include "gallery/GalleryService.h"
#include "protocol/SendService.h"
#include "settings/PersistenceService.h"
#include "settings/SettingsNotifier.h"
#include "settings/SettingsTestSupport.h"
#include "state/Container.h"
#include "support/TestSupport.h"

namespace calvane::test {

// A screen grab that hands out a fixed picture (or fails) and records what it was asked for. Without
// `otherWindow` there is no window but our own, and the active window's grab finds none.
class FakeCaptureBackend : public CaptureBackend {
 public:
  struct Call {
    int modeOrMonitor;
    bool includeCursor;
  };

  int monitorCount() override { return monitors; }
  QCoro::Task<CaptureGrab> grab(int modeOrMonitor, bool includeCursor) override {
    // Recorded before any refusal, so failed grabs show up in `calls` too.
    calls.push_back({modeOrMonitor, includeCursor});
    // Checked before the window case: with both switches off, an active-window grab fails with
    // "grab refused", not with noWindow.
    if (!succeed) co_return CaptureGrab::failure(QStringLiteral("grab refused"));
    // Monitor indexes are not compared with `monitors`: while that is 2, a grab of monitor 7 still
    // succeeds.
    if (modeOrMonitor == kActiveWindowCapture && !otherWindow)
      co_return CaptureGrab::failure(QStringLiteral("no window to capture"), GrabFailure::noWindow);
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(QColor(10, 200, 30));
    co_return CaptureGrab::success(image);
  }

  int monitors = 2;
  bool succeed = true;
  bool otherWindow = true;
  std::vector<Call> calls;
};

// Declared ahead because the two classes need each other: the sender stores a reference to the
// fixture, and the fixture's constructor creates the sender.
class CaptureFixture;

// The way back to the peer, played by the fixture: sends and notifies are recorded, nothing leaves.
class FakeSendService : public SendService {
 public:
  FakeSendService(state::Container& container, CaptureFixture& fixture) : SendService(container), m_fixture(fixture) {}
  QCoro::Task<SessionStatus> sendFiles(QList<CrossFile> files, QString pairId, QString sessionId,
                                       Device target) override;
  QCoro::Task<> sendNotify(QString text, QString pairId, Device target,
                           std::optional<QString> reason = std::nullopt) override;

 private:
  CaptureFixture& m_fixture;
};

// A store of its own, the container around it, and fakes for the grab, the clock and the way back to
// the peer. `events` tells the order in which the job touched the outside world.
class CaptureFixture {
 public:
  CaptureFixture() {
    // Must come first, since the overrides below copy this pointer into the container.
    persistence = store.init();
    container = std::make_unique<state::Container>(std::vector<state::Override>{
        persistenceProvider.overrideWithShared(persistence),
        captureBackendProvider.overrideWithShared(backend),
        screenshotClockProvider.overrideWithValue(ScreenshotClock{[this] { return now; }}),
        sendServiceProvider.overrideWith(
            [this](state::Container& c) -> std::shared_ptr<SendService> {
              return std::make_shared<FakeSendService>(c, *this);
            }),
    });
  }

  void setSettings(bool saveRemoteCaptures, bool includeCursor) {
    auto& settings = container->read(settingsProvider);
    run(settings.setSaveRemoteCaptures(saveRemoteCaptures));
    run(settings.setIncludeCursor(includeCursor));
  }

  QString galleryDir() const { return persistence->galleryDirectory(); }
  // Hidden files are listed as well, so a leftover dot file would be noticed.
  QStringList galleryFiles() const { return QDir(galleryDir()).entryList(QDir::Files | QDir::Hidden); }
  QList<GalleryItem> galleryItems() const { return container->read(galleryProvider).state().toList(); }

  struct Sent {
    QList<CrossFile> files;
    QString pairId;
    QString sessionId;
    Device target;
    // This and the next field are taken during the send, so they show whether the file and its
    // gallery item came before it.
    bool fileExisted;
    qsizetype galleryItemsBefore;
  };
  struct Notified {
    QString text;
    QString pairId;
    Device target;
    std::optional<QString> reason;
  };

  StoreFixture store;
  std::shared_ptr<PersistenceService> persistence;
  std::shared_ptr<FakeCaptureBackend> backend = std::make_shared<FakeCaptureBackend>();
  // Declared after the store and the backend, so it is destroyed before them.
  std::unique_ptr<state::Container> container;
  // Single-digit parts reveal missing zero padding in names built from the time. The clock
  // override reads this field on each call, so a test can change it later.
  QDateTime now = QDateTime(QDate(2024, 5, 7), QTime(9, 4, 3));
  bool sendSucceeds = true;
  QStringList events;
  std::vector<Sent> sent;
  std::vector<Notified> notified;
};

inline QCoro::Task<SessionStatus> FakeSendService::sendFiles(QList<CrossFile> files, QString pairId,
                                                             QString sessionId, Device target) {
  m_fixture.events << QStringLiteral("send");
  // For an empty list, value(0) gives a default CrossFile instead of asserting.
  m_fixture.sent.push_back({files, pairId, sessionId, target,
                            QFile::exists(files.value(0).path.value_or(QString())),
                            m_fixture.galleryItems().size()});
  co_return m_fixture.sendSucceeds ? SessionStatus::finished : SessionStatus::finishedWithErrors;
}

inline QCoro::Task<> FakeSendService::sendNotify(QString text, QString pairId, Device target,
                                                 std::optional<QString> reason) {
  m_fixture.events << QStringLiteral("notify");
  m_fixture.notified.push_back({text, pairId, target, reason});
  co_return;
}

}  // namespace calvane::test
