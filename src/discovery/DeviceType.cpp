/*
 * Converts device types to and from indexes, names and JSON, and picks their icons. deviceTypeName
 * is the single source of the names: the reverse lookup and both JSON functions rely on it, so a
 * new type needs a case there and an entry in kAllDeviceTypes to survive a round trip.
 */
#include "discovery/DeviceType.h"

#include "common/DecodeError.h"

namespace calvane {

std::optional<DeviceType> deviceTypeFromIndex(int index) {
  // Negative values must be refused before the cast below, which would turn -1 into a huge index.
  if (index < 0 || index >= static_cast<int>(kAllDeviceTypes.size())) return std::nullopt;
  return kAllDeviceTypes[static_cast<size_t>(index)];
}

QString deviceTypeName(DeviceType type) {
  switch (type) {
    case DeviceType::android: return QStringLiteral("android");
    case DeviceType::ios: return QStringLiteral("ios");
    case DeviceType::mac: return QStringLiteral("mac");
    case DeviceType::windows: return QStringLiteral("windows");
    case DeviceType::linux: return QStringLiteral("linux");
    case DeviceType::unknown: return QStringLiteral("unknown");
    case DeviceType::thisDevice: return QStringLiteral("thisDevice");
  }
  // Reached only by a value outside the enumerators, such as one made by a cast.
  return QStringLiteral("unknown");
}

DeviceType deviceTypeFromName(const QString& name) {
  for (DeviceType type : kAllDeviceTypes) {
    // The match is exact and case-sensitive: "linux" is found, while "Linux" or an empty name ends
    // as unknown.
    if (deviceTypeName(type) == name) return type;
  }
  return DeviceType::unknown;
}

QString toString(DeviceType type) { return QStringLiteral("DeviceType.") + deviceTypeName(type); }

QJsonValue deviceTypeToJson(DeviceType type) { return deviceTypeName(type); }

DeviceType deviceTypeFromJson(const QJsonValue& value) {
  // A missing key is no string either and throws too, whereas an unfamiliar name is accepted as
  // unknown.
  if (!value.isString()) throw DecodeError("\"deviceType\" is not a string");
  return deviceTypeFromName(value.toString());
}

QChar deviceTypeIcon(DeviceType type) {
  switch (type) {
    case DeviceType::android: return QChar(0xe324);     // phone_android
    case DeviceType::ios: return QChar(0xe325);         // phone_iphone
    case DeviceType::mac: return QChar(0xe31e);         // laptop_mac
    case DeviceType::windows: return QChar(0xe30c);     // desktop_windows
    case DeviceType::linux: return QChar(0xe30a);       // computer
    case DeviceType::unknown: return QChar(0xe339);     // device_unknown
    case DeviceType::thisDevice: return QChar(0xe1b1);  // devices
  }
  return QChar(0xe339);
}

}  // namespace calvane
