/*
 * Turns the network settings' texts into ports, the ports into netsh commands, and runs those in
 * one elevated console. Parsing never fails, since unusable text falls back to another port. An
 * executable path that cannot be quoted stops the run before any command is issued.
 */
#include "platform/FirewallRules.h"

#include <QCoreApplication>
#include <QDir>

#include <optional>

#include "common/Log.h"
#include "common/Platform.h"
#include "settings/PersistenceService.h"

namespace calvane {

namespace {

ElevationResult notAvailableHere() {
  return {ElevationStatus::notAvailable,
          QStringLiteral("Updating firewall rules is ") + QLatin1String(kNotAvailableOnThisPlatform)};
}

// Accepts surrounding spaces but nothing else besides a decimal number in range: " 8080 " gives
// 8080, while "0", "70000" and "80a" give nothing.
std::optional<int> portNumber(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok, 10);
  if (!ok || value < 1 || value > 65535) return std::nullopt;
  return value;
}

}  // namespace

FirewallPorts firewallPorts(const QString& portText, const QString& multicastText) {
  const int tcp = portNumber(portText).value_or(kDefaultPort);
  const QStringList parts = multicastText.trimmed().split(QLatin1Char(':'));
  const std::optional<int> udp = parts.size() >= 2 ? portNumber(parts.at(1)) : std::nullopt;
  return {tcp, udp.value_or(tcp)};
}

QStringList firewallCommands(const QString& executablePath, FirewallPorts ports) {
  // Must come first: the path is placed between quotes below, and this throws if it cannot stand
  // there.
  checkConsoleQuotable(executablePath);
  const QString rule = QLatin1String(kFirewallRuleName);
  const QString dnsSdRule = QLatin1String(kFirewallDnsSdRuleName);
  // Joined, not formatted: the path is data and must never be read as a placeholder.
  const auto allowProgram = [&](const QString& protocol, int port) {
    return QStringLiteral("netsh advfirewall firewall add rule name=\"") + rule + QStringLiteral("\" program=\"") +
           executablePath + QStringLiteral("\" dir=IN action=ALLOW enable=YES protocol=") + protocol +
           QStringLiteral(" localport=") + QString::number(port);
  };
  // Order matters. netsh adds a rule even when one of that name exists, so without the deletes
  // each run would pile up duplicates. The TCP and UDP rules share one name, so a single delete
  // removes both.
  return {
      QStringLiteral("netsh advfirewall firewall delete rule name=\"%1\"").arg(rule),
      QStringLiteral("netsh advfirewall firewall delete rule name=\"%1\"").arg(dnsSdRule),
      allowProgram(QStringLiteral("TCP"), ports.tcp),
      allowProgram(QStringLiteral("UDP"), ports.udp),
      QStringLiteral("netsh advfirewall firewall add rule name=\"%1\" dir=IN action=ALLOW enable=YES protocol=UDP "
                     "localport=%2")
          .arg(dnsSdRule)
          .arg(kDnsSdPort),
      QStringLiteral("netsh advfirewall set allprofiles firewallpolicy blockinbound,allowoutbound"),
  };
}

QCoro::Task<ElevationResult> updateFirewallRules(QString portText, QString multicastText) {
  if (!checkPlatform({TargetPlatform::windows}))
    co_return notAvailableHere();
  QStringList commands;
  try {
    // Qt reports the path with forward slashes; the console command needs backslashes.
    commands = firewallCommands(QDir::toNativeSeparators(QCoreApplication::applicationFilePath()),
                                firewallPorts(portText, multicastText));
  } catch (const CommandArgumentError& e) {
    // The exception becomes a failed result, so the caller handles it like any other outcome.
    Logger(QStringLiteral("CmdHelper")).warning(QStringLiteral("Could not run command as admin"), QString::fromUtf8(e.what()));
    co_return ElevationResult{ElevationStatus::failed, QString::fromUtf8(e.what())};
  }
  co_return co_await runAsAdmin(commands);
}

}  // namespace calvane
