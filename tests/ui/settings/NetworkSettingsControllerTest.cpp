/*
 * Follows the network settings dialog from typed text to stored settings. The table tests cover
 * parseNetworkSettings, which turns the three text fields into values and one error flag per rule;
 * the fixture tests then drive the controller, whose save flow acts on such values. A bad port or
 * multicast field keeps the dialog open with nothing stored, while a bad range alone lets the rest
 * through. Seams stand in for the dialog's window and the firewall update and record what they
 * were called with, and the settings notifier shows what was really stored.
 */
#include <gtest/gtest.h>

#include "common/SnackBar.h"
#include "settings/SettingsNotifier.h"
#include "ui/settings/NetworkSettingsController.h"
#include "ui/UiTestSupport.h"

namespace calvane {
namespace {

// The first three texts are what the user typed, the rest is the expected result. storedPort is
// the default 41283 when the port field is empty or invalid, so the value alone does not tell the
// two apart; portInvalid does.
struct ParseCase {
  const char* name;
  const char* port;
  const char* multicast;
  const char* range;
  int storedPort;
  const char* group;
  std::optional<int> multicastPort;
  std::optional<QString> storedRange;
  bool portInvalid, groupInvalid, multicastPortInvalid, rangeInvalid;
};

const ParseCase kParseCases[] = {
    {"defaults as shown", "41283", "224.0.0.192", "", 41283, "224.0.0.192", {}, {}, false, false, false, false},
    {"spaces around", "  50000 ", " 224.0.0.192:49283 ", " 192.168.0.1-99 ", 50000, "224.0.0.192", 49283,
     QStringLiteral("192.168.0.1-99"), false, false, false, false},
    {"empty fields are the defaults", "", "", "", 41283, "224.0.0.192", {}, {}, false, false, false, false},
    {"highest port", "65535", "239.255.255.255:65535", "", 65535, "239.255.255.255", 65535, {}, false, false, false,
     false},
    {"port zero", "0", "224.0.0.192", "", 41283, "224.0.0.192", {}, {}, true, false, false, false},
    {"port too high", "65536", "224.0.0.192", "", 41283, "224.0.0.192", {}, {}, true, false, false, false},
    {"port not a number", "80a", "224.0.0.192", "", 41283, "224.0.0.192", {}, {}, true, false, false, false},
    {"pieces after the second are ignored", "1", "224.0.0.192:5000:1", "", 1, "224.0.0.192", 5000, {}, false, false,
     false, false},
    {"colon without a port", "1", "224.0.0.192:", "", 1, "224.0.0.192", {}, {}, false, false, false, false},
    {"multicast port zero", "1", "224.0.0.192:0", "", 1, "224.0.0.192", {}, {}, false, false, true, false},
    {"multicast port too high", "1", "224.0.0.192:65536", "", 1, "224.0.0.192", {}, {}, false, false, true, false},
    {"multicast port letters", "1", "224.0.0.192:abc", "", 1, "224.0.0.192", {}, {}, false, false, true, false},
    {"unicast group", "1", "192.168.0.10", "", 1, "192.168.0.10", {}, {}, false, true, false, false},
    {"group above 239", "1", "240.0.0.1", "", 1, "240.0.0.1", {}, {}, false, true, false, false},
    {"group octet above 255", "1", "224.0.0.256", "", 1, "224.0.0.256", {}, {}, false, true, false, false},
    {"group of three octets", "1", "224.0.0", "", 1, "224.0.0", {}, {}, false, true, false, false},
    {"group of letters", "1", "multicast", "", 1, "multicast", {}, {}, false, true, false, false},
    {"empty group with a port", "1", ":5000", "", 1, "224.0.0.192", 5000, {}, false, false, false, false},
    {"full range", "1", "", "192.168.0.1-192.168.0.99", 1, "224.0.0.192", {}, QStringLiteral("192.168.0.1-192.168.0.99"),
     false, false, false, false},
    {"range end before start", "1", "", "192.168.0.99-1", 1, "224.0.0.192", {}, QStringLiteral("192.168.0.99-1"), false,
     false, false, true},
    {"range of words", "1", "", "home", 1, "224.0.0.192", {}, QStringLiteral("home"), false, false, false, true},
};

TEST(NetworkSettingsParse, FieldsAsTypedGiveWhatASaveStoresOrWhatKeepsTheDialogOpen) {
  for (const auto& c : kParseCases) {
    // Adds the row's name to each failure below, which would otherwise not tell which row it came
    // from.
    SCOPED_TRACE(c.name);
    const auto values = parseNetworkSettings({QString::fromUtf8(c.port), QString::fromUtf8(c.multicast),
                                              QString::fromUtf8(c.range)});
    EXPECT_EQ(values.port, c.storedPort);
    EXPECT_EQ(values.multicastGroup, QString::fromUtf8(c.group));
    EXPECT_EQ(values.multicastPort, c.multicastPort);
    EXPECT_EQ(values.ipRange, c.storedRange);
    EXPECT_EQ(values.portInvalid, c.portInvalid);
    EXPECT_EQ(values.multicastGroupInvalid, c.groupInvalid);
    EXPECT_EQ(values.multicastPortInvalid, c.multicastPortInvalid);
    EXPECT_EQ(values.ipRangeInvalid, c.rangeInvalid);
    // rangeInvalid is left out on purpose of the rule: a bad range does not block a save, it is
    // merely not stored.
    EXPECT_EQ(values.savable(), !c.portInvalid && !c.groupInvalid && !c.multicastPortInvalid);
  }
}

TEST(NetworkSettingsParse, MulticastFieldShowsThePortOnlyWhenOneIsSet) {
  SettingsState s;
  s.multicastGroup = QStringLiteral("224.0.0.192");
  EXPECT_EQ(multicastFieldText(s), QStringLiteral("224.0.0.192"));
  s.multicastPort = 5000;
  EXPECT_EQ(multicastFieldText(s), QStringLiteral("224.0.0.192:5000"));
}

// Keeps the message texts only and does not install itself; the fixture sets and clears it as the
// host.
class RecordingSnackBars : public SnackBarHost {
 public:
  void show(const SnackBarOptions& options) override { messages << options.message; }
  QStringList messages;
};

// Opens a dialog with route id 7 on settings that already hold a scan range. The controller is
// declared after the container's fixture and so is destroyed first.
class NetworkSettingsDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setSnackBarHost(&snackBars);
    // Stored before the controller is created, so the dialog starts with a range and the tests can
    // tell a kept range from a removed one.
    test::run(settings().setScanIpRange(QStringLiteral("10.0.0.1-20")));
    dialog = std::make_unique<NetworkSettingsController>(*fixture.container);
    dialog->setRouteId(7);
    auto& seams = dialog->seams();
    // Answers for id 7 alone, so a flow that asked with another id would be treated as if its
    // dialog had closed.
    seams.dialogShown = [this](int routeId) { return routeId == 7 && shown; };
    // The dialog's answer is only that it saved; the stored settings are applied together, once its
    // batch of writes has ended.
    seams.closeSaved = [this](int routeId) {
      // Records whether the batch was still open at the moment of closing: "7 in batch" if so,
      // plain "7" if not.
      closed << QStringLiteral("%1%2").arg(routeId).arg(
          QLatin1String(settings().batchOpen() ? " in batch" : ""));
      // From here on the dialog counts as gone, as it would after a real close.
      shown = false;
    };
    seams.updateFirewallRules = [this](QString port, QString multicast) -> QCoro::Task<ElevationResult> {
      // Both texts go into one entry, joined by a bar, so spaces passed along stay visible in the
      // comparison.
      firewall << port + QLatin1Char('|') + multicast;
      ElevationResult result;
      result.status = ElevationStatus::notAvailable;
      co_return result;
    };
  }
  // The recorder is a member and ends with the fixture; a host pointer left behind would dangle.
  void TearDown() override { setSnackBarHost(nullptr); }

