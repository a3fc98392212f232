#pragma once

#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QString>

#include "model/Device.h"

namespace calvane {

// The peers found on the local network that proved themselves over HTTPS, keyed by address.
struct NearbyDevicesState {
  QSet<QString> runningIps;       // local addresses whose /24 sweep runs
  QMap<QString, Device> devices;  // by IP; the map's order is the registry's order
  bool scanningNow = false;       // a smart scan runs
  bool discoverable = true;

  bool operator==(const NearbyDevicesState&) const = default;

  NearbyDevicesState withRunningIps(QSet<QString> value) const;
  NearbyDevicesState withDevices(QMap<QString, Device> value) const;
  NearbyDevicesState withScanningNow(bool value) const;
  NearbyDevicesState withDiscoverable(bool value) const;

  // Keys "runningIps" (sorted list), "devices" (object by IP), "scanningNow", "discoverable"; decoding
  // throws DecodeError.
  QJsonObject toJson() const;
  static NearbyDevicesState fromJson(const QJsonObject& json);
  QString toString() const;
};

}  // namespace calvane
