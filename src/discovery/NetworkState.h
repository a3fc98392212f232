#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

#include "discovery/ConnectivityWatcher.h"
#include "state/Container.h"
#include "state/Notifier.h"

namespace calvane {

// The private IPv4 addresses at which this computer can be reached, best first.
struct NetworkState {
  QStringList localIps;
  bool initialized = false;

  bool operator==(const NetworkState&) const = default;
  NetworkState withLocalIps(QStringList value) const;
  NetworkState withInitialized(bool value) const;
  // Keys "localIps" and "initialized"; decoding throws DecodeError.
  QJsonObject toJson() const;
  static NetworkState fromJson(const QJsonObject& json);
  QString toString() const;  // "NetworkState(localIps: [a, b], initialized: true)"
};

// One address of one network interface.
struct InterfaceAddress {
  QString address;
  QString interfaceName;
  int interfaceIndex = 0;
  std::optional<int> prefixLength;  // absent when the system gave none
  bool isUp = false;
  bool isPreferred = false;

  bool operator==(const InterfaceAddress&) const = default;
  // Up, preferred and not a /32 (a point-to-point address is never swept).
  bool isUsable() const;
  // "192.168.1.5/24 (eth0 #2, up: true, preferred: true)", "null" for an absent prefix.
  QString toString() const;
};

// Where the addresses come from; tests replace both.
struct NetworkAddressSource {
  // This computer's interfaces with their IPv4 addresses. May throw.
  std::function<QList<InterfaceAddress>()> listInterfaces;
  // The Wi-Fi adapter's IPv4 address, when there is one. May throw.
  std::function<std::optional<QString>()> wifiAddress;

  // QNetworkInterface: prefix lengths, up/running flags and the address lifetimes the system reports.
  static NetworkAddressSource system();
};

// The preferred address first (de-duplicated), then addresses by score: others before those ending
// in ".1". Without a preferred address only the stable sort.
QStringList orderAddresses(const QStringList& addresses, const std::optional<QString>& preferred);

struct LocalAddresses {
  QStringList localIps;
  QStringList legacyScanAddresses;  // the addresses whose /24 a smart scan sweeps
};
// Reads the source, logging what it ignores on "NetworkInfo"; never throws.
LocalAddresses readLocalAddresses(const NetworkAddressSource& source);

// Starts watching connectivity (the first time only) and refreshes.
struct InitNetworkStateAction {
  InitNetworkStateAction() {}
  bool operator==(const InitNetworkStateAction&) const = default;
};
// Refreshes; dispatched by the connectivity watcher 400 ms after the last of a burst of events.
struct RefreshNetworkStateAction {
  RefreshNetworkStateAction() {}
  bool operator==(const RefreshNetworkStateAction&) const = default;
};

class NetworkStateNotifier : public state::Notifier<NetworkState> {
 public:
  static constexpr int kDebounceMs = 400;

  NetworkStateNotifier(std::shared_ptr<ConnectivityWatcher> watcher, NetworkAddressSource source,
                       int debounceMs = kDebounceMs);
  explicit NetworkStateNotifier(state::Container& container);

  QCoro::Task<> dispatch(InitNetworkStateAction action);
  QCoro::Task<> dispatch(RefreshNetworkStateAction action);

  // Replaced by every refresh, changed or not.
  const QStringList& legacyScanAddresses() const { return m_legacyScanAddresses; }
  bool isWatching() const { return m_watching; }
  bool refreshPending() const { return m_debounce.isActive(); }

 private:
  void watchConnectivity(std::function<void()> callback);
  void refresh();

  std::shared_ptr<ConnectivityWatcher> m_watcher;
  NetworkAddressSource m_source;
  QStringList m_legacyScanAddresses;
  bool m_watching = false;
  std::function<void()> m_callback;
  QTimer m_debounce;
};

// Reads connectivityWatcherProvider; addresses from the system.
inline const state::Provider<NetworkStateNotifier> networkStateProvider{
    "networkStateProvider", [](state::Container& c) { return std::make_shared<NetworkStateNotifier>(c); }};

}  // namespace calvane