  SettingsNotifier& settings() { return fixture.container->read(settingsProvider); }

  test::ShellFixture fixture;
  RecordingSnackBars snackBars;
  std::unique_ptr<NetworkSettingsController> dialog;
  bool shown = true;
  QStringList closed, firewall;
};

TEST_F(NetworkSettingsDialogTest, StartsFromTheSettingsAndSaveStoresEverythingInOneBatchThenCloses) {
  EXPECT_EQ(dialog->initialPort(), QStringLiteral("41283"));
  EXPECT_EQ(dialog->initialMulticast(), QStringLiteral("224.0.0.192"));
  EXPECT_EQ(dialog->initialIpRange(), QStringLiteral("10.0.0.1-20"));
  EXPECT_TRUE(dialog->multicastScan());

  dialog->setMulticastScan(false);
  dialog->setMdnsScan(false);
  dialog->setFullNetScan(false);
  test::run(dialog->saveFlow({QStringLiteral("50000"), QStringLiteral("224.0.0.200:6000"), QString()}));
  const auto& s = settings().state();
  EXPECT_EQ(s.port, 50000);
  EXPECT_EQ(s.multicastGroup, QStringLiteral("224.0.0.200"));
  EXPECT_EQ(s.multicastPort, 6000);
  EXPECT_FALSE(s.multicastScan);
  EXPECT_FALSE(s.mdnsScan);
  EXPECT_FALSE(s.fullNetScan);
  // Values of disabled fields count too: the emptied range field removes the range.
  EXPECT_EQ(s.scanIpRange, std::nullopt);
  // One entry proves a single close, and its text proves that it came before the batch ended; the
  // next line shows that the batch did end.
  EXPECT_EQ(closed, QStringList({"7 in batch"}));
  EXPECT_FALSE(settings().batchOpen());
  EXPECT_TRUE(snackBars.messages.isEmpty());
}

