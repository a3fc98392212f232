#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

#include "model/DeviceType.h"

namespace calvane {

// A peer the user paired with or saved. Favourites are matched by `fingerprint`; an entry with a
// `pairId` is paired, one without is only saved. `id`, `fingerprint`, `deviceType` and `deviceModel`
// never change after creation, so they have no copy helper.
struct FavoriteDevice {
  QString id;
  QString fingerprint;
  QString ip;
  int port = 0;
  QString alias;
  std::optional<QString> editedAlias;
  DeviceType deviceType = DeviceType::unknown;
  std::optional<QString> deviceModel;
  std::optional<QString> pairId;
  bool allowCapture = true;
  bool hideDevice = false;
  std::optional<int> monitor;

  bool operator==(const FavoriteDevice&) const = default;

  // The name the screens show: the user's own name for the device when given, else the peer's alias.
  QString displayName() const { return editedAlias.value_or(alias); }

  // Each replaces one field; passing nullopt clears an optional one.
  FavoriteDevice withIp(QString value) const;
  FavoriteDevice withPort(int value) const;
  FavoriteDevice withAlias(QString value) const;
  FavoriteDevice withEditedAlias(std::optional<QString> value) const;
  FavoriteDevice withPairId(std::optional<QString> value) const;
  FavoriteDevice withAllowCapture(bool value) const;
  FavoriteDevice withHideDevice(bool value) const;
  FavoriteDevice withMonitor(std::optional<int> value) const;

  // "FavoriteDevice(id: ..., fingerprint: ..., ...)" in field order, absent values as null.
  QString toString() const;
};

size_t qHash(const FavoriteDevice& device, size_t seed = 0);

namespace FavoriteDeviceMapper {
// All twelve keys, null for an absent value.
QJsonObject toMap(const FavoriteDevice& device);
// Requires "id", "fingerprint", "ip", "port", "alias", "deviceType"; the others may be missing or null
// and take their defaults (allowCapture true, hideDevice false). Throws DecodeError.
FavoriteDevice fromMap(const QJsonObject& map);
}  // namespace FavoriteDeviceMapper

}  // namespace calvane
