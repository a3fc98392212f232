/*
 * Checks the text helpers behind the network log page first, then the controller that uses them.
 * The helpers are fed fixed values and compared with literal text. The controller gets a container
 * with known arguments, and seams that supply the system facts and collect copied text, so the
 * same facts can be followed from the seams through currentFacts to the info blocks and the
 * clipboard. Notices are caught by a recorder that a test creates before the first copy it wants
 * to observe.
 */
#include <QDateTime>

#include <gtest/gtest.h>

#include <stdexcept>

#include "common/DiscoveryLogNotifier.h"
#include "discovery/NetworkState.h"
#include "settings/DeviceRawInfo.h"
#include "settings/SettingsNotifier.h"
#include "ui/UiTestSupport.h"
#include "ui/settings/NetworkLogController.h"
#include "ui/settings/NetworkLogTestSupport.h"

namespace calvane {
namespace {

// The date is fixed because the line prefix shows the time alone; 7, 5, 9 comes out zero-padded as
// [07:05:09].
LogEntry entry(int h, int m, int s, const char* text) {
  return LogEntry{QDateTime(QDate(2026, 3, 4), QTime(h, m, s)), QString::fromUtf8(text)};
}

TEST(NetworkLogText, LinesCarryTheirTimeOldestFirst) {
  EXPECT_EQ(logLinePrefix(entry(7, 5, 9, "x")), QStringLiteral("[07:05:09] "));
  // Lines are joined by a newline with none after the last, so an empty log gives an empty string.
  EXPECT_EQ(logText({entry(7, 5, 9, "[UDP] one"), entry(23, 59, 0, "[TCP] two")}),
            QStringLiteral("[07:05:09] [UDP] one\n[23:59:00] [TCP] two"));
  EXPECT_EQ(logText({}), QString());
}

TEST(NetworkLogText, SettingsDumpOnlyReplacesTheClassNameAndParentheses) {
  SettingsState settings;
  settings.deviceName = QStringLiteral("Office (2)");
  settings.port = 41283;
  const QString text = settings.toString();
  const QString dump = settingsDumpText(settings);
  // mid(14) drops "SettingsState(", which is 13 letters and a parenthesis, and chopped(1) drops
  // the closing one. The device name "Office (2)" has parentheses of its own that must survive, so
  // a dump that replaced every parenthesis would fail.
  EXPECT_EQ(dump, QStringLiteral("{") + text.mid(14).chopped(1) + QStringLiteral("}"));
  EXPECT_TRUE(dump.startsWith(QStringLiteral("{deviceName: Office (2), port: 41283, "))) << dump.toStdString();
  EXPECT_TRUE(dump.endsWith(QStringLiteral("hideDeviceTypes: 0}"))) << dump.toStdString();
}

TEST(NetworkLogText, InfoTextIsEightBlocksInOrder) {
  NetworkInfoFacts facts;
  facts.deviceName = QStringLiteral("PC");
  facts.port = 5000;
  facts.osName = QStringLiteral("Linux");
  facts.osVersion = QStringLiteral("Debian 12");
  facts.localeName = QStringLiteral("de_DE");
  facts.commandLine = commandLineText(QStringLiteral("/opt/calvane"), {});
  facts.systemInfo = QStringLiteral("{a: b}");
  facts.displays = QStringLiteral("D1\nD2");
  facts.settingsDump = QStringLiteral("{x: 1}");

  // Each block is its label, a newline and its value, with a blank line between blocks. localIps
  // is still empty here, which gives the "-" under IP.
  const QString expected = QStringLiteral(
      "Device name\nPC\n\nIP\n-\n\nPort\n5000\n\nOS\nLinux\nDebian 12\nde_DE\n\nCommand line\n/opt/calvane\n\n"
      "System info\n{a: b}\n\nDisplays\nD1\nD2\n\nSettings\n{x: 1}");
  EXPECT_EQ(networkInfoText(networkInfoBlocks(facts)), expected);

  facts.localIps = {QStringLiteral("192.168.1.5"), QStringLiteral("10.0.0.2")};
  EXPECT_EQ(networkInfoBlocks(facts)[1].second, QStringLiteral("192.168.1.5\n10.0.0.2"));
  EXPECT_EQ(commandLineText(QStringLiteral("/opt/calvane"), {QStringLiteral("-v"), QStringLiteral("/startup")}),
            QStringLiteral("/opt/calvane -v /startup"));
}

struct NetworkLogFixture {
  NetworkLogFixture() {
    // The container is replaced before the controller attaches, since the controller would
    // otherwise hold on to the one that is destroyed here. The persistence object is shared with
    // the shell, so both look at the same store.
    shell.container = std::make_unique<state::Container>(std::vector<state::Override>{
        persistenceProvider.overrideWithShared(shell.persistence),
        argumentsProvider.overrideWithValue(QStringList{QStringLiteral("-v")})});
    controller.attach(*shell.container);
    auto& s = controller.seams();
    s.copyText = [this](QString text) { clipboard.append(text); };
    s.executablePath = [] { return QStringLiteral("/usr/bin/calvane"); };
    s.systemInfo = [this]() -> QString {
      // Read at each call, so a test can let the query succeed first and make it fail later on the
      // same controller.
      if (systemFails) throw std::runtime_error("no answer");
      return QStringLiteral("{computerName: box}");
    };
    s.displays = [this] { return displays; };
    s.mediaMetrics = [] { return QStringLiteral("MediaQueryData(size: Size(800, 600))"); };
    s.isShown = [] { return true; };
  }
  DiscoveryLogNotifier& log() { return shell.container->read(discoveryLogProvider); }

