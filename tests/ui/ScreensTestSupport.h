/*
 * Sets up what the capture and device pages need to run without a network, a screen grab or a real
 * window. The fixture puts its fake feed and its recording seams into a container as overrides;
 * controllers built on that container call the seams, and the tests read the recorded calls from
 * the fixture's fields. Seams are shared with the container, so a test can replace one of their
 * functions after the fixture is built.
 */
#pragma once

#include <QList>
#include <QString>

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "model/Device.h"
#include "model/FavoriteDevice.h"
#include "settings/DeviceRawInfo.h"
#include "ui/capture/CaptureController.h"
#include "ui/FakeNearbyDevicesFeed.h"
#include "ui/devices/NearbyDevicesController.h"
#include "ui/pairing/PairingRequestController.h"
#include "ui/UiTestSupport.h"

namespace calvane::test {

// Port and model are fixed, so peers differ only in what the caller passes. An empty alias is made
// from the fingerprint, "Peer a" for "a"; it is read from d because the parameter has been moved
// from by then.
inline Device peer(QString ip, QString fingerprint, DeviceType type = DeviceType::windows,
                   std::optional<int> monitors = std::nullopt, QString alias = {}) {
  Device d;
  d.ip = std::move(ip);
  d.port = 41283;
  d.fingerprint = std::move(fingerprint);
  d.alias = alias.isEmpty() ? QStringLiteral("Peer ") + d.fingerprint : alias;
  d.deviceModel = QStringLiteral("Model");
  d.deviceType = type;
  d.monitorCount = monitors;
  return d;
}

// The ids are derived from the fingerprint, so favourites made twice from one device carry the
// same ids. With `paired` false the pair id stays empty, which makes a favourite that is saved but
// not paired.
inline FavoriteDevice favoriteOf(const Device& d, bool paired = true) {
  FavoriteDevice f;
  f.id = QStringLiteral("id-") + d.fingerprint;
  f.fingerprint = d.fingerprint;
  f.ip = d.ip;
  f.port = d.port;
  f.alias = d.alias;
  f.deviceType = d.deviceType;
  if (paired) f.pairId = QStringLiteral("pair-") + d.fingerprint;
  return f;
}

// The screens' container over a temporary store: a hand-filled registry, this computer with
// `monitors` displays, and seams that record what the pages asked for.
struct ScreensFixture {
  // The seams capture `this`, so the fixture has to stay at the address where it was built.
  explicit ScreensFixture(std::optional<int> monitors = 1) {
    feed = std::make_shared<FakeNearbyDevicesFeed>();
    capture = std::make_shared<CapturePageSeams>();
    capture->captureTarget = [this](Device d, std::optional<int> m) -> QCoro::Task<> {
      captures.emplace_back(std::move(d), m);
      co_return;
    };
    capture->setMonitor = [this](FavoriteDevice f, std::optional<int> m) -> QCoro::Task<> {
      monitorsSet.emplace_back(f.fingerprint, m);
      co_return;
    };
    capture->ensureCaptureAccess = []() -> QCoro::Task<bool> { co_return true; };
    capture->mainWindowVisible = [this] { return windowVisible; };
    capture->hideMainWindow = [this] {
      windowVisible = false;
      events.push_back(QStringLiteral("hide"));
    };
    capture->showMainWindow = [this] {
      windowVisible = true;
      events.push_back(QStringLiteral("show"));
    };
    capture->delay = [this](int ms) -> QCoro::Task<> {
      // Notes the wait without waiting, so a test can check its length and its place among the
      // other events at no cost in time.
      events.push_back(QStringLiteral("wait %1").arg(ms));
      co_return;
    };
    capture->captureLocal = [this](int mode, bool cursor) -> QCoro::Task<LocalCapture> {
      // The flag prints as 0 or 1: "capture 1 0" is mode 1 without the cursor.
      events.push_back(QStringLiteral("capture %1 %2").arg(mode).arg(cursor));
      co_return localResult ? LocalCapture::of(*localResult) : LocalCapture::failure(localFailure);
    };
    capture->openImageViewer = [this](QList<GalleryItem> items, int index, QString tag) {
      viewerItems = items;
      viewerTag = tag;
      events.push_back(QStringLiteral("viewer %1").arg(index));
    };
    capture->showError = [this](const QString& t) { errors.push_back(t); };
    capture->showInfo = [this](const QString& t, std::optional<SnackBarAction> a) {
      infos.push_back(t);
      infoAction = std::move(a);
    };
    capture->openUrl = [this](const QUrl& url) { openedUrls.push_back(url); };

    dialogs = std::make_shared<DeviceDialogSeams>();
    dialogs->pair = [this](Device d, bool confirm) -> QCoro::Task<> {
      pairings.emplace_back(std::move(d), confirm);
      co_return;
    };
    dialogs->closeDialog = [this](int id) {
      closedDialogs.push_back(id);
      events.push_back(QStringLiteral("close dialog"));
    };
    dialogs->dialogShown = [this](int id) {
      // A dialog counts as shown until its id has been closed, so an id that was never opened
      // counts as shown too.
      return std::find(closedDialogs.begin(), closedDialogs.end(), id) == closedDialogs.end();
    };
    dialogs->openAddDeviceDialog = [this] { events.push_back(QStringLiteral("open add device")); };

    DeviceRawInfo raw{DeviceType::windows, QStringLiteral("Test PC"), monitors};
    // Shares the store with the container inside `shell` but is a separate one: a notifier read
    // from here is not the one read from there.
    container = std::make_unique<state::Container>(std::vector<state::Override>{
        persistenceProvider.overrideWithShared(shell.persistence),
        nearbyDevicesFeedProvider.overrideWithShared(feed),
        capturePageSeamsProvider.overrideWithShared(capture),
        deviceDialogSeamsProvider.overrideWithShared(dialogs),
        deviceRawInfoProvider.overrideWithValue(raw),
    });
  }

  // Declared before the container, so the store and its temporary folder are destroyed after it.
  ShellFixture shell;
  std::shared_ptr<FakeNearbyDevicesFeed> feed;
  std::shared_ptr<CapturePageSeams> capture;
  std::shared_ptr<DeviceDialogSeams> dialogs;
  std::unique_ptr<state::Container> container;

  std::vector<std::pair<Device, std::optional<int>>> captures;
  std::vector<std::pair<QString, std::optional<int>>> monitorsSet;
  std::vector<std::pair<Device, bool>> pairings;
  std::vector<int> closedDialogs;
  std::vector<QString> events;
  std::vector<QString> errors;
  std::vector<QString> infos;
  std::optional<SnackBarAction> infoAction;
  std::vector<QUrl> openedUrls;
  QList<GalleryItem> viewerItems;
  QString viewerTag;
  bool windowVisible = true;
  // Set it to make the local capture succeed; while it is empty the capture fails with
  // localFailure.
  std::optional<GalleryItem> localResult;
  GrabFailure localFailure = GrabFailure::fault;  // why the local capture fails without localResult
};

}  // namespace calvane::test
