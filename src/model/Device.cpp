/*
 * Builds Device values from a registration record, a favourite or JSON, and turns them back into
 * JSON or text. In the first two cases the caller supplies the address, so the ip stored in a
 * favourite is not used. Equality compares the fields while the hash goes through toString(), so
 * equal devices must keep giving equal texts.
 */
#include "model/Device.h"

#include <QHash>

#include "common/RecordFields.h"
#include "model/WireRecords.h"
#include "model/FavoriteDevice.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

Device Device::fromRegisterDto(const RegisterDto& dto, const QString& ip, int port) {
  // A port of 0 or 70000 in the record falls back to the `port` argument, as a missing one does.
  const bool validPort = dto.port && *dto.port >= 1 && *dto.port <= 65535;
  // The values fill the fields in their declared order, so a field inserted or moved in Device has
  // to be matched here and in fromFavorite().
  return Device{ip,        validPort ? *dto.port : port, dto.fingerprint, dto.alias, dto.deviceModel,
                dto.deviceType.value_or(DeviceType::unknown), dto.monitorCount};
}

Device Device::fromFavorite(const FavoriteDevice& favorite, const QString& ip) {
  return Device{ip, favorite.port, favorite.fingerprint, favorite.alias, favorite.deviceModel, favorite.deviceType,
                std::nullopt};
}

QJsonObject Device::toJson() const {
  return QJsonObject{
      {u"ip"_s, ip},
      {u"port"_s, port},
      {u"fingerprint"_s, fingerprint},
      {u"alias"_s, alias},
      {u"deviceModel"_s, json::orNull(deviceModel)},
      {u"deviceType"_s, deviceTypeToJson(deviceType)},
      {u"monitorCount"_s, json::orNull(monitorCount)},
  };
}

Device Device::fromJson(const QJsonObject& json) {
  Device device;
  device.ip = json::requireString(json, "ip"_L1);
  device.port = json::requireInt(json, "port"_L1);
  device.fingerprint = json::requireString(json, "fingerprint"_L1);
  device.alias = json::requireString(json, "alias"_L1);
  device.deviceModel = json::optionalString(json, "deviceModel"_L1);
  // The key has to hold a string, but a name that matches no kind gives unknown instead of an
  // error.
  device.deviceType = deviceTypeFromName(json::requireString(json, "deviceType"_L1));
  device.monitorCount = json::optionalInt(json, "monitorCount"_L1);
  return device;
}

QString Device::toString() const {
  return TextForm("Device"_L1)
      .field("ip"_L1, ip)
      .field("port"_L1, port)
      .field("fingerprint"_L1, fingerprint)
      .field("alias"_L1, alias)
      .field("deviceModel"_L1, deviceModel)
      .field("deviceType"_L1, calvane::toString(deviceType))
      .field("monitorCount"_L1, monitorCount)
      .text();
}

// The text form holds every field, so equal devices hash alike.
size_t qHash(const Device& device, size_t seed) { return qHash(device.toString(), seed); }

}  // namespace calvane
