#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>
#include <optional>

#include "model/DeviceType.h"
#include "state/Container.h"

namespace calvane {

// The facts about this computer that discovery and the peer protocol announce.
struct DeviceRawInfo {
  DeviceType deviceType = DeviceType::unknown;
  QString deviceModel;
  std::optional<int> monitorCount;  // the number of displays on a desktop; absent elsewhere

  bool operator==(const DeviceRawInfo&) const = default;
  // "DeviceRawInfo(deviceType: DeviceType.linux, deviceModel: Linux, monitorCount: 2)".
  QString toString() const;
};

// This build's platform, its model text and, on the desktop, the number of displays Qt reports.
QCoro::Task<DeviceRawInfo> getDeviceRawInfo();

// Set at start-up from getDeviceRawInfo().
inline const state::Provider<DeviceRawInfo> deviceRawInfoProvider = state::Provider<DeviceRawInfo>::unset(
    "deviceRawInfoProvider", QStringLiteral("deviceRawInfoProvider not initialized"));

// The command-line arguments in the order given; set at start-up, an empty list otherwise.
inline const state::Provider<QStringList> argumentsProvider{
    "argumentsProvider", [](state::Container&) { return std::make_shared<QStringList>(); }};

}  // namespace calvane
