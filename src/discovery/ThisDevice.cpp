/*
 * Builds the Device record that describes this computer and keeps it current. The notifier
 * computes it once when made, then again in full on each notification from the network state or
 * the server. The listeners ignore their arguments because the computation reads its sources
 * itself.
 */
#include "discovery/ThisDevice.h"

#include "common/Platform.h"
#include "discovery/NetworkState.h"
#include "protocol/ServerNotifier.h"
#include "security/SecurityContextNotifier.h"

namespace calvane {

DeviceType thisBuildDeviceType() {
  switch (currentPlatform()) {
    case TargetPlatform::windows:
      return DeviceType::windows;
    case TargetPlatform::macOS:
      return DeviceType::mac;
    case TargetPlatform::linux:
      return DeviceType::linux;
    case TargetPlatform::android:
      return DeviceType::android;
    case TargetPlatform::iOS:
      return DeviceType::ios;
  }
  // Reached only by a platform value outside the cases above.
  return DeviceType::unknown;
}

ThisDeviceNotifier::ThisDeviceNotifier(state::Container& container) : m_container(container) {
  auto& network = container.read(networkStateProvider);
  auto& server = container.read(serverProvider);
  setState(compute());
  m_networkListener = network.listen([this](const auto&, const auto&) { setState(compute()); });
  m_serverListener = server.listen([this](const auto&, const auto&) { setState(compute()); });
}

ThisDeviceNotifier::~ThisDeviceNotifier() {
  // The container may have dropped either notifier by now, so each is looked up before it is read.
  // Without unlistening, a surviving notifier would call into a destroyed object.
  if (m_container.exists(networkStateProvider)) m_container.read(networkStateProvider).unlisten(m_networkListener);
  if (m_container.exists(serverProvider)) m_container.read(serverProvider).unlisten(m_serverListener);
}

Device ThisDeviceNotifier::compute() const {
  const DeviceRawInfo& info = m_container.read(deviceInfoProvider);
  const NetworkState& network = m_container.read(networkStateProvider).state();
  const auto& server = m_container.read(serverProvider).state();
  Device device;
  // Placeholders keep the record complete while there is no address or no server.
  device.ip = network.localIps.isEmpty() ? QStringLiteral("-") : network.localIps.first();
  device.port = server ? server->port : -1;
  device.fingerprint = m_container.read(securityContextProvider).state().certificateHash;
  device.alias = server ? server->alias : QStringLiteral("-");
  device.deviceModel = info.deviceModel;
  device.deviceType = thisBuildDeviceType();
  device.monitorCount = info.monitorCount;
  return device;
}

}  // namespace calvane
