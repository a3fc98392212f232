/*
 * Sorts the known devices into a visible and a hidden list for the capture page.
 * computeCaptureTargets decodes the type bits first, because its loop checks each device against
 * them, and orders both lists once they are complete. The functions share no state and work only
 * on their arguments.
 */
#include "discovery/CaptureTargets.h"


namespace calvane {

bool isCapturableDeviceType(DeviceType type) { return type != DeviceType::android && type != DeviceType::ios; }

QList<DeviceType> hiddenTypesFromBits(int bits) {
  QList<DeviceType> types;
  for (const DeviceType type : kAllDeviceTypes) {
    // With bits = 5 (binary 101) the types of index 0 and 2 are taken.
    if (bits & (1 << deviceTypeIndex(type))) types << type;
  }
  return types;
}

void orderByFavorites(QList<Device>& devices, const QList<FavoriteDevice>& favorites) {
  int position = 0;
  for (const FavoriteDevice& favorite : favorites) {
    int found = -1;
    for (int i = 0; i < devices.size(); ++i) {
      if (devices[i].fingerprint == favorite.fingerprint) {
        found = i;
        break;
      }
    }
    // A favourite that is not in the list uses up no position, so no gap arises.
    if (found < 0) continue;
    // Devices A B C D with favourites D, B: D moves from 3 to 0 (D A B C), then B from 2 to 1 (D B
    // A C).
    if (found > position) devices.move(found, position);
    ++position;
  }
}

CaptureTargets computeCaptureTargets(const QList<Device>& devices, const QList<FavoriteDevice>& favorites,
                                     bool scanningNow, bool hideUnpaired, int hideDeviceTypes) {
  CaptureTargets targets;
  targets.hiddenTypes = hiddenTypesFromBits(hideDeviceTypes);
  for (const Device& device : devices) {
    if (!isCapturableDeviceType(device.deviceType)) continue;
    const FavoriteDevice* favorite = nullptr;
    for (const FavoriteDevice& f : favorites) {
      if (f.fingerprint == device.fingerprint) {
        favorite = &f;
        break;
      }
    }
    // A hidden type outweighs being a favourite; hideUnpaired never touches a favourite.
    const bool hidden = targets.hiddenTypes.contains(device.deviceType) || (favorite && favorite->hideDevice) ||
                        (!favorite && hideUnpaired);
    (hidden ? targets.hiddenDevices : targets.visibleDevices) << device;
  }
  orderByFavorites(targets.visibleDevices, favorites);
  orderByFavorites(targets.hiddenDevices, favorites);
  targets.favorites = favorites;
  targets.scanningNow = scanningNow;
  return targets;
}

}  // namespace calvane
