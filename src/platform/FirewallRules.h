#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include "platform/CmdHelper.h"

namespace calvane {

inline constexpr int kDnsSdPort = 5353;
inline constexpr char kFirewallRuleName[] = "Calvane";
inline constexpr char kFirewallDnsSdRuleName[] = "Calvane mDNS";

struct FirewallPorts {
  int tcp = 0;
  int udp = 0;
  bool operator==(const FirewallPorts&) const = default;
};

// The ports as the network settings dialog's fields hold them, typed or not yet saved. TCP: the port
// field as a whole number in 1..65535, else 41283. UDP: the whole number after the first colon of the
// multicast field ("224.0.0.192:49283") when it is one in 1..65535, else the TCP port.
FirewallPorts firewallPorts(const QString& portText, const QString& multicastText);

// The console commands that replace the application's inbound rules: delete both rule names, allow
// `executablePath` on the TCP and the UDP port, allow DNS-SD, and block unsolicited inbound traffic
// on every profile. Throws CommandArgumentError when the path cannot be quoted for the console.
QStringList firewallCommands(const QString& executablePath, FirewallPorts ports);

// Runs firewallCommands for this executable in one elevated console. Completes once the console was
// started (or was not); on platforms without the Windows firewall answers notAvailable at once.
QCoro::Task<ElevationResult> updateFirewallRules(QString portText, QString multicastText);

}  // namespace calvane
