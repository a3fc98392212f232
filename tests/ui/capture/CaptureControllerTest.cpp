/*
 * Drives the capture page's controller over ScreensFixture. A test changes the registry,
 * favourites, settings or server state in the container and then reads the rows and flags the
 * controller works out from them, or the calls its seams recorded. The first tests check the
 * functions behind the rows without a controller. Rows are often read right after a change, with
 * no event loop in between, so the controller has to update them at once.
 */
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "gallery/GalleryService.h"
#include "protocol/ProgressNotifier.h"
#include "protocol/ServerNotifier.h"
#include "security/FavoritesNotifier.h"
#include "settings/SettingsNotifier.h"
#include "common/Utils.h"
#include "support/TestSupport.h"
#include "ui/capture/CaptureController.h"
#include "ui/capture/CapturePageModel.h"
#include "ui/controls/KeyedListModel.h"
#include "ui/ScreensTestSupport.h"

namespace calvane {
namespace {

using test::favoriteOf;
using test::peer;

QStringList ipsOf(const QList<Device>& devices) {
  QStringList ips;
  for (const auto& d : devices) ips.append(d.ip);
  return ips;
}

// Numbers the files f1, f2 and so on in list order under session s1; progress entries have to use
// the same keys. The sender's ip decides which card the upload belongs to.
ReceiveSessionState sessionFrom(const QString& ip, QList<std::pair<qint64, FileStatus>> files) {
  ReceiveSessionState s;
  s.sessionId = QStringLiteral("s1");
  s.sender = peer(ip, "a");
  int n = 0;
  for (const auto& [size, status] : files) {
    ReceivingFile f;
    f.file.id = QStringLiteral("f%1").arg(++n);
    f.file.size = size;
    f.status = status;
    s.files.insert(f.file.id, f);
  }
  return s;
}

TEST(CaptureTargetsTest, UploadProgressOfTheSendingDeviceOnly) {
  ProgressNotifier::ProgressMap progress;
  progress[QStringLiteral("s1")][QStringLiteral("f1")] = 0.5;
  const auto session = sessionFrom("10.0.0.1", {{100, FileStatus::sending}, {300, FileStatus::queue}});
  // Progress is weighted by size: half of the 100 bytes being sent and none of the 300 queued make
  // 50 of 400, or 0.125.
  EXPECT_EQ(uploadProgressFrom(session, "10.0.0.1", progress), 50.0 / 400.0);
  EXPECT_EQ(uploadProgressFrom(session, "10.0.0.2", progress), std::nullopt);
  EXPECT_EQ(uploadProgressFrom(std::nullopt, "10.0.0.1", progress), std::nullopt);
  // The map still holds 0.5 for f1, so 0.0 shows that a skipped file's progress is left out. The
  // result is a number and not empty, because the session does come from this address.
  const auto skipped = sessionFrom("10.0.0.1", {{100, FileStatus::skipped}});
  EXPECT_EQ(uploadProgressFrom(skipped, "10.0.0.1", progress), 0.0);
}

TEST(CaptureTargetsTest, RowsShowMonitorButtonsOnlyForFavouritesWithSeveralMonitorsInScreenMode) {
  const Device three = peer("10.0.0.1", "a", DeviceType::windows, 3);
  const Device one = peer("10.0.0.2", "b", DeviceType::windows, 1);
  // Monitors count from 0, so 2 is the last of three.
  const QList<FavoriteDevice> favorites{favoriteOf(three).withMonitor(2).withEditedAlias(QStringLiteral("Desk")),
                                        favoriteOf(one)};
  struct Case {
    const char* name;
    Device device;
    QList<FavoriteDevice> favorites;
    bool window;
    std::optional<int> monitor;
  };
  // An empty monitor means that the row has no monitor button; 0 is what a favourite gets when it
  // has no monitor remembered.
  const Case cases[] = {
      {"remembered monitor", three, favorites, false, 2},
      {"no remembered monitor", three, {favoriteOf(three)}, false, 0},
      {"window mode", three, favorites, true, std::nullopt},
      {"one monitor", one, favorites, false, std::nullopt},
      {"no favourite", three, {}, false, std::nullopt},
  };
  for (const auto& k : cases) EXPECT_EQ(captureRowFor(k.device, k.favorites, k.window, {}).monitor, k.monitor) << k.name;

  const auto named = captureRowFor(three, favorites, false, {});
  EXPECT_EQ(named.name, QStringLiteral("Desk"));
  EXPECT_TRUE(named.paired);
  // A favourite without a pair id is saved but not paired, and its row must not claim otherwise.
  const auto saved = captureRowFor(three, {favoriteOf(three, false)}, false, {});
  EXPECT_FALSE(saved.paired);
  // The edited alias belongs to the favourite; without one the row falls back to the name the peer
  // gives itself.
  EXPECT_EQ(captureRowFor(three, {}, false, {}).name, three.alias);

  EXPECT_EQ(nextMonitor(0, 3), 1);
  EXPECT_EQ(nextMonitor(2, 3), 0);
  // No choice yet, or one beyond the displays present (3 with only two), falls back to the first.
  // With one display, or an unknown number, there is nothing to choose and the result is empty.
  EXPECT_EQ(fitThisDeviceMonitor(std::nullopt, 2), 0);
  EXPECT_EQ(fitThisDeviceMonitor(3, 2), 0);
  EXPECT_EQ(fitThisDeviceMonitor(1, 2), 1);
  EXPECT_EQ(fitThisDeviceMonitor(1, 1), std::nullopt);
  EXPECT_EQ(fitThisDeviceMonitor(1, std::nullopt), std::nullopt);
}

class CaptureControllerTest : public ::testing::Test {
 protected:
  // The mode is held outside the fixture and outlives it. Checking it here points at a leftover
  // from an earlier test instead of letting this one fail in some odd place.
  void SetUp() override {
    ASSERT_EQ(captureTargetKind(), 0) << "a test before left window mode on";
  }
  void TearDown() override {
    // Switching back needs a controller, and a test that closes the page has none left, hence the
    // check.
    if (captureTargetKind() != 0 && controller) test::run(controller->onCaptureModeChanged(0));
  }
  // Called by the tests and not by SetUp, because the number of displays is fixed when the
  // container is built. A second call starts over with empty records.
  void make(std::optional<int> monitors = 1) {
    fixture = std::make_unique<test::ScreensFixture>(monitors);
    controller = std::make_unique<CaptureController>(*fixture->container);
  }
  QVariantMap row(int i) const { return controller->visibleRows().get(i); }

