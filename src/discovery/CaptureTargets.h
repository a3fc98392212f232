#pragma once

#include <QList>

#include <optional>

#include "model/Device.h"
#include "model/DeviceType.h"
#include "model/FavoriteDevice.h"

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

}  // namespace calvane
