#include "discovery/CaptureTargets.h"

#include "discovery/NearbyDevicesService.h"
#include "security/FavoritesNotifier.h"
#include "settings/SettingsNotifier.h"

namespace calvane {

bool isCapturableDeviceType(DeviceType type) { return type != DeviceType::android && type != DeviceType::ios; }

QList<DeviceType> hiddenTypesFromBits(int bits) {
  QList<DeviceType> types;
  for (const DeviceType type : kAllDeviceTypes) {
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
    if (found < 0) continue;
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

CaptureTargetsNotifier::CaptureTargetsNotifier(state::Container& container) : m_container(container) {
  auto& nearby = container.read(nearbyDevicesProvider);
  auto& favorites = container.read(favoritesProvider);
  auto& settings = container.read(settingsProvider);
  recompute();
  m_nearbyListener = nearby.listen([this](const auto&, const auto&) { recompute(); });
  m_favoritesListener = favorites.listen([this](const auto&, const auto&) { recompute(); });
  m_settingsListener = settings.listen([this](const SettingsState& previous, const SettingsState& next) {
    if (previous.hideUnpaired != next.hideUnpaired || previous.hideDeviceTypes != next.hideDeviceTypes) recompute();
  });
}

CaptureTargetsNotifier::~CaptureTargetsNotifier() {
  if (m_container.exists(nearbyDevicesProvider)) m_container.read(nearbyDevicesProvider).unlisten(m_nearbyListener);
  if (m_container.exists(favoritesProvider)) m_container.read(favoritesProvider).unlisten(m_favoritesListener);
  if (m_container.exists(settingsProvider)) m_container.read(settingsProvider).unlisten(m_settingsListener);
}

void CaptureTargetsNotifier::recompute() {
  const auto& registry = m_container.read(nearbyDevicesProvider).state();
  const auto& settings = m_container.read(settingsProvider).state();
  setState(computeCaptureTargets(registry.devices.values(), m_container.read(favoritesProvider).state(),
                                 registry.scanningNow, settings.hideUnpaired, settings.hideDeviceTypes));
}

QCoro::Task<> CaptureTargetsNotifier::setMonitor(FavoriteDevice favorite, std::optional<int> monitor) {
  AddOrReplaceFavoriteAction action(favorite.withMonitor(monitor));
  co_await m_container.read(favoritesProvider).dispatch(std::move(action));
}

}  // namespace calvane
