/*
 * Makes changed copies of favourites and converts them to text and to JSON maps. The copy helpers
 * share one template that duplicates the whole record and sets a single member, so the original
 * stays as it was and the caller has to keep the returned value. toMap() and fromMap() mirror each
 * other key by key: a field added to the record belongs in both, or it is lost when a favourite is
 * written and read back.
 */
#include "model/FavoriteDevice.h"

#include <QHash>

#include "common/RecordFields.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

namespace {
// The member pointer says which field to set. Field and value types are deduced separately, so the
// value only has to be assignable to the field; it is the function's own copy and can be moved
// from.
template <class T, class V>
FavoriteDevice replaced(const FavoriteDevice& device, T FavoriteDevice::*field, V value) {
  FavoriteDevice copy = device;
  copy.*field = std::move(value);
  return copy;
}
}  // namespace

FavoriteDevice FavoriteDevice::withIp(QString value) const { return replaced(*this, &FavoriteDevice::ip, value); }
FavoriteDevice FavoriteDevice::withPort(int value) const { return replaced(*this, &FavoriteDevice::port, value); }
FavoriteDevice FavoriteDevice::withAlias(QString value) const {
  return replaced(*this, &FavoriteDevice::alias, value);
}
// With nullopt, displayName() of the copy falls back to the peer's alias.
FavoriteDevice FavoriteDevice::withEditedAlias(std::optional<QString> value) const {
  return replaced(*this, &FavoriteDevice::editedAlias, value);
}
// A text makes the copy a paired entry; nullopt makes it one that is only saved.
FavoriteDevice FavoriteDevice::withPairId(std::optional<QString> value) const {
  return replaced(*this, &FavoriteDevice::pairId, value);
}
FavoriteDevice FavoriteDevice::withAllowCapture(bool value) const {
  return replaced(*this, &FavoriteDevice::allowCapture, value);
}
FavoriteDevice FavoriteDevice::withHideDevice(bool value) const {
  return replaced(*this, &FavoriteDevice::hideDevice, value);
}
FavoriteDevice FavoriteDevice::withMonitor(std::optional<int> value) const {
  return replaced(*this, &FavoriteDevice::monitor, value);
}

QString FavoriteDevice::toString() const {
  return TextForm("FavoriteDevice"_L1)
      .field("id"_L1, id)
      .field("fingerprint"_L1, fingerprint)
      .field("ip"_L1, ip)
      .field("port"_L1, port)
      .field("alias"_L1, alias)
      .field("editedAlias"_L1, editedAlias)
      .field("deviceType"_L1, calvane::toString(deviceType))
      .field("deviceModel"_L1, deviceModel)
      .field("pairId"_L1, pairId)
      .field("allowCapture"_L1, allowCapture)
      .field("hideDevice"_L1, hideDevice)
      .field("monitor"_L1, monitor)
      .text();
}

// The text form holds every field, so equal favourites hash alike.
size_t qHash(const FavoriteDevice& device, size_t seed) { return qHash(device.toString(), seed); }

namespace FavoriteDeviceMapper {

// Absent optionals are written as null, which fromMap() reads as absent again, so they survive the
// round trip.
QJsonObject toMap(const FavoriteDevice& device) {
  return QJsonObject{
      {QStringLiteral("id"), device.id},
      {QStringLiteral("fingerprint"), device.fingerprint},
      {QStringLiteral("ip"), device.ip},
      {QStringLiteral("port"), device.port},
      {QStringLiteral("alias"), device.alias},
      {QStringLiteral("deviceType"), deviceTypeToJson(device.deviceType)},
      {QStringLiteral("deviceModel"), json::orNull(device.deviceModel)},
      {QStringLiteral("pairId"), json::orNull(device.pairId)},
      {QStringLiteral("allowCapture"), device.allowCapture},
      {QStringLiteral("hideDevice"), device.hideDevice},
      {QStringLiteral("monitor"), json::orNull(device.monitor)},
      {QStringLiteral("editedAlias"), json::orNull(device.editedAlias)},
  };
}

FavoriteDevice fromMap(const QJsonObject& map) {
  FavoriteDevice device;
  // A required key that is missing or has the wrong type ends the read by throwing, so the caller
  // never gets a half-filled record.
  device.id = json::requireString(map, "id"_L1);
  device.fingerprint = json::requireString(map, "fingerprint"_L1);
  device.ip = json::requireString(map, "ip"_L1);
  device.port = json::requireInt(map, "port"_L1);
  device.alias = json::requireString(map, "alias"_L1);
  device.deviceType = deviceTypeFromName(json::requireString(map, "deviceType"_L1));
  device.deviceModel = json::optionalString(map, "deviceModel"_L1);
  device.pairId = json::optionalString(map, "pairId"_L1);
  // The default steps in only when there is no value; a stored false stays false.
  device.allowCapture = json::optionalBool(map, "allowCapture"_L1).value_or(true);
  device.hideDevice = json::optionalBool(map, "hideDevice"_L1).value_or(false);
  device.monitor = json::optionalInt(map, "monitor"_L1);
  device.editedAlias = json::optionalString(map, "editedAlias"_L1);
  return device;
}

}  // namespace FavoriteDeviceMapper

}  // namespace calvane
