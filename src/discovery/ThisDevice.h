#pragma once

#include "model/Device.h"
#include "model/DeviceType.h"
#include "settings/DeviceRawInfo.h"
#include "state/Container.h"
#include "state/Notifier.h"

namespace calvane {

// The device type this build announces: linux on Linux, windows on Windows, mac on macOS.
DeviceType thisBuildDeviceType();

// This computer's facts as the rest of the program uses them: model and monitor count from
// deviceRawInfoProvider, the device type of this build. Fixed for the process; reading it before the
// start-up set deviceRawInfoProvider fails with "deviceRawInfoProvider not initialized".
inline const state::Provider<DeviceRawInfo> deviceInfoProvider{"deviceInfoProvider", [](state::Container& c) {
                                                                   DeviceRawInfo info = c.read(deviceRawInfoProvider);
                                                                   info.deviceType = thisBuildDeviceType();
                                                                   return std::make_shared<DeviceRawInfo>(info);
                                                                 }};

// This computer as a Device: the first local IP (or "-"), the running server's port (or -1) and name
// (or "-"), the certificate's fingerprint. Follows the network state, the server and the device facts.
class ThisDeviceNotifier : public state::Notifier<Device> {
 public:
  explicit ThisDeviceNotifier(state::Container& container);
  ~ThisDeviceNotifier() override;

  Device compute() const;

 private:
  state::Container& m_container;
  int m_networkListener = 0;
  int m_serverListener = 0;
};

inline const state::Provider<ThisDeviceNotifier> thisDeviceProvider{
    "thisDeviceProvider", [](state::Container& c) { return std::make_shared<ThisDeviceNotifier>(c); }};

}  // namespace calvane
