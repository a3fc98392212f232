#pragma once

#include <QChar>
#include <QJsonValue>
#include <QString>

#include <array>
#include <optional>

// GNU dialects predefine `linux` as a macro, which would swallow the enumerator below.
#ifdef linux
#undef linux
#endif

namespace calvane {

// The kinds of peer. The order is fixed: the index is the bit of the "hide_device_types" preference
// and the position of the type's name in the translated "deviceTypeNames" list.
enum class DeviceType { android, ios, mac, windows, linux, unknown, thisDevice };

inline constexpr std::array<DeviceType, 7> kAllDeviceTypes = {
    DeviceType::android, DeviceType::ios,     DeviceType::mac,       DeviceType::windows,
    DeviceType::linux,   DeviceType::unknown, DeviceType::thisDevice};

constexpr int deviceTypeIndex(DeviceType type) { return static_cast<int>(type); }
// nullopt for an index outside 0..6.
std::optional<DeviceType> deviceTypeFromIndex(int index);

// "android", "windows", ... (the JSON form).
QString deviceTypeName(DeviceType type);
// A text that is no value name reads as unknown (peers may know kinds we don't).
DeviceType deviceTypeFromName(const QString& name);
// "DeviceType.windows".
QString toString(DeviceType type);

// The JSON form is the name; decoding throws DecodeError for anything but a string.
QJsonValue deviceTypeToJson(DeviceType type);
DeviceType deviceTypeFromJson(const QJsonValue& value);

// The glyph shown beside a device of this kind: a code point of the Material Icons font.
QChar deviceTypeIcon(DeviceType type);

}  // namespace calvane
