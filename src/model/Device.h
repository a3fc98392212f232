#pragma once

#include <QJsonObject>
#include <QString>

#include <optional>

#include "model/DeviceType.h"

namespace calvane {

struct RegisterDto;
struct FavoriteDevice;

// A peer as discovery sees it right now, at one address. Not persisted.
struct Device {
  QString ip;
  int port = 0;
  QString fingerprint;  // as the peer reported it
  QString alias;
  std::optional<QString> deviceModel;
  DeviceType deviceType = DeviceType::unknown;
  std::optional<int> monitorCount;

  bool operator==(const Device&) const = default;

  // The address is always the probed one, never the peer's claim; so is the port unless the peer
  // names a valid one (1..65535). A missing device type reads as unknown.
  static Device fromRegisterDto(const RegisterDto& dto, const QString& ip, int port);
  // The favourite's own alias (not the user's name for it); no monitor count.
  static Device fromFavorite(const FavoriteDevice& favorite, const QString& ip);

  // All seven keys, null for an absent value. Decoding requires "ip", "port", "fingerprint", "alias"
  // and "deviceType" and throws DecodeError.
  QJsonObject toJson() const;
  static Device fromJson(const QJsonObject& json);

  QString toString() const;  // "Device(ip: ..., port: ..., ...)"
};

size_t qHash(const Device& device, size_t seed = 0);

}  // namespace calvane
