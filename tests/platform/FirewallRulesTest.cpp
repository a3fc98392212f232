/*
 * Checks the command text built for Windows shells and for xdg-open, and the answers given where
 * the Windows firewall is absent. Typed port fields become a pair of ports, the pair and the
 * executable path become netsh lines, and those lines are joined into one PowerShell script that
 * starts an elevated cmd.exe. The text passes through several parsers in turn, so the tests pin
 * the quoting at each stage.
 */
#include <gtest/gtest.h>

#include "platform/CmdHelper.h"
#include "platform/FirewallRules.h"
#include "platform/ShellOpen.h"
#include "support/TestSupport.h"

using namespace calvane;

TEST(FirewallRules, PortsComeFromTheFieldsAsTyped) {
  struct Case {
    const char* port;
    const char* multicast;
    FirewallPorts expected;
  };
  // A first field that is not a whole number from 1 to 65535 gives 41283. A missing or bad
  // multicast port takes the port already settled, so "50000" with ":x" gives 50000 twice, and two
  // unusable fields give 41283 twice. With several colons, the piece after the first one counts.
  const Case cases[] = {
      {" 50000 ", "224.0.0.192:49283", {50000, 49283}},
      {"abc", "224.0.0.192:49283", {41283, 49283}},
      {"50000", "224.0.0.192", {50000, 50000}},
      {"50000", "224.0.0.192:0", {50000, 50000}},
      {"50000", "224.0.0.192:65536", {50000, 50000}},
      {"50000", "224.0.0.192:x", {50000, 50000}},
      {"50000", " 224.0.0.192 : 6000 ", {50000, 6000}},
      {"50000", "224.0.0.192:6000:7000", {50000, 6000}},
      {"65535", ":1", {65535, 1}},
      {"0", "", {41283, 41283}},
      {"65536", "", {41283, 41283}},
      {"-5", "", {41283, 41283}},
      {"12.5", "", {41283, 41283}},
      {"", "", {41283, 41283}},
  };
  for (const Case& c : cases)
    EXPECT_EQ(firewallPorts(c.port, c.multicast), c.expected) << c.port << " | " << c.multicast;
}

TEST(FirewallRules, CommandsReplaceTheRulesForThisExecutable) {
  const QString exe = R"(C:\Program Files\Calvane\calvane.exe)";
  // The deletes must come first: netsh adds a rule beside others of the same name, so repeated
  // runs would pile up copies. The first port goes to the TCP rule, the second to the UDP rule.
  EXPECT_EQ(firewallCommands(exe, {50000, 49283}),
            (QStringList{
                R"(netsh advfirewall firewall delete rule name="Calvane")",
                R"(netsh advfirewall firewall delete rule name="Calvane mDNS")",
                R"(netsh advfirewall firewall add rule name="Calvane" program="C:\Program Files\Calvane\calvane.exe" dir=IN action=ALLOW enable=YES protocol=TCP localport=50000)",
                R"(netsh advfirewall firewall add rule name="Calvane" program="C:\Program Files\Calvane\calvane.exe" dir=IN action=ALLOW enable=YES protocol=UDP localport=49283)",
                R"(netsh advfirewall firewall add rule name="Calvane mDNS" dir=IN action=ALLOW enable=YES protocol=UDP localport=5353)",
                R"(netsh advfirewall set allprofiles firewallpolicy blockinbound,allowoutbound)",
            }));
}