TEST_F(NetworkSettingsDialogTest, BadPortOrGroupShowsTheFieldsErrorStoresNothingAndStaysOpen) {
  // A copy, not a reference, so it still holds the old values when it is compared after the save.
  const SettingsState before = settings().state();
  dialog->setMdnsScan(false);
  test::run(dialog->saveFlow({QStringLiteral("70000"), QStringLiteral("10.1.1.1"), QString()}));
  EXPECT_EQ(dialog->portError(), QStringLiteral("Enter a port from 1 to 65535"));
  EXPECT_EQ(dialog->multicastError(), QStringLiteral("Enter a multicast address from 224.0.0.0 to 239.255.255.255"));
  EXPECT_EQ(settings().state(), before);
  EXPECT_TRUE(closed.isEmpty());

  // Mended: the errors go and the save goes through.
  test::run(dialog->saveFlow({QStringLiteral("7000"), QString(), QString()}));
  EXPECT_EQ(dialog->portError(), QString());
  EXPECT_EQ(dialog->multicastError(), QString());
  EXPECT_EQ(settings().state().multicastGroup, QStringLiteral("224.0.0.192"));
  EXPECT_EQ(closed, QStringList({"7 in batch"}));
  EXPECT_EQ(settings().state().port, 7000);
}

// A bad range beside a bad port gets its own line while the dialog stays open; each error goes as soon
// as its field is mended, before the next OK, and an edit adds none.
TEST_F(NetworkSettingsDialogTest, EveryBadFieldGetsItsErrorAndEachGoesOnceTheFieldIsMended) {
  test::run(
      dialog->saveFlow({QStringLiteral("0"), QStringLiteral("10.1.1.1"), QStringLiteral("garbage-range")}));
  EXPECT_EQ(dialog->portError(), QStringLiteral("Enter a port from 1 to 65535"));
  EXPECT_FALSE(dialog->multicastError().isEmpty());
  EXPECT_EQ(dialog->ipRangeError(), QStringLiteral("Invalid IP range"));
  EXPECT_TRUE(closed.isEmpty());

  // recheck takes all three current texts, though only the range was mended here. The port is
  // still "0", so its error stays.
  dialog->recheck(QStringLiteral("0"), QStringLiteral("10.1.1.1"), QStringLiteral("10.0.0.1-20"));
  EXPECT_EQ(dialog->ipRangeError(), QString());
  EXPECT_FALSE(dialog->portError().isEmpty());
  dialog->recheck(QStringLiteral("41283"), QStringLiteral("10.1.1.1"), QStringLiteral("10.0.0.1-20"));
  EXPECT_EQ(dialog->portError(), QString());
  EXPECT_FALSE(dialog->multicastError().isEmpty());
  // Typing a bad value into a field without an error shows nothing until OK.
  dialog->recheck(QStringLiteral("41283"), QStringLiteral("10.1.1.1"), QStringLiteral("bad"));
  EXPECT_EQ(dialog->ipRangeError(), QString());
  // The multicast error goes while the range beside it is bad, so each field is judged on its own.
  dialog->recheck(QStringLiteral("41283"), QStringLiteral("224.0.0.192"), QStringLiteral("bad"));
  EXPECT_EQ(dialog->multicastError(), QString());
  EXPECT_TRUE(closed.isEmpty());
}

