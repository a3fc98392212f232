/*
 * Finds this computer's private IPv4 addresses and ranks them into two lists: the published one
 * and a narrower one for subnet sweeps. Readings flow from the address source through
 * readLocalAddresses into refresh, which stores the sweep list each time but publishes only a
 * first or changed result. The init action hooks up the connectivity watcher once and then
 * refreshes directly. Later watcher events restart a debounce timer, and its expiry dispatches the
 * next refresh.
 */
#include "discovery/NetworkState.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QNetworkInterface>
#include <QSet>

#include <algorithm>
#include <exception>

#include "common/DecodeError.h"
#include "common/Log.h"
#include "common/RecordFields.h"
#include "discovery/Ipv4Address.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

namespace {
const Logger kNetworkInfo(u"NetworkInfo"_s);

QString bracketList(const QStringList& items) { return u"["_s + items.join(u", "_s) + u"]"_s; }
}  // namespace

NetworkState NetworkState::withLocalIps(QStringList value) const {
  auto copy = *this;
  copy.localIps = std::move(value);
  return copy;
}

NetworkState NetworkState::withInitialized(bool value) const {
  auto copy = *this;
  copy.initialized = value;
  return copy;
}

// The list is written in its ranked order, which carries meaning, so unlike a set it is not
// sorted.
QJsonObject NetworkState::toJson() const {
  return QJsonObject{{u"localIps"_s, QJsonArray::fromStringList(localIps)}, {u"initialized"_s, initialized}};
}

NetworkState NetworkState::fromJson(const QJsonObject& json) {
  NetworkState state;
  const QJsonValue ips = json.value("localIps"_L1);
  if (!ips.isArray()) throw DecodeError("NetworkState: \"localIps\" is no list");
  for (const QJsonValue& ip : ips.toArray()) {
    if (!ip.isString()) throw DecodeError("NetworkState: \"localIps\" holds a non-text entry");
    state.localIps << ip.toString();
  }
  state.initialized = json::requireBool(json, "initialized"_L1);
  return state;
}

QString NetworkState::toString() const {
  return TextForm("NetworkState"_L1).field("localIps"_L1, bracketList(localIps)).field("initialized"_L1, initialized).text();
}

// An absent prefix counts as 0 and so passes; only a known /32 is turned away.
bool InterfaceAddress::isUsable() const { return isUp && isPreferred && prefixLength.value_or(0) != 32; }

QString InterfaceAddress::toString() const {
  return u"%1/%2 (%3 #%4, up: %5, preferred: %6)"_s.arg(
      address, prefixLength ? QString::number(*prefixLength) : u"null"_s, interfaceName,
      QString::number(interfaceIndex), isUp ? u"true"_s : u"false"_s, isPreferred ? u"true"_s : u"false"_s);
}

NetworkAddressSource NetworkAddressSource::system() {
  NetworkAddressSource source;
  source.listInterfaces = [] {
    QList<InterfaceAddress> result;
    // Taken once, so all addresses of this listing are judged against the same moment.
    const auto now = QDeadlineTimer::current();
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
      const auto flags = iface.flags();
      // Up alone means enabled; running also requires that the interface has its resources, such
      // as a connected link.
      const bool up = flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning);
      for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
        const QHostAddress ip = entry.ip();
        if (ip.protocol() != QAbstractSocket::IPv4Protocol) continue;
        InterfaceAddress address;
        address.address = ip.toString();
        address.interfaceName = iface.name();
        address.interfaceIndex = iface.index();
        // Qt reports an unknown prefix length as -1, which stays absent here instead of becoming a
        // number.
        if (entry.prefixLength() >= 0) address.prefixLength = entry.prefixLength();
        address.isUp = up;
        // A deprecated address (its preferred lifetime over) still works but is on its way out.
        address.isPreferred = !entry.isLifetimeKnown() || entry.preferredLifetime().isForever() ||
                              entry.preferredLifetime() > now;
        result << address;
      }
    }
    return result;
  };
  // Returns the first IPv4 address of the first Wi-Fi interface that is up and has one; further
  // adapters are not considered.
  source.wifiAddress = []() -> std::optional<QString> {
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
      if (iface.type() != QNetworkInterface::Wifi || !iface.flags().testFlag(QNetworkInterface::IsUp)) continue;
      for (const QNetworkAddressEntry& entry : iface.addressEntries()) {
        if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol) return entry.ip().toString();
      }
    }
    return std::nullopt;
  };
  return source;
}