  test::ShellFixture shell;
  NetworkLogController controller;
  QStringList clipboard;
  QStringList displays;
  bool systemFails = false;
};

TEST(NetworkLogController, CopyAndClearWorkOnTheDiscoveryLog) {
  NetworkLogFixture f;
  test::RecordingSnackBars notices;
  EXPECT_TRUE(f.controller.logEmpty());
  f.controller.copyLog();  // the buttons are off; nothing to copy
  EXPECT_TRUE(f.clipboard.isEmpty());

  f.log().addLog(QStringLiteral("[UDP] announcement from 10.0.0.7"));
  f.log().addLog(QStringLiteral("[Scan] 10.0.0.0/24"));
  ASSERT_EQ(f.controller.logLines().size(), 2);
  EXPECT_EQ(f.controller.logLines()[1].toMap()[QStringLiteral("text")].toString(), QStringLiteral("[Scan] 10.0.0.0/24"));
  f.controller.copyLog();
  ASSERT_EQ(f.clipboard.size(), 1);
  EXPECT_EQ(f.clipboard[0], logText(f.log().state()));
  // The recorder was there for the earlier call on the empty log too, so a single message also
  // shows that this call gave no notice.
  EXPECT_EQ(notices.messages(), QStringList{QStringLiteral("Copied to clipboard")});

  f.controller.clearLog();
  EXPECT_TRUE(f.controller.logEmpty());
  EXPECT_TRUE(f.log().state().isEmpty());
}

TEST(NetworkLogController, InfoNamesTheRealSystemAndThisInstallation) {
  NetworkLogFixture f;
  test::run(f.shell.container->read(settingsProvider).setPort(45678));
  const auto facts = f.controller.currentFacts();
#if defined(Q_OS_LINUX)
  EXPECT_EQ(facts.osName, QStringLiteral("Linux"));
#endif
  EXPECT_FALSE(facts.osVersion.isEmpty());
  EXPECT_FALSE(facts.osVersion.contains(QStringLiteral("Windows")));
  EXPECT_EQ(facts.port, 45678);
  EXPECT_EQ(facts.commandLine, QStringLiteral("/usr/bin/calvane -v"));
  // No display list yet: the window's metrics stand in.
  EXPECT_EQ(facts.displays, QStringLiteral("MediaQueryData(size: Size(800, 600))"));

  f.systemFails = true;
  // For display the exception is caught and the block shows "-", so the page keeps its eight
  // blocks even when the system gives no answer.
  EXPECT_EQ(f.controller.currentFacts().systemInfo, QStringLiteral("-"));
  const auto blocks = f.controller.infoBlocks();
  ASSERT_EQ(blocks.size(), 8);
  EXPECT_EQ(blocks[2].toMap()[QStringLiteral("value")].toString(), QStringLiteral("45678"));
}

TEST(NetworkLogController, CopyInfoNeedsTheSystemsAnswer) {
  NetworkLogFixture f;
  test::RecordingSnackBars notices;
  f.displays = {QStringLiteral("Display(id: 0)"), QStringLiteral("Display(id: 1)")};
  ASSERT_TRUE(f.controller.copyInfo());
  ASSERT_EQ(f.clipboard.size(), 1);
  const QString text = f.clipboard[0];
  // The copied text has to match what the page's own facts produce, so copy and display cannot
  // drift apart.
  EXPECT_EQ(text, networkInfoText(networkInfoBlocks(f.controller.currentFacts())));
  EXPECT_TRUE(text.contains(QStringLiteral("\n\nDisplays\nDisplay(id: 0)\nDisplay(id: 1)\n\n")));
  EXPECT_TRUE(text.contains(QStringLiteral("\n\nIP\n-\n\n")));
  EXPECT_FALSE(text.endsWith(QLatin1Char('\n')));
  EXPECT_EQ(notices.messages(), QStringList{QStringLiteral("Copied to clipboard")});

  // A failing system query stops the copy without a notice.
  f.systemFails = true;
  EXPECT_FALSE(f.controller.copyInfo());
  // Both counts still stand at the one from the successful copy above, so the failed call added
  // neither text nor notice.
  EXPECT_EQ(f.clipboard.size(), 1);
  EXPECT_EQ(notices.shown.size(), 1);
}

}  // namespace
}  // namespace calvane