TEST_F(NetworkSettingsDialogTest, BadRangeIsShownLeftAsItWasAndTheRestIsStored) {
  test::run(dialog->saveFlow({QStringLiteral("50000"), QStringLiteral("224.0.0.192"), QStringLiteral("192.168.0.99-1")}));
  // With port and group valid the dialog closes, so the range error goes to a snack bar instead of
  // a line in the dialog. The earlier range stays stored.
  EXPECT_EQ(snackBars.messages, QStringList({"Invalid IP range"}));
  EXPECT_EQ(settings().state().scanIpRange, QStringLiteral("10.0.0.1-20"));
  EXPECT_EQ(settings().state().port, 50000);
  EXPECT_EQ(closed, QStringList({"7 in batch"}));
}

TEST_F(NetworkSettingsDialogTest, CancelOrAClosedDialogStoresNothingMore) {
  const SettingsState before = settings().state();
  // Switches flipped, then Cancel: only the dialog's own state changed.
  dialog->setMulticastScan(false);
  dialog->setFullNetScan(false);
  // Destroying the controller without a save is what Cancel comes to here.
  dialog.reset();
  EXPECT_EQ(settings().state(), before);

  dialog = std::make_unique<NetworkSettingsController>(*fixture.container);
  dialog->setRouteId(7);
  // The seams belong to one controller, so the new one needs its own. The typed port is valid; the
  // save stops solely because the dialog is no longer shown.
  dialog->seams().dialogShown = [](int) { return false; };
  dialog->seams().closeSaved = [this](int routeId) { closed << QString::number(routeId); };
  test::run(dialog->saveFlow({QStringLiteral("50000"), QString(), QString()}));
  EXPECT_EQ(settings().state(), before);
  EXPECT_TRUE(closed.isEmpty());
}

TEST_F(NetworkSettingsDialogTest, FirewallLinkTakesTheTypedTextsAndSaysWhenItIsNotAvailable) {
  test::run(dialog->firewallFlow(QStringLiteral(" 50000 "), QStringLiteral("224.0.0.192:49283")));
  // The texts arrive as typed, with the spaces around 50000 that parsing would drop.
  EXPECT_EQ(firewall, QStringList({" 50000 |224.0.0.192:49283"}));
  EXPECT_EQ(snackBars.messages, QStringList({"Not available on this platform"}));
  // Still the default: the firewall link hands on the typed port without saving it.
  EXPECT_EQ(settings().state().port, 41283);

  dialog->seams().updateFirewallRules = [](QString, QString) -> QCoro::Task<ElevationResult> {
    ElevationResult result;
    // A started update needs no message, unlike the unavailable one above; the recorder is cleared
    // first so that the earlier message does not count.
    result.status = ElevationStatus::started;
    co_return result;
  };
  snackBars.messages.clear();
  test::run(dialog->firewallFlow(QStringLiteral("1"), QString()));
  EXPECT_TRUE(snackBars.messages.isEmpty());
}

}  // namespace
}  // namespace calvane