TEST(FirewallRules, FolderNamesStayInsideTheirQuotes) {
  // Characters that mean something to cmd.exe or PowerShell outside quotes are fine inside them.
  const QString exe = R"(C:\Users\O'Brien\a;b & c\$(calc) `x`\%\calvane.exe)";
  EXPECT_THROW(firewallCommands(exe, {1, 1}), CommandArgumentError) << "% is expanded even inside quotes";

  const QString safe = R"(C:\Users\O'Brien’s\a;b & c|d\$(calc) `x`\calvane.exe)";
  const QStringList commands = firewallCommands(safe, {41283, 41283});
  // Index 2 is the first add command, after the two deletes.
  EXPECT_TRUE(commands.at(2).contains("program=\"" + safe + "\" dir=IN"));
  const QString script = elevatedConsoleScript(commands);
  // Both quote forms doubled, so the path ends no PowerShell string.
  EXPECT_TRUE(script.contains(R"(C:\Users\O''Brien’’s\a;b & c|d\$(calc) `x`\calvane.exe)"));

  // A quote would end the program value early, a line break would end the command, a percent sign
  // could expand, and an empty path names no program.
  for (const QString& bad : {QStringLiteral(R"(C:\a" & calc & "\calvane.exe)"), QStringLiteral("C:\\a\r\nb\\c.exe"),
                             QStringLiteral("C:\\%TEMP%\\c.exe"), QString()})
    EXPECT_THROW(firewallCommands(bad, {1, 1}), CommandArgumentError) << bad.toStdString();
}

TEST(CmdHelper, ElevatedConsoleRunsEveryCommandThenWaits) {
  // A single & runs the next command even if the one before failed, as a delete does when no rule
  // exists yet; && would stop there. The pause keeps the console open so the results can be read.
  EXPECT_EQ(elevatedConsoleScript({"netsh a", "netsh b"}),
            "Start-Process -Verb RunAs cmd.exe -Args '/c', 'netsh a & netsh b & echo. & pause'");
  // PowerShell accepts curly single quotes as string delimiters too, so each form is doubled with
  // itself.
  EXPECT_EQ(powershellSingleQuoted("it's ‘x’ ‚y‛ $(z)"), "'it''s ‘‘x’’ ‚‚y‛‛ $(z)'");
}

TEST(CmdHelper, WindowsCommandLineArgumentsSplitBackUnchanged) {
  struct Case {
    QString argument;
    QString quoted;
  };
  // Backslashes are doubled only in front of a quote. In a\"b the one backslash becomes two and
  // the quote adds a third; a trailing one is doubled so that it does not escape the closing
  // quote. An empty argument needs quotes or it would vanish.
  const Case cases[] = {
      {"-Command", "-Command"},
      {R"(C:\dir\file)", R"(C:\dir\file)"},
      {"", R"("")"},
      {"two words", R"("two words")"},
      {R"(name="Calvane")", R"("name=\"Calvane\"")"},
      {R"(a\"b)", R"("a\\\"b")"},
      {R"(C:\dir x\)", R"("C:\dir x\\")"},
      {"tab\there", "\"tab\there\""},
  };
  for (const Case& c : cases) EXPECT_EQ(windowsCommandLineArgument(c.argument), c.quoted) << c.argument.toStdString();
  EXPECT_EQ(windowsCommandLine({"-Command", "a b"}), R"(-Command "a b")");
}

TEST(CmdHelper, WithoutTheWindowsFirewallTheAnswerSaysSo) {
  const ElevationResult firewall = test::run(updateFirewallRules("50000", "224.0.0.192:49283"));
  EXPECT_EQ(firewall.status, ElevationStatus::notAvailable);
  EXPECT_TRUE(firewall.message.endsWith("not available on this platform"));
  EXPECT_EQ(test::run(runAsAdmin({"netsh"})).status, ElevationStatus::notAvailable);
  // Here the failure arrives as an exception, unlike the status returned by the two calls above,
  // so callers must handle both forms.
  EXPECT_THROW(test::run(runPowershell({"-Command", "exit 0"})), CommandStartError);
}

TEST(ShellOpen, TheFileIsOneAbsoluteArgumentOfXdgOpen) {
  const ShellOpenCommand command = shellOpenCommand("-rf pictures/a b;c.png");
  EXPECT_EQ(command.program, "xdg-open");
  ASSERT_EQ(command.arguments.size(), 1);
  // The relative name starts with a dash, which xdg-open would take for an option; making the path
  // absolute puts a slash first.
  EXPECT_TRUE(command.arguments.first().startsWith('/'));
  EXPECT_TRUE(command.arguments.first().endsWith("/-rf pictures/a b;c.png"));
}
