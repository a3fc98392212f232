/*
 * Collects the platform, model text and display count of this computer and renders them as text.
 */
#include "settings/DeviceRawInfo.h"

#include <QGuiApplication>
#include <QScreen>

#include "common/Platform.h"
#include "common/RecordFields.h"

using namespace Qt::Literals::StringLiterals;

namespace calvane {

QString DeviceRawInfo::toString() const {
  return TextForm("DeviceRawInfo"_L1)
      .field("deviceType"_L1, calvane::toString(deviceType))
      .field("deviceModel"_L1, deviceModel)
      .field("monitorCount"_L1, monitorCount)
      .text();
}

// Has no co_await, so the task is already finished when it is returned. The count needs an
// existing QGuiApplication; without one Qt lists no screens.
QCoro::Task<DeviceRawInfo> getDeviceRawInfo() {
  std::optional<int> monitorCount;
  if (isDesktop()) monitorCount = static_cast<int>(QGuiApplication::screens().size());
#ifdef _WIN32
  co_return DeviceRawInfo{DeviceType::windows, QStringLiteral("Windows"), monitorCount};
#else
  co_return DeviceRawInfo{DeviceType::linux, QStringLiteral("Linux"), monitorCount};
#endif
}

}  // namespace calvane
