/*
 * Maps device kinds to and from their index, name and JSON value, and to an icon glyph. The name
 * and glyph tables are indexed by the enum's value, so a new or moved enumerator needs its entry
 * at the same position in both.
 */
#include "model/DeviceType.h"

#include "common/DecodeError.h"

namespace calvane {

std::optional<DeviceType> deviceTypeFromIndex(int index) {
  // 6 is the last index accepted. Negatives have to be refused here because the cast below would
  // turn -1 into a huge index.
  if (index < 0 || index >= static_cast<int>(kAllDeviceTypes.size())) return std::nullopt;
  return kAllDeviceTypes[static_cast<size_t>(index)];
}

QString deviceTypeName(DeviceType type) {
  // Indexed by the enum's value.
  static constexpr const char* kNames[] = {"android", "ios", "mac", "windows", "linux", "unknown", "thisDevice"};
  return QString::fromLatin1(kNames[deviceTypeIndex(type)]);
}

DeviceType deviceTypeFromName(const QString& name) {
  // The comparison is exact, so "Windows" with a capital gives unknown.
  for (DeviceType type : kAllDeviceTypes) {
    if (deviceTypeName(type) == name) return type;
  }
  return DeviceType::unknown;
}

QString toString(DeviceType type) { return QStringLiteral("DeviceType.") + deviceTypeName(type); }

QJsonValue deviceTypeToJson(DeviceType type) { return deviceTypeName(type); }

DeviceType deviceTypeFromJson(const QJsonValue& value) {
  if (!value.isString()) throw DecodeError("\"deviceType\" is not a string");
  return deviceTypeFromName(value.toString());
}

QChar deviceTypeIcon(DeviceType type) {
  // Material Icons: phone_android, phone_iphone, laptop_mac, desktop_windows, computer, device_unknown,
  // devices.
  static constexpr char16_t kGlyphs[] = {0xe324, 0xe325, 0xe31e, 0xe30c, 0xe30a, 0xe339, 0xe1b1};
  return QChar(kGlyphs[deviceTypeIndex(type)]);
}

}  // namespace calvane
