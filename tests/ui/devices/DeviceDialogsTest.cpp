/*
 * Runs the nearby devices dialog, the add device dialog and the pairing confirmation sheet without
 * a window. A fixture stands in for the rest of the application: its feed supplies devices,
 * answers address look-ups and counts scans, while closed dialogs, pairings and their order are
 * recorded. The controllers learn their route's id first, because they close the dialog through it
 * before they pair. Tests then compare what was recorded with the state the dialog shows.
 */
#include <gtest/gtest.h>

#include "security/FavoritesNotifier.h"
#include "settings/SettingsNotifier.h"
#include "support/TestSupport.h"
#include "ui/devices/AddDeviceController.h"
#include "ui/controls/KeyedListModel.h"
#include "ui/shell/Navigator.h"
#include "ui/devices/NearbyDevicesController.h"
#include "ui/ScreensTestSupport.h"

namespace calvane {
namespace {

using test::favoriteOf;
using test::peer;

TEST(NearbyDevicesControllerTest, ListsEveryFoundDeviceThatIsNoFavourite) {
  test::ScreensFixture f;
  NearbyDevicesController dialog(*f.container);
  EXPECT_EQ(dialog.candidates().count(), 0);
  const Device phone = peer("10.0.0.1", "p", DeviceType::android);
  const Device saved = peer("10.0.0.2", "s");
  const Device pc = peer("10.0.0.3", "c", DeviceType::linux);
  test::run(f.container->read(favoritesProvider).dispatch(AddOrReplaceFavoriteAction(favoriteOf(saved, false))));
  // The feed publishes all three, the saved one included, so the filtering is the controller's.
  // The other two keep the feed's order: phone at 0, pc at 1.
  f.feed->setDevices({phone, saved, pc});
  ASSERT_EQ(dialog.candidates().count(), 2);
  EXPECT_EQ(dialog.candidates().get(0).value("ip").toString(), "10.0.0.1");
  EXPECT_EQ(dialog.candidates().get(1).value("alias").toString(), pc.alias);
  // Pairing completes: the device leaves the list.
  test::run(f.container->read(favoritesProvider).dispatch(AddOrReplaceFavoriteAction(favoriteOf(pc))));
  EXPECT_EQ(dialog.candidates().count(), 1);
  f.feed->setScanning(true);
  EXPECT_TRUE(dialog.scanning());
}

TEST(NearbyDevicesControllerTest, TapClosesThenPairsWithoutTheSheetAndLookUpOpensTheAddDialog) {
  test::ScreensFixture f;
  NearbyDevicesController dialog(*f.container);
  dialog.setRouteId(7);
  const Device pc = peer("10.0.0.3", "c");
  f.feed->setDevices({pc});
  // Opening the dialog starts one plain smart scan. The refresh below must add a forced one and
  // leave this count at 1.
  dialog.firstFrame();
  EXPECT_EQ(f.feed->smartScans, 1);
  // Refresh forces the smart scan, which the plain one skips shortly after a quick scan.
  dialog.refresh();
  EXPECT_EQ(f.feed->forcedScans, 1);
  EXPECT_EQ(f.feed->smartScans, 1);
  // The device is named by its address alone, and the controller finds the whole device for the
  // pairing among those the feed published.
  test::run(dialog.pairWithDevice("10.0.0.3"));
  EXPECT_EQ(f.closedDialogs, std::vector<int>{7});
  ASSERT_EQ(f.pairings.size(), 1u);
  EXPECT_EQ(f.pairings[0].first, pc);
  // The second value tells whether the confirmation sheet is shown: false for a tap in this list,
  // true for a device found by address in the add dialog.
  EXPECT_FALSE(f.pairings[0].second);
  // Forgets what the pairing recorded, so that the list below holds only the look-up's two steps
  // in their order.
  f.events.clear();
  dialog.lookUpAddress();
  EXPECT_EQ(f.events, (std::vector<QString>{"close dialog", "open add device"}));
}

TEST(AddDeviceControllerTest, ParsesAddressAndOptionalPort) {
  struct Case {
    QString text;
    std::optional<std::pair<QString, int>> expected;
  };
  const Case cases[] = {
      {"192.168.0.5", std::make_pair(QString("192.168.0.5"), 41283)},
      {"192.168.0.5:5000", std::make_pair(QString("192.168.0.5"), 5000)},
      {"192.168.0.5:", std::make_pair(QString("192.168.0.5"), 41283)},
      {"192.168.0.5:x", std::make_pair(QString("192.168.0.5"), 41283)},
      {"192.168.0.5:6000:7", std::make_pair(QString("192.168.0.5"), 6000)},
      {" 10.0.0.1", std::make_pair(QString(" 10.0.0.1"), 41283)},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parseAddDeviceInput(c.text, 41283), c.expected) << c.text.toStdString();
}

TEST(AddDeviceControllerTest, NotFoundShowsTheLineAndFoundClosesThenPairsWithTheSheet) {
  test::ScreensFixture f;
  // A port other than the usual one shows that the dialog takes its default from the settings.
  test::run(f.container->read(settingsProvider).setPort(5555));
  AddDeviceController dialog(*f.container);
  dialog.setRouteId(3);
  EXPECT_EQ(dialog.defaultPort(), 5555);

  // Empty input ends before any look-up.
  test::run(dialog.submitAddress(""));
  EXPECT_TRUE(f.feed->lookUps.isEmpty());

  test::run(dialog.submitAddress("10.0.0.9"));
  EXPECT_EQ(f.feed->lookUps.back(), (std::pair<QString, int>("10.0.0.9", 5555)));
  EXPECT_TRUE(dialog.notFound());
  EXPECT_FALSE(dialog.busy());
  EXPECT_TRUE(f.pairings.empty());

  const Device found = peer("10.0.0.9", "n");
  bool busyDuringProbe = false;
  // The coroutine uses its captures while the probe runs, so the dialog and the locals it refers
  // to have to outlive the submission; test::run() finishes it within this scope.
  f.feed->answerLookUp = [&](QString, int) -> QCoro::Task<std::optional<Device>> {
    busyDuringProbe = dialog.busy() && dialog.notFound();  // the line stays during the next probe
    co_return found;
  };
  test::run(dialog.submitAddress("10.0.0.9:41283"));
  EXPECT_TRUE(busyDuringProbe);
  EXPECT_EQ(f.closedDialogs, std::vector<int>{3});
  ASSERT_EQ(f.pairings.size(), 1u);
  EXPECT_EQ(f.pairings[0].first, found);
  EXPECT_TRUE(f.pairings[0].second);
}

TEST(AddDeviceControllerTest, MalformedAddressIsToldApartFromASilentOneWithoutAProbe) {
  test::ScreensFixture f;
  AddDeviceController dialog(*f.container);
  dialog.setRouteId(5);
  // The names that the feed can resolve. "abc" is spelled correctly but is not among them, so it
  // counts as invalid, and no probe is made.
  f.feed->knownNames = {"office-pc", "office-pc.lan"};
  // Starts with a silent device's line on show, so that the first malformed case has something to
  // replace.
  test::run(dialog.submitAddress("10.0.0.9"));
  ASSERT_TRUE(dialog.notFound());
  struct Case {
    QString text;
    bool valid;
  };
  const Case cases[] = {
      {"192.168.0.300", false}, {"10.0.0", false},      {"my pc", false},     {"10.0.0.9:0", false},
      {"10.0.0.9:70000", false}, {"-pc", false},        {"pc_1.lan", false},  {"10.0.0.9:x", true},
      {"office-pc", true},       {"office-pc.lan", true}, {"10.0.0.9:6000", true},
      // Well formed, but it names no computer.
      {"abc", false},            {"abc:6000", false},
  };
  for (const auto& c : cases) {
    // The count runs on through the cases, so each is measured against its own start: one more
    // probe for a valid address, none for an invalid one.
    const auto probes = f.feed->lookUps.size();
    test::run(dialog.submitAddress(c.text));
    EXPECT_EQ(dialog.invalidAddress(), !c.valid) << c.text.toStdString();
    EXPECT_EQ(f.feed->lookUps.size(), probes + (c.valid ? 1 : 0)) << c.text.toStdString();
    // One line at a time: the silent device's line gives way to the typing's.
    EXPECT_EQ(dialog.notFound(), c.valid) << c.text.toStdString();
    EXPECT_FALSE(dialog.busy());
  }
}

TEST(AddDeviceControllerTest, ProbeEndingAfterCancelChangesNothing) {
  test::ScreensFixture f;
  AddDeviceController dialog(*f.container);
  dialog.setRouteId(4);
  f.feed->answerLookUp = [&](QString ip, int port) -> QCoro::Task<std::optional<Device>> {
    // Recording route 4 as closed from inside the probe puts the cancel between the submission and
    // its answer. A device is found all the same, and the controller has to notice the closed
    // route before it pairs or shows a line.
    f.closedDialogs.push_back(4);  // Cancel while the probe runs
    co_return peer(ip, QString::number(port));
  };
  test::run(dialog.submitAddress("10.0.0.9"));
  EXPECT_TRUE(f.pairings.empty());
  EXPECT_FALSE(dialog.notFound());
}

TEST(AddDeviceControllerTest, ConfirmationSheetAnswersTrueOnlyForItsButton) {
  struct Case {
    QVariant answer;
    std::optional<bool> expected;
  };
  // An invalid QVariant is a sheet dismissed without an answer, and it counts as a refusal just
  // like false.
  const Case cases[] = {{QVariant(true), true}, {QVariant(), false}, {QVariant(false), false}};
  for (const auto& c : cases) {
    Navigator navigator;
    QVariantMap shown;
    QObject::connect(&navigator, &Navigator::routeOpened, &navigator,
                     [&](int id, int, const QUrl&, const QVariantMap& properties) {
                       shown = properties;
                       // The pop is queued, so the route closes from the event loop after this
                       // handler has returned, not while the navigator is still opening it. The id
                       // and the answer are captured by value because the handler's arguments are
                       // gone by then.
                       QMetaObject::invokeMethod(&navigator, [&navigator, id, a = c.answer] { navigator.popRoute(id, a); },
                                                 Qt::QueuedConnection);
                     });
    const auto confirm = pairConfirmationSheet(navigator);
    PairConfirmation sheet{"Pair with Peer?", "hint", "Send Pairing Request", false};
    EXPECT_EQ(test::run(confirm(sheet)), c.expected);
    EXPECT_EQ(shown.value("title").toString(), "Pair with Peer?");
    EXPECT_EQ(shown.value("buttonLabel").toString(), "Send Pairing Request");
  }
}

}  // namespace
}  // namespace calvane