  // Declared before the controller, so at the end of a test the container outlives the controller
  // that refers to it.
  std::unique_ptr<test::ScreensFixture> fixture;
  std::unique_ptr<CaptureController> controller;
};

TEST_F(CaptureControllerTest, ListFollowsTheRegistryFavouritesAndUploads) {
  make();
  const Device a = peer("10.0.0.1", "a", DeviceType::windows, 2);
  const Device b = peer("10.0.0.2", "b", DeviceType::mac);
  fixture->feed->setDevices({a, b});
  ASSERT_EQ(controller->visibleRows().count(), 2);
  EXPECT_EQ(row(0).value("title").toString(), a.alias + " *");  // not paired yet
  // -1 stands for "no monitor button" in the row's map, here because a is not a favourite yet.
  EXPECT_EQ(row(0).value("monitor").toInt(), -1);

  // b is saved before a although the registry lists a first, so the swapped rows below show that
  // favourites decide the order.
  test::run(fixture->container->read(favoritesProvider).dispatch(AddOrReplaceFavoriteAction(favoriteOf(b))));
  test::run(fixture->container->read(favoritesProvider).dispatch(AddOrReplaceFavoriteAction(favoriteOf(a))));
  EXPECT_EQ(row(0).value("ip").toString(), "10.0.0.2");
  EXPECT_EQ(row(0).value("title").toString(), b.alias);
  // a is now a favourite with two monitors and none remembered, so its button starts at 0.
  EXPECT_EQ(row(1).value("monitor").toInt(), 0);

  // An upload from a shows on a's card only.
  ServerState server;
  server.alias = "me";
  server.port = 41283;
  server.session = sessionFrom("10.0.0.1", {{200, FileStatus::sending}});
  fixture->container->read(serverProvider).setState(server);
  auto& progress = fixture->container->read(progressProvider);
  progress.setProgress("f1", "s1", 0.25);
  progress.notifyProgress();
  // The only file is a quarter done, so the card shows 0.25; -1 on the other card means that no
  // upload is shown.
  EXPECT_DOUBLE_EQ(row(1).value("progress").toDouble(), 0.25);
  EXPECT_DOUBLE_EQ(row(0).value("progress").toDouble(), -1);
}

// A paired peer that comes onto the page, or is paired while on it, has the connection for its capture
// request opened ahead; an unpaired one, or one already shown when the page is worked out again, does not.
TEST_F(CaptureControllerTest, PairedPeersComingOntoThePageAreWarmedOnce) {
  make();
  QStringList warmed;
  fixture->capture->warmTarget = [&](const Device& device) { warmed.append(device.ip); };
  const Device a = peer("10.0.0.1", "a");
  const Device b = peer("10.0.0.2", "b");
  const Device c = peer("10.0.0.3", "c");
  test::run(fixture->container->read(favoritesProvider).dispatch(AddOrReplaceFavoriteAction(favoriteOf(a))));
  // b is a favourite but has no pair id, so being saved must not be enough to warm it.
  test::run(fixture->container->read(favoritesProvider).dispatch(AddOrReplaceFavoriteAction(favoriteOf(b, false))));
  fixture->feed->setDevices({a, b});
  EXPECT_EQ(warmed, QStringList{"10.0.0.1"});
  // Neither the same list again nor a write of a setting brings a new card onto the page, so the
  // record has to stay as it is.
  fixture->feed->setDevices({a, b});
  test::run(fixture->container->read(settingsProvider).setHideUnpaired(false));
  EXPECT_EQ(warmed, QStringList{"10.0.0.1"});
  // c is paired before the registry knows it; there is no card to warm until the next list
  // contains it.
  test::run(fixture->container->read(favoritesProvider).dispatch(AddOrReplaceFavoriteAction(favoriteOf(c))));
  fixture->feed->setDevices({a, b, c});
  EXPECT_EQ(warmed, (QStringList{"10.0.0.1", "10.0.0.3"}));
  // Gone and back: warmed again.
  fixture->feed->setDevices({b, c});
  // a left with the list before, so it counts as new. c stayed on the page throughout and is not
  // warmed a second time.
  fixture->feed->setDevices({a, b, c});
  EXPECT_EQ(warmed, (QStringList{"10.0.0.1", "10.0.0.3", "10.0.0.1"}));
  // Shown unpaired, then paired on the page (the first capture follows right after): warmed then.
  test::run(fixture->container->read(favoritesProvider).dispatch(AddOrReplaceFavoriteAction(favoriteOf(b))));
  EXPECT_EQ(warmed, (QStringList{"10.0.0.1", "10.0.0.3", "10.0.0.1", "10.0.0.2"}));
}

// The page lists what discovery's capture targets give for the same registry, favourites and hiding
// settings: peers of an unknown kind are offered, phones and tablets never.
TEST_F(CaptureControllerTest, ListsDiscoverysCaptureTargets) {
  make();
  const Device a = peer("10.0.0.1", "a");
  const Device x = peer("10.0.0.2", "x", DeviceType::linux);
  const Device phone = peer("10.0.0.4", "p", DeviceType::android);
  const Device tablet = peer("10.0.0.5", "t", DeviceType::ios);
  const Device u = peer("10.0.0.6", "u", DeviceType::unknown);
  const QList<Device> devices{a, x, phone, tablet, u};
  fixture->feed->setDevices(devices);
  test::run(fixture->container->read(favoritesProvider).dispatch(AddOrReplaceFavoriteAction(favoriteOf(x))));
  auto& settings = fixture->container->read(settingsProvider);
  const auto ipsOfRows = [](const KeyedListModel& rows) {
    QStringList ips;
    for (int i = 0; i < rows.count(); ++i) ips.append(rows.get(i).value("ip").toString());
    return ips;
  };
  // Works out the expected split from the settings as they are at the moment of the call, so it
  // can be repeated after each change. The literal addresses checked besides it would catch the
  // case of both sides changing in the same way.
  const auto expectDiscoverysSplit = [&] {
    const auto& s = settings.state();
    const auto expected = computeCaptureTargets(devices, fixture->container->read(favoritesProvider).state(),
                                                false, s.hideUnpaired, s.hideDeviceTypes);
    EXPECT_EQ(controller->targets(), expected);
    EXPECT_EQ(ipsOfRows(controller->visibleRows()), ipsOf(expected.visibleDevices));
    EXPECT_EQ(ipsOfRows(controller->hiddenRows()), ipsOf(expected.hiddenDevices));
  };

  expectDiscoverysSplit();
  // x comes first as the only favourite; the others keep the registry's order, and the phone and
  // the tablet are in neither list.
  EXPECT_EQ(ipsOfRows(controller->visibleRows()), (QStringList{"10.0.0.2", "10.0.0.1", "10.0.0.6"}));
  test::run(settings.setHideUnpaired(true));
  expectDiscoverysSplit();
  // a and u are not paired, so they move to the hidden rows, while x stays visible because it is.
  EXPECT_EQ(ipsOfRows(controller->hiddenRows()), (QStringList{"10.0.0.1", "10.0.0.6"}));
  // x is paired and so passes the unpaired filter, but its type is now hidden as well, which
  // leaves no visible row.
  test::run(settings.setHiddenDeviceTypes({DeviceType::unknown, DeviceType::linux}));
  expectDiscoverysSplit();
  EXPECT_EQ(ipsOfRows(controller->visibleRows()), QStringList{});
}

TEST_F(CaptureControllerTest, TapCapturesWithTheCardsMonitorAndTheMonitorCycles) {
  make();
  const Device a = peer("10.0.0.1", "a", DeviceType::windows, 3);
  test::run(fixture->container->read(favoritesProvider).dispatch(AddOrReplaceFavoriteAction(favoriteOf(a).withMonitor(2))));
  fixture->feed->setDevices({a});

  // The card shows the favourite's remembered monitor, and the request has to carry that same
  // number.
  test::run(controller->captureDevice("10.0.0.1"));
  ASSERT_EQ(fixture->captures.size(), 1u);
  EXPECT_EQ(fixture->captures[0].first, a);
  EXPECT_EQ(fixture->captures[0].second, 2);

  // The seam only records the choice. The monitor in use is 2, the last of 0 to 2, so the next one
  // is 0.
  test::run(controller->cycleDeviceMonitor("10.0.0.1"));
  ASSERT_EQ(fixture->monitorsSet.size(), 1u);
  EXPECT_EQ(fixture->monitorsSet[0].second, 0);  // 3: wraps to 1:

  // Window mode: no monitor, the capture is asked for without one.
  test::run(controller->onCaptureModeChanged(1));
  EXPECT_EQ(fixture->container->read(settingsProvider).state().captureMode, 1);
  EXPECT_EQ(row(0).value("monitor").toInt(), -1);
  test::run(controller->captureDevice("10.0.0.1"));
  EXPECT_EQ(fixture->captures.back().second, std::nullopt);
  test::run(controller->captureDevice("10.9.9.9"));  // gone meanwhile
  // Still the two requests from before: an address without a card must not reach the seam.
  EXPECT_EQ(fixture->captures.size(), 2u);
}

TEST_F(CaptureControllerTest, ACardWaitsFromTheTapOnAndTakesNoSecondRequestMeanwhile) {
  make();
  const Device paired = peer("10.0.0.1", "a");
  const Device unpaired = peer("10.0.0.2", "b");
  test::run(fixture->container->read(favoritesProvider).dispatch(AddOrReplaceFavoriteAction(favoriteOf(paired))));
  fixture->feed->setDevices({paired, unpaired});
  // A silent peer: the request takes its time.
  fixture->capture->captureTarget = [this](Device d, std::optional<int> m) -> QCoro::Task<> {
    // Recorded before the wait, so a request already counts while it is under way.
    fixture->captures.emplace_back(std::move(d), m);
    co_await delayMillis(150);
  };
  const auto waitingOf = [this](const QString& ip) {
    // Looks the row up by its address and not by position, so the check does not depend on the
    // order of the cards.
    const auto& rows = controller->visibleRows();
    return rows.get(rows.indexOfKey(ip)).value("waiting").toString();
  };
  struct Case {
    const char* ip;
    QString waiting;
  };
  // The unpaired card's tap asks to pair: while its confirmation sheet asks, nothing has been sent and
  // the card claims no wait for an approval.
  const Case cases[] = {{"10.0.0.1", QStringLiteral("Asking for a screenshot…")}, {"10.0.0.2", QString()}};
  ASSERT_EQ(controller->visibleRows().count(), 2);
  for (const auto& c : cases) {
    fixture->captures.clear();
    EXPECT_EQ(waitingOf(c.ip), QString()) << c.ip;
    // The task is kept and not waited for. It runs until its first real wait, the 150 ms in the
    // seam, and hands control back, so the lines below see the card in the middle of a request.
    auto first = controller->captureDevice(c.ip);
    EXPECT_EQ(controller->isWaiting(c.ip), !c.waiting.isEmpty()) << c.ip;
    EXPECT_EQ(waitingOf(c.ip), c.waiting) << c.ip;
    // These two have to return without calling the seam, also for the unpaired card, which shows
    // no waiting text but is busy all the same.
    test::run(controller->captureDevice(c.ip));
    test::run(controller->captureDevice(c.ip));
    EXPECT_EQ(fixture->captures.size(), 1u) << c.ip << ": three quick taps, one request";
    // Lets the first request end before the next case; only then may the card be free again.
    test::run(std::move(first));
    EXPECT_FALSE(controller->isWaiting(c.ip)) << c.ip;
    EXPECT_EQ(waitingOf(c.ip), QString()) << c.ip;
  }

  // While its picture arrives the card shows the upload and takes no request either.
  ServerState state;
  // The session's sender has the paired card's address, which is what ties the upload to that
  // card.
  state.session = sessionFrom("10.0.0.1", {{100, FileStatus::sending}});
  fixture->container->read(serverProvider).setState(state);
  fixture->captures.clear();
  test::run(controller->captureDevice("10.0.0.1"));
  EXPECT_TRUE(fixture->captures.empty());
}

TEST_F(CaptureControllerTest, CaptureOfThisDeviceHidesTheWindowAndReportsTheOutcome) {
  struct Case {
    const char* name;
    bool preview;
    bool succeeds;
    int mode;
    GrabFailure failed;
    std::vector<QString> events;
    std::vector<QString> infos;
    std::vector<QString> errors;
  };
  // Events are listed in the order they must happen: the window is hidden, 500 ms pass so that it
  // is gone from the picture, the grab is made, and the window returns before the viewer opens. In
  // "capture 1 0" the first number is the monitor, -1 in window mode, and the second says that the
  // cursor is left out.
  const Case cases[] = {
      {"success, preview off", false, true, 0, GrabFailure::fault, {"hide", "wait 500", "capture 1 0", "show"},
       {"Screenshot added to Gallery"}, {}},
      {"success, preview on", true, true, 0, GrabFailure::fault,
       {"hide", "wait 500", "capture 1 0", "show", "viewer 0"}, {}, {}},
      {"window mode", false, true, 1, GrabFailure::fault, {"hide", "wait 500", "capture -1 0", "show"},
       {"Screenshot added to Gallery"}, {}},
      {"failure", false, false, 0, GrabFailure::fault, {"hide", "wait 500", "capture 1 0", "show"}, {},
       {"This Device: Screen capture failed"}},
      {"window mode, a failed grab", false, false, 1, GrabFailure::fault,
       {"hide", "wait 500", "capture -1 0", "show"}, {}, {"This Device: Screen capture failed"}},
      // Our own window is hidden for the capture: with no other window the notice says what is needed.
      {"window mode, no other window", false, false, 1, GrabFailure::noWindow,
       {"hide", "wait 500", "capture -1 0", "show"}, {}, {"Window mode needs another open window"}},
  };
  for (const auto& k : cases) {
    // A new fixture for each case, so the recorded events, notices and errors start empty.
    make(2);
    test::run(fixture->container->read(settingsProvider).setPreviewCaptures(k.preview));
    test::run(fixture->container->read(settingsProvider).setIncludeCursor(false));
    // With two displays one step goes from 0 to 1, which gives the "capture 1" in the screen mode
    // cases. It is done before the mode changes, because window mode has no monitor to step
    // through.
    controller->cycleThisDeviceMonitor();  // the second monitor
    test::run(controller->onCaptureModeChanged(k.mode));
    const auto item = GalleryItem::create("shot.png", QDateTime::currentDateTimeUtc());
    fixture->localFailure = k.failed;
    if (k.succeeds) {
      fixture->localResult = item;
      // The seam returns the item without storing it, so the gallery entry is put in by hand.
      test::run(fixture->container->read(galleryProvider).dispatch(UpsertGalleryItemAction{item}));
    }
    test::run(controller->captureThisDevice());
    EXPECT_EQ(fixture->events, k.events) << k.name;
    EXPECT_EQ(fixture->infos, k.infos) << k.name;
    EXPECT_EQ(fixture->errors, k.errors) << k.name;
    // Holds for the failed cases too: an error must not leave the user without a window.
    EXPECT_TRUE(fixture->windowVisible) << k.name;
    // The mode outlives the controller, so it is put back before the next case builds a new one.
    test::run(controller->onCaptureModeChanged(0));
  }
}

TEST_F(CaptureControllerTest, ShowActionOpensThisComputersCapturesOutsideTheTrash) {
  make();
  auto& gallery = fixture->container->read(galleryProvider);
  const auto own = GalleryItem::create("own.png", QDateTime::currentDateTimeUtc());
  // The fingerprint and the name mark this item as received from a peer, so it is not one of this
  // computer's own captures.
  const auto received = GalleryItem::create("peer.png", QDateTime::currentDateTimeUtc(), QString("fp"), QString("Peer"));
  const auto trashed =
      GalleryItem::create("old.png", QDateTime::currentDateTimeUtc()).withWhenDeleted(QDateTime::currentDateTimeUtc());
  // All three are stored, but only own.png has neither a sender nor a deletion time; it alone may
  // reach the viewer.
  for (const auto& i : {trashed, received, own}) test::run(gallery.dispatch(UpsertGalleryItemAction{i}));
  fixture->localResult = own;
  test::run(fixture->container->read(settingsProvider).setPreviewCaptures(false));
  test::run(fixture->container->read(settingsProvider).setIncludeCursor(true));
  fixture->windowVisible = false;  // in the tray: nothing to hide
  test::run(controller->captureThisDevice());
  // Monitor 0 with the cursor, and nothing else: with the window already out of sight there is no
  // hiding, no wait, and above all no showing afterwards.
  EXPECT_EQ(fixture->events, (std::vector<QString>{"capture 0 1"}));
  ASSERT_TRUE(fixture->infoAction);
  EXPECT_EQ(fixture->infoAction->label, "Show");
  fixture->infoAction->onPressed();
  // Lets the event loop turn once, so that work started by the button can finish before the viewer
  // is checked.
  test::run(delayMillis(0));
  ASSERT_EQ(fixture->viewerItems.size(), 1);
  EXPECT_EQ(fixture->viewerItems[0].fileName, "own.png");
  EXPECT_EQ(fixture->viewerTag, "this_device");
}

TEST_F(CaptureControllerTest, PageClosedDuringTheCaptureShowsNothingButTheWindowComesBack) {
  make();
  fixture->localResult = GalleryItem::create("x.png", QDateTime::currentDateTimeUtc());
  fixture->capture->captureLocal = [this](int, bool) -> QCoro::Task<LocalCapture> {
    // Destroys the controller while its own captureThisDevice() is waiting for this result, as
    // closing the page in the middle of a capture does. What follows in that coroutine must not
    // touch the controller any more.
    controller.reset();
    co_return LocalCapture::of(*fixture->localResult);
  };
  test::run(controller->captureThisDevice());
  // The window was hidden before the grab, so it has to be brought back even with the page gone;
  // the notices belong to the page and are dropped.
  EXPECT_TRUE(fixture->windowVisible);
  EXPECT_TRUE(fixture->infos.empty());
  EXPECT_TRUE(fixture->errors.empty());
}

TEST_F(CaptureControllerTest, CaptureAccessRefusedDoesNothing) {
  make();
  fixture->capture->ensureCaptureAccess = []() -> QCoro::Task<bool> { co_return false; };
  test::run(controller->captureThisDevice());
  // No "hide" either: access is asked for before the window is touched, so a refusal leaves no
  // trace.
  EXPECT_TRUE(fixture->events.empty());
}

// With every card filtered out the list is empty by choice: the skeleton shows only while a scan runs.
TEST_F(CaptureControllerTest, PlaceholderDoesNotStayWhenTheFilterHidesEveryCard) {
  make();
  fixture->feed->setDevices({peer("10.0.0.1", "a", DeviceType::mac)});
  // Switches each offered type once, starting from none hidden, so all of them end up hidden, this
  // computer's own card included.
  for (const QVariant& entry : controller->filterEntries())
    test::run(controller->toggleHiddenDeviceType(entry.toMap().value("type").toInt()));
  ASSERT_EQ(controller->visibleRows().count(), 0);
  EXPECT_FALSE(controller->showThisDevice());
  EXPECT_FALSE(controller->showPlaceholder());
  fixture->feed->setScanning(true);
  EXPECT_TRUE(controller->showPlaceholder());
  fixture->feed->setScanning(false);
  // Also with no device found at all: every type is hidden.
  fixture->feed->setDevices({});
  EXPECT_FALSE(controller->showPlaceholder());
}

TEST_F(CaptureControllerTest, FilterStoresTheHiddenTypesAndMovesThisDevice) {
  make();
  fixture->feed->setDevices({peer("10.0.0.1", "a", DeviceType::mac)});
  EXPECT_TRUE(controller->showThisDevice());
  // Each call flips one type: the first hides it, and the same call further down shows it again.
  test::run(controller->toggleHiddenDeviceType(deviceTypeIndex(DeviceType::mac)));
  test::run(controller->toggleHiddenDeviceType(deviceTypeIndex(DeviceType::thisDevice)));
  // The setting is a set of bits, one for each type index: mac is 2 and this device 6, so the
  // value is 4 + 64 = 68.
  EXPECT_EQ(fixture->container->read(settingsProvider).state().hideDeviceTypes, (1 << 2) | (1 << 6));
  EXPECT_EQ(controller->visibleRows().count(), 0);
  // Counts the mac peer only; this computer's card has no row of its own and is reported by
  // thisDeviceInHidden().
  EXPECT_EQ(controller->hiddenRows().count(), 1);
  EXPECT_FALSE(controller->showThisDevice());
  EXPECT_TRUE(controller->thisDeviceInHidden());
  const auto entries = controller->filterEntries();
  ASSERT_GE(entries.size(), 3);
  EXPECT_TRUE(entries[0].toMap().value("hidden").toBool());  // mac
  EXPECT_FALSE(entries[1].toMap().value("hidden").toBool());  // windows
  EXPECT_TRUE(entries.back().toMap().value("divider").toBool());
  test::run(controller->toggleHiddenDeviceType(deviceTypeIndex(DeviceType::mac)));
  // Showing mac again clears its bit alone, 68 to 64, and this device stays hidden.
  EXPECT_EQ(fixture->container->read(settingsProvider).state().hideDeviceTypes, 1 << 6);
  EXPECT_EQ(controller->visibleRows().count(), 1);
}

TEST_F(CaptureControllerTest, PlaceholderShowsWhileNothingIsListedOrAScanRuns) {
  make();
  // This computer's own card counts as something listed, so it has to go first for the page to be
  // empty.
  test::run(controller->toggleHiddenDeviceType(deviceTypeIndex(DeviceType::thisDevice)));
  EXPECT_TRUE(controller->showPlaceholder());  // nothing listed
  EXPECT_FALSE(controller->animatePlaceholder());
  fixture->feed->setDevices({peer("10.0.0.1", "a")});
  EXPECT_FALSE(controller->showPlaceholder());
  EXPECT_FALSE(controller->animatePlaceholder());  // the frame before had no card
  // Tells the controller that a frame with the card on it has been drawn. A placeholder appearing
  // after that is a change the user can see, so it is animated.
  controller->frameDrawn();
  fixture->feed->setScanning(true);
  EXPECT_TRUE(controller->showPlaceholder());
  EXPECT_TRUE(controller->animatePlaceholder());
}

TEST_F(CaptureControllerTest, FirstFrameScansUnlessScanningAndStoresTheMode) {
  make();
  // Leaves window mode in the store, as an earlier run might, to show that the first frame puts it
  // back to 0.
  test::run(fixture->container->read(settingsProvider).setCaptureMode(1));
  test::run(controller->onFirstFrame());
  EXPECT_EQ(fixture->feed->quickScans, 1);
  EXPECT_EQ(fixture->container->read(settingsProvider).state().captureMode, 0);  // every start is screen
  fixture->feed->setScanning(true);
  test::run(controller->onFirstFrame());
  EXPECT_EQ(fixture->feed->quickScans, 1);
  // An explicit refresh asks for a forced scan even though one is running. The fake counts it
  // during the call, so there is nothing to wait for.
  controller->refresh();
  EXPECT_EQ(fixture->feed->forcedScans, 1);
  controller->openHelp();
  EXPECT_EQ(fixture->openedUrls, std::vector<QUrl>{kCaptureGuideUrl});
}

TEST_F(CaptureControllerTest, ThisDeviceMonitorCyclesThroughItsMonitors) {
  make(3);
  EXPECT_EQ(controller->thisDeviceMonitor(), 0);
  // Two steps lead from 0 to 2, the last of three displays; the third step below wraps to 0.
  controller->cycleThisDeviceMonitor();
  controller->cycleThisDeviceMonitor();
  EXPECT_EQ(controller->thisDeviceMonitor(), 2);
  controller->cycleThisDeviceMonitor();
  EXPECT_EQ(controller->thisDeviceMonitor(), 0);
  // Window mode has no monitor to choose, so the value is empty and not 0. TearDown switches the
  // mode back.
  test::run(controller->onCaptureModeChanged(1));
  EXPECT_EQ(controller->thisDeviceMonitor(), std::nullopt);
  make(1);
  EXPECT_EQ(controller->thisDeviceMonitor(), std::nullopt);
}

TEST_F(CaptureControllerTest, ShowMoreAsksToScrollToTheEndWhenOpened) {
  make();
  QSignalSpy scroll(controller.get(), &CaptureController::scrollToEndRequested);
  controller->toggleShowMore();
  EXPECT_TRUE(controller->showMore());
  // wait() sees only signals that arrive while it runs, so the request has to come from the event
  // loop after the toggle has returned, not from inside it.
  EXPECT_TRUE(scroll.wait(1000));
  controller->toggleShowMore();
  EXPECT_FALSE(controller->showMore());
  // Closing must not scroll. The wait runs its full 400 ms to catch a late signal, and the count
  // then confirms that opening sent just one.
  EXPECT_FALSE(scroll.wait(400));
  EXPECT_EQ(scroll.count(), 1);
}

}  // namespace
}  // namespace calvane
