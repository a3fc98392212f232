/*
 * Tests the settings page's controller against a real settings store, with its dialogs, waits and
 * platform calls replaced by recorders. The fixture puts lambdas into the controller's seams, and
 * they append lines to one shared list of steps, so a test can compare both what happened and in
 * which order. Methods that return a task are run to their end with test::run. Plain button
 * methods return at once, so their tests poll until the result shows. Network writes reach the
 * same list only in tests that start the listener.
 */
#include <QCoroTimer>
#include <QTest>

#include <gtest/gtest.h>

#include <chrono>
#include <stdexcept>

#include "common/SnackBar.h"
#include "protocol/ServerNotifier.h"
#include "settings/SettingsNotifier.h"
#include "ui/settings/SettingsPageController.h"
#include "ui/UiTestSupport.h"

namespace calvane {
namespace {

using namespace std::chrono_literals;

// Setters started by a button run on by themselves; wait for what they store.
template <class Pred>
bool eventually(Pred pred) {
  // Runs the event loop between checks, so pending coroutines can go on. After 2000 ms it gives up
  // and returns false, so callers have to check the result.
  return QTest::qWaitFor(pred, 2000);
}

// Keeps only the message text, in the order shown. The list grows until a test clears it.
class RecordingSnackBars : public SnackBarHost {
 public:
  void show(const SnackBarOptions& options) override { messages << options.message; }
  QStringList messages;
};

// The page over a real settings store; the server, discovery, dialogs and platform are recorded.
class SettingsPageControllerTest : public ::testing::Test {
 protected:
  // The name and port match what serverRuns() reports. No write listener exists yet, so storing
  // them leaves no trace in steps.
  void SetUp() override {
    // The host is global and points at a member of this fixture, so TearDown has to clear it
    // before the fixture is destroyed.
    setSnackBarHost(&snackBars);
    test::run(settings().setDeviceName(QStringLiteral("Alpha")));
    test::run(settings().setPort(41283));
    page = std::make_unique<SettingsPageController>(*fixture.container);
    auto& seams = page->seams();
    // A coroutine lambda reaches its captures through the closure itself, so the seam must stay in
    // place until the task has finished. The title and text are taken by value and live in the
    // coroutine's own frame.
    seams.askText = [this](QString title, QString text) -> QCoro::Task<std::optional<QString>> {
      steps << QStringLiteral("ask %1 [%2]").arg(title, text);
      // Read at the time of asking, so a test can change the answer between two runs. No value
      // means the dialog was dismissed.
      co_return std::optional<QString>(textAnswer);
    };
    seams.editNetworkSettings = [this]() -> QCoro::Task<bool> {
      steps << QStringLiteral("network dialog");
      co_return dialogSaved;
    };
    seams.applyAutostart = [this](bool enabled) -> QCoro::Task<bool> {
      // The bool is written as a number: turning autostart off records "autostart 0".
      steps << QStringLiteral("autostart %1").arg(enabled);
      co_return autostartOk;
    };
    // Records the delay and returns at once, so a wait of 500 ms can be checked without spending
    // it.
    seams.wait = [this](int ms) -> QCoro::Task<> {
      steps << QStringLiteral("wait %1").arg(ms);
      co_return;
    };
    seams.updateSystemUiStyle = [this] { steps << QStringLiteral("system ui style"); };
    seams.open = [this](RouteKind kind, const QUrl& source, const QVariantMap& properties) {
      // Writes the kind's number, the bare file name and the property keys. The map is sorted by
      // key, which keeps the text stable. A route without properties leaves a space at the end, as
      // in "open 0 NetworkLogPage.qml ".
      steps << QStringLiteral("open %1 %2 %3").arg(int(kind)).arg(source.fileName(),
                                                                  QStringList(properties.keys()).join(QLatin1Char(',')));
      // The step holds only the keys, so a test that needs a value looks here. The next route
      // overwrites it.
      opened = properties;
    };
    seams.purgeExpiredTrash = [this]() -> QCoro::Task<> {
      steps << QStringLiteral("purge trash");
      co_return;
    };
  }
  // The listener writes into steps, which is destroyed before the container that holds the
  // notifier, so it is removed here first.
  void TearDown() override {
    settings().unlistenNetworkWrites(writeListener);
    setSnackBarHost(nullptr);
  }

