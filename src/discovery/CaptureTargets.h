#pragma once

#include <QCoroTask>
#include <QList>

#include <optional>

#include "model/Device.h"
#include "model/DeviceType.h"
#include "model/FavoriteDevice.h"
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

// Whether a peer of this type is offered for capture at all: phones and tablets (android, ios) can
// send requests but cannot be captured remotely; every other type, unknown included, is listed.
bool isCapturableDeviceType(DeviceType type);

// The device types whose bit (1 << index) is set, in index order; higher bits are ignored.
QList<DeviceType> hiddenTypesFromBits(int bits);

// Moves the devices that are favourites to the front, in the favourites' order; the others keep their
// order behind them.
void orderByFavorites(QList<Device>& devices, const QList<FavoriteDevice>& favorites);

// `devices` in the registry's order. A device that is not capturable goes into neither list; one of a
// hidden type, a favourite marked hidden or (with `hideUnpaired`) a device that is no favourite goes
// into `hiddenDevices`; the rest are visible. Both lists are ordered by orderByFavorites.
CaptureTargets computeCaptureTargets(const QList<Device>& devices, const QList<FavoriteDevice>& favorites,
                                     bool scanningNow, bool hideUnpaired, int hideDeviceTypes);

// Recomputes the targets whenever the registry, the favourites or one of the two hiding settings
// ("hide_unpaired", "hide_device_types") changes.
class CaptureTargetsNotifier : public state::Notifier<CaptureTargets> {
 public:
  explicit CaptureTargetsNotifier(state::Container& container);
  ~CaptureTargetsNotifier() override;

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