QStringList orderAddresses(const QStringList& addresses, const std::optional<QString>& preferred) {
  if (preferred && addresses.isEmpty()) return {*preferred};
  QStringList merged;
  if (preferred) {
    QSet<QString> seen;
    // The preferred address goes in front even if the list lacks it, and its later duplicate is
    // skipped.
    for (const QString& a : QStringList{*preferred} + addresses) {
      if (seen.contains(a)) continue;
      seen.insert(a);
      merged << a;
    }
  } else {
    merged = addresses;
  }
  const auto score = [&preferred](const QString& a) {
    if (a.endsWith(u".1"_s)) return 0;
    if (preferred && a == *preferred) return 10;
    return 1;
  };
  // Stability keeps addresses of equal score in the order the system listed them.
  std::stable_sort(merged.begin(), merged.end(),
                   [&score](const QString& x, const QString& y) { return score(x) > score(y); });
  return merged;
}

LocalAddresses readLocalAddresses(const NetworkAddressSource& source) {
  std::optional<QString> wifi;
  try {
    // Either source function may be unset, and calling an empty std::function would throw.
    if (source.wifiAddress) wifi = source.wifiAddress();
  } catch (...) {
    kNetworkInfo.warning(u"Failed to get wifi IP"_s, exceptionText(std::current_exception()));
  }
  if (wifi && !isPrivateIpv4(*wifi)) wifi.reset();

  QList<InterfaceAddress> interfaces;
  try {
    if (source.listInterfaces) interfaces = source.listInterfaces();
  } catch (...) {
    kNetworkInfo.log(LogLevel::Info, u"Failed to get network interfaces"_s, exceptionText(std::current_exception()));
    interfaces.clear();
  }

  QList<InterfaceAddress> candidates;
  QStringList ignored;
  for (const InterfaceAddress& a : interfaces) {
    if (!isPrivateIpv4(a.address)) continue;
    if (a.isUp && a.isPreferred) candidates << a;
    if (!a.isUsable()) ignored << a.toString();
  }
  if (!ignored.isEmpty()) {
    kNetworkInfo.info(u"Ignoring automatic legacy scan addresses: "_s + bracketList(ignored));
  }

  QStringList candidateIps;
  QStringList usableIps;
  bool wifiUnusable = false;
  for (const InterfaceAddress& a : candidates) {
    candidateIps << a.address;
    if (a.isUsable()) {
      usableIps << a.address;
    } else if (wifi && a.address == *wifi) {
      // orderAddresses would put the Wi-Fi address back in front of the sweep list, so a /32 one
      // must be withheld from it below.
      wifiUnusable = true;
    }
  }
  LocalAddresses result;
  result.localIps = orderAddresses(candidateIps, wifi);
  result.legacyScanAddresses = orderAddresses(usableIps, wifiUnusable ? std::nullopt : wifi);
  return result;
}

NetworkStateNotifier::NetworkStateNotifier(std::shared_ptr<ConnectivityWatcher> watcher, NetworkAddressSource source,
                                           int debounceMs)
    : m_watcher(std::move(watcher)), m_source(std::move(source)) {
  m_debounce.setSingleShot(true);
  m_debounce.setInterval(debounceMs);
  QObject::connect(&m_debounce, &QTimer::timeout, this, [this] {
    if (m_callback) m_callback();
  });
}

NetworkStateNotifier::NetworkStateNotifier(state::Container& container)
    : NetworkStateNotifier(container.readShared(connectivityWatcherProvider), NetworkAddressSource::system()) {}

void NetworkStateNotifier::watchConnectivity(std::function<void()> callback) {
  if (m_watching) return;
  // Set even when there is no watcher, so a later call cannot replace the callback.
  m_watching = true;
  m_callback = std::move(callback);
  // Starting a running timer begins its interval anew. With 400 ms, events at 0, 100 and 300 ms
  // give a single callback at about 700 ms.
  if (m_watcher) m_watcher->start([this] { m_debounce.start(); });
}

QCoro::Task<> NetworkStateNotifier::dispatch(InitNetworkStateAction) {
  // Watching begins before the first read, so a change arriving around that read leads to another
  // refresh.
  watchConnectivity([this] {
    // Nobody waits for a refresh of the watcher; it completes without suspending.
    dispatch(RefreshNetworkStateAction{});
  });
  refresh();
  co_return;
}

QCoro::Task<> NetworkStateNotifier::dispatch(RefreshNetworkStateAction) {
  refresh();
  co_return;
}

void NetworkStateNotifier::refresh() {
  const LocalAddresses read = readLocalAddresses(m_source);
  // Stored before the early return, because the sweep list can change while localIps stays equal,
  // for example when a prefix goes from /32 to /24.
  m_legacyScanAddresses = read.legacyScanAddresses;
  kNetworkInfo.info(u"Network state: "_s + bracketList(read.localIps) + u", legacy scan: "_s +
                    bracketList(read.legacyScanAddresses));
  // The initialized test matters on a computer with no addresses: the first empty reading equals
  // the default list, but must still be published to set the flag.
  if (state().initialized && state().localIps == read.localIps) return;
  setState(NetworkState{read.localIps, true});
}

}  // namespace calvane