  // What reaches the settings follower: every write of a network setting.
  void recordNetworkWrites() {
    // Call it at most once in a test: the id is what TearDown removes, and a second call would
    // overwrite the first one's.
    writeListener = settings().listenNetworkWrites(
        [this](NetworkSetting setting) { steps << QStringLiteral("stored %1").arg(int(setting)); });
  }

  SettingsNotifier& settings() { return fixture.container->read(settingsProvider); }
  ServerNotifier& server() { return fixture.container->read(serverProvider); }
  // Sets the state a running server would have, without starting one. The page then sees a server
  // that agrees with the stored settings.
  void serverRuns() {
    ServerState running;
    running.alias = QStringLiteral("Alpha");
    running.port = 41283;
    server().setState(running);
  }

  // Members are destroyed in reverse order, so the page goes before the container it was built on.
  test::ShellFixture fixture;
  int writeListener = 0;
  RecordingSnackBars snackBars;
  std::unique_ptr<SettingsPageController> page;
  QStringList steps;
  QVariantMap opened;
  std::optional<QString> textAnswer;
  bool dialogSaved = false;
  bool autostartOk = true;
};

// Takes the number from the enum, so the expected text stays right if the enumerators are
// reordered.
const QString kNameStored = QStringLiteral("stored %1").arg(int(NetworkSetting::deviceName));

// The text in brackets is what the dialog is given to start with, the current name. Alpha becomes
// Office with a single network write and no notice.
TEST_F(SettingsPageControllerTest, NewNameIsStoredForTheSettingsFollower) {
  serverRuns();
  recordNetworkWrites();
  textAnswer = QStringLiteral("Office");
  test::run(page->deviceNameStep());
  EXPECT_EQ(steps, QStringList({"ask Device name [Alpha]", kNameStored}));
  EXPECT_EQ(settings().state().deviceName, QStringLiteral("Office"));
  EXPECT_EQ(page->deviceName(), QStringLiteral("Office"));
  EXPECT_TRUE(snackBars.messages.isEmpty());
}

// The store reports a write even when the value stays the same, which is why the second half sees
// one for Alpha. With a server running the page has to leave that write out.
TEST_F(SettingsPageControllerTest, SameNameIsStoredOnlyWhenNoServerRuns) {
  recordNetworkWrites();
  textAnswer = QStringLiteral("Alpha");
  serverRuns();
  test::run(page->deviceNameStep());
  EXPECT_EQ(steps, QStringList({"ask Device name [Alpha]"}));

  // No server: storing the same name is what starts one.
  server().setState(std::nullopt);
  steps.clear();
  test::run(page->deviceNameStep());
  EXPECT_EQ(steps, QStringList({"ask Device name [Alpha]", kNameStored}));
}

// Checking the stored name alone would not be enough: storing Alpha again also counts as a write,
// and only the listener reveals it.
TEST_F(SettingsPageControllerTest, EmptyOrDismissedNameChangesNothing) {
  recordNetworkWrites();
  // The first answer has no value at all, the second holds an empty string.
  for (const auto& answer : {std::optional<QString>(), std::optional<QString>(QString())}) {
    textAnswer = answer;
    steps.clear();
    test::run(page->deviceNameStep());
    EXPECT_EQ(steps, QStringList({"ask Device name [Alpha]"}));
    EXPECT_EQ(settings().state().deviceName, QStringLiteral("Alpha"));
  }
}

// Whatever the dialog returns, the page adds no write of its own, so steps holds one entry in both
// rounds.
TEST_F(SettingsPageControllerTest, PortStepOnlyOpensTheDialogWhichStoresItself) {
  recordNetworkWrites();
  for (const bool saved : {false, true}) {
    dialogSaved = saved;
    steps.clear();
    test::run(page->portStep());
    EXPECT_EQ(steps, QStringList({"network dialog"}));
  }
}

TEST_F(SettingsPageControllerTest, ThemeEntryCyclesLightSystemDarkAndTheFrameFollowsLater) {
  struct Case {
    ThemeMode from;
    ThemeMode to;
    const char* label;
  };
  const Case cases[] = {{ThemeMode::light, ThemeMode::system, "System"},
                        {ThemeMode::system, ThemeMode::dark, "Dark"},
                        {ThemeMode::dark, ThemeMode::light, "Light"}};
  for (const auto& c : cases) {
    test::run(settings().setThemeMode(c.from));
    // Cleared after the starting mode is stored, so the comparison below covers only what the
    // cycling causes.
    steps.clear();
    EXPECT_EQ(nextThemeMode(c.from), c.to);
    page->cycleThemeMode();
    // The second step is the last thing awaited here. Polling for the new mode instead could end
    // before the wait and the style update are recorded.
    EXPECT_TRUE(eventually([&] { return steps.size() == 2; })) << toString(c.from).toStdString();
    EXPECT_EQ(settings().state().themeMode, c.to);
    EXPECT_EQ(page->themeLabel(), QString::fromUtf8(c.label));
    EXPECT_EQ(page->themeIndex(), themeModeButtonIndex(c.to));
    EXPECT_EQ(steps, QStringList({"wait 500", "system ui style"}));
  }
  // The buttons are light, system, dark.
  page->chooseThemeMode(2);
  // The loop left the mode on light, so both choices are real changes and neither wait can pass on
  // an old value.
  EXPECT_TRUE(eventually([&] { return settings().state().themeMode == ThemeMode::dark; }));
  page->chooseThemeMode(0);
  EXPECT_TRUE(eventually([&] { return settings().state().themeMode == ThemeMode::light; }));
}

TEST_F(SettingsPageControllerTest, AccentEntryNamesTheStoredColourAndShowsTheSeed) {
  EXPECT_EQ(accentColorLabelKey(std::nullopt), QStringLiteral("dynamic"));
  // Only the exact ARGB value counts as the default. One more in blue (2F) or another alpha (80)
  // already makes the colour custom.
  EXPECT_EQ(accentColorLabelKey(QColor::fromRgba(0xFFB8AA2E)), QStringLiteral("default"));
  EXPECT_EQ(accentColorLabelKey(QColor::fromRgba(0xFFB8AA2F)), QStringLiteral("custom"));
  EXPECT_EQ(accentColorLabelKey(QColor::fromRgba(0x80B8AA2E)), QStringLiteral("custom"));

  DynamicColors system;
  system.lightScheme.primary = 0xFF336699;
  // A stored colour wins over the system's light primary, and that wins over the default: 112233,
  // then 336699, then B8AA2E.
  EXPECT_EQ(seedColor(std::nullopt, std::nullopt).rgba(), 0xFFB8AA2Eu);
  EXPECT_EQ(seedColor(std::nullopt, system).rgba(), 0xFF336699u);
  EXPECT_EQ(seedColor(QColor::fromRgba(0xFF112233), system).rgba(), 0xFF112233u);

  // On the page: no colour stored (a first start stores the default) and no system colour.
  test::run(settings().setPrimaryColor(std::nullopt));
  EXPECT_EQ(page->accentLabel(), QStringLiteral("Dynamic"));
  EXPECT_EQ(page->accentSwatch().rgba(), 0xFFB8AA2Eu);
  test::run(settings().setPrimaryColor(QColor::fromRgba(0xFFB8AA2E)));
  EXPECT_EQ(page->accentLabel(), QStringLiteral("Default"));
  test::run(settings().setPrimaryColor(QColor::fromRgba(0xFF112233)));
  EXPECT_EQ(page->accentLabel(), QStringLiteral("Custom"));
  EXPECT_EQ(page->accentSwatch().rgba(), 0xFF112233u);

  // The dialog gets the stored colour, and nothing when none is stored.
  page->openAccentColorDialog();
  EXPECT_EQ(steps.last(), QStringLiteral("open 1 AccentColorDialog.qml initialColor"));
  EXPECT_EQ(opened.value(QStringLiteral("initialColor")).value<QColor>().rgba(), 0xFF112233u);
  test::run(settings().setPrimaryColor(std::nullopt));
  page->openAccentColorDialog();
  // The key is left out altogether when no colour is stored, so nothing follows the last space.
  EXPECT_EQ(steps.last(), QStringLiteral("open 1 AccentColorDialog.qml "));
}

TEST_F(SettingsPageControllerTest, LanguageEntryReadsSystemWithoutAStoredLocale) {
  // Relies on the fixture starting without a stored locale.
  EXPECT_EQ(page->languageLabel(), QStringLiteral("System"));
  test::run(settings().setLocale(AppLocale::en));
  EXPECT_EQ(page->languageLabel(), QStringLiteral("English"));
}

TEST_F(SettingsPageControllerTest, AutostartFailureIsShownAndTheChoiceStaysStored) {
  // Goes straight to the store and not through the page, so it records no autostart step.
  test::run(settings().setAutostart(true));
  autostartOk = false;
  test::run(page->autostartStep(false));
  EXPECT_EQ(steps, QStringList({"autostart 0"}));
  // The choice is kept although the platform call failed; the notice is the only sign of the
  // failure.
  EXPECT_FALSE(settings().state().autostart);
  EXPECT_EQ(snackBars.messages, QStringList({"Failed to edit autostart"}));

  snackBars.messages.clear();
  autostartOk = true;
  test::run(page->autostartStep(true));
  EXPECT_TRUE(settings().state().autostart);
  EXPECT_TRUE(snackBars.messages.isEmpty());
}

TEST_F(SettingsPageControllerTest, EntriesOpenTheirScreensAndTheTrashIsPurgedOncePerPage) {
  page->openNetworkLog();
  page->openLanguageDialog();
  page->showWelcomeAgain();
  // Pages are recorded with kind 0 and dialogs with kind 1.
  EXPECT_EQ(steps, QStringList({"open 0 NetworkLogPage.qml ", "open 1 LanguageDialog.qml ",
                                "open 0 WelcomePage.qml pageTransition"}));
  // The welcome pages fade in over the settings rather than sliding like other pages.
  EXPECT_EQ(opened.value(QStringLiteral("pageTransition")).toString(), QStringLiteral("fade"));

  steps.clear();
  page->firstFrame();
  page->firstFrame();
  // The recording coroutine has nothing to wait for and finishes within the call, so no polling is
  // needed. The second call on the same controller adds nothing.
  EXPECT_EQ(steps, QStringList({"purge trash"}));
  SettingsPageController again(*fixture.container);
  // A new controller has its own seams, so the recorder must be handed over for its purge to show
  // in steps. The second entry proves that the once-only mark belongs to the controller and not to
  // the container.
  again.seams().purgeExpiredTrash = page->seams().purgeExpiredTrash;
  again.firstFrame();
  EXPECT_EQ(steps, QStringList({"purge trash", "purge trash"}));
}

TEST_F(SettingsPageControllerTest, SwitchesStoreTheirSettings) {
  page->setIncludeCursor(false);
  page->setPreviewCaptures(false);
  page->setSaveRemoteCaptures(true);
  page->setHideUnpaired(true);
  page->setBlockUnpaired(true);
  page->setCloseToTray(false);
  // Only the switch set last is polled, and the checks below count on the earlier writes having
  // landed by then. Add a new switch above setCloseToTray, or wait for it separately.
  EXPECT_TRUE(eventually([&] { return !settings().state().closeToTray; }));
  const auto& s = settings().state();
  EXPECT_FALSE(s.includeCursor);
  EXPECT_FALSE(s.previewCaptures);
  EXPECT_TRUE(s.saveRemoteCaptures);
  EXPECT_TRUE(s.hideUnpaired);
  EXPECT_TRUE(s.blockUnpaired);
  EXPECT_FALSE(s.closeToTray);
  EXPECT_TRUE(page->blockUnpaired());
}

}  // namespace
}  // namespace calvane
