#pragma once

#include <QCoroTask>
#include <QList>

#include <optional>

#include "discovery/Device.h"
#include "discovery/DeviceType.h"
#include "security/FavoriteDevice.h"
#include "state/Container.h"
#include "state/Notifier.h"

namespace calvane {

// The capture page's view of the peers: nearby devices that can be captured, favourites first, split
// by the user's hiding rules.
struct CaptureTargets {
  QList<Device> visibleDevices;
  QList<Device> hiddenDevices;
  QList<FavoriteDevice> favorites;
  bool scanningNow = false;
  QList<DeviceType> hiddenTypes;  // in index order

  bool operator==(const CaptureTargets&) const = default;
};

// The device types that can be captured: computers (mac, windows, linux). Phones, tablets and peers of
// an unknown kind go into neither list.
bool isCapturableDeviceType(DeviceType type);

// Moves the devices that are favourites to the front, in the favourites' order; the others keep their
// order behind them.
void orderByFavorites(QList<Device>& devices, const QList<FavoriteDevice>& favorites);

// `devices` in the registry's order.
CaptureTargets computeCaptureTargets(const QList<Device>& devices, const QList<FavoriteDevice>& favorites,
                                     bool scanningNow, bool hideUnpaired, int hideDeviceTypes);

// Recomputes the targets whenever the registry, the favourites or one of the two hiding settings
// ("hide_unpaired", "hide_device_types") changes.
class CaptureTargetsNotifier : public state::Notifier<CaptureTargets> {
 public:
  explicit CaptureTargetsNotifier(state::Container& container);
  ~CaptureTargetsNotifier() override;

  // Asks the peer for a capture (the send service's capture of a target).
  QCoro::Task<> capture(Device device, std::optional<int> monitor);
  // Remembers the monitor chosen for a favourite (absent: none); completes once it is stored.
  QCoro::Task<> setMonitor(FavoriteDevice favorite, std::optional<int> monitor);

 private:
  void recompute();

  state::Container& m_container;
  int m_nearbyListener = 0;
  int m_favoritesListener = 0;
  int m_settingsListener = 0;
};

inline const state::Provider<CaptureTargetsNotifier> captureTargetsProvider{
    "captureTargetsProvider", [](state::Container& c) { return std::make_shared<CaptureTargetsNotifier>(c); }};

}  // namespace calvane
