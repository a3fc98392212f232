/*
 * Derives changed copies of the nearby-devices state and converts it to JSON, back from JSON and
 * to text. The with-methods leave the original untouched, so a caller builds the next state and
 * then publishes it whole. Both output forms sort the unordered IP set first, and decoding stops
 * with an exception at the first field of the wrong shape.
 */
#include "discovery/NearbyDevicesState.h"

#include <QJsonArray>

#include <algorithm>

#include "common/DecodeError.h"
#include "common/RecordFields.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

NearbyDevicesState NearbyDevicesState::withRunningIps(QSet<QString> value) const {
  auto copy = *this;
  copy.runningIps = std::move(value);
  return copy;
}
NearbyDevicesState NearbyDevicesState::withDevices(QMap<QString, Device> value) const {
  auto copy = *this;
  copy.devices = std::move(value);
  return copy;
}
NearbyDevicesState NearbyDevicesState::withScanningNow(bool value) const {
  auto copy = *this;
  copy.scanningNow = value;
  return copy;
}
NearbyDevicesState NearbyDevicesState::withDiscoverable(bool value) const {
  auto copy = *this;
  copy.discoverable = value;
  return copy;
}

namespace {
QStringList sortedIps(const QSet<QString>& ips) {
  QStringList list(ips.begin(), ips.end());
  std::sort(list.begin(), list.end());
  return list;
}
}  // namespace

QJsonObject NearbyDevicesState::toJson() const {
  QJsonObject deviceMap;
  for (auto it = devices.begin(); it != devices.end(); ++it) deviceMap.insert(it.key(), it.value().toJson());
  return QJsonObject{{u"runningIps"_s, QJsonArray::fromStringList(sortedIps(runningIps))},
                     {u"devices"_s, deviceMap},
                     {u"scanningNow"_s, scanningNow},
                     {u"discoverable"_s, discoverable}};
}

NearbyDevicesState NearbyDevicesState::fromJson(const QJsonObject& json) {
  NearbyDevicesState state;
  const QJsonValue ips = json.value("runningIps"_L1);
  // A missing key reads as an undefined value, which is no array either, so absence and a wrong
  // type end in the same error.
  if (!ips.isArray()) throw DecodeError("NearbyDevicesState: \"runningIps\" is no list");
  for (const QJsonValue& ip : ips.toArray()) {
    if (!ip.isString()) throw DecodeError("NearbyDevicesState: \"runningIps\" holds a non-text entry");
    // Repeated entries collapse into one, since the target is a set.
    state.runningIps.insert(ip.toString());
  }
  const QJsonObject deviceMap = json::requireObject(json, "devices"_L1);
  for (auto it = deviceMap.begin(); it != deviceMap.end(); ++it) {
    // Checked first because toObject would turn a non-object into an empty object and hide the
    // real cause.
    if (!it.value().isObject()) throw DecodeError("NearbyDevicesState: a device is no object");
    state.devices.insert(it.key(), Device::fromJson(it.value().toObject()));
  }
  state.scanningNow = json::requireBool(json, "scanningNow"_L1);
  state.discoverable = json::requireBool(json, "discoverable"_L1);
  return state;
}

// Devices appear in the map's key order, so they need no sorting here.
QString NearbyDevicesState::toString() const {
  QStringList deviceTexts;
  for (auto it = devices.begin(); it != devices.end(); ++it) deviceTexts << it.key() + u": "_s + it.value().toString();
  return TextForm("NearbyDevicesState"_L1)
      .field("runningIps"_L1, u"{"_s + sortedIps(runningIps).join(u", "_s) + u"}"_s)
      .field("devices"_L1, u"{"_s + deviceTexts.join(u", "_s) + u"}"_s)
      .field("scanningNow"_L1, scanningNow)
      .field("discoverable"_L1, discoverable)
      .text();
}

}  // namespace calvane
