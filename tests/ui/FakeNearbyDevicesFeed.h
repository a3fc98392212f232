/*
 * Stands in for discovery in the page tests. The device list and the scanning flag change only
 * through the setters, which emit changed() so that listeners follow. Scans find nothing and end
 * at once, leaving only a count.
 */
#pragma once

#include <QList>
#include <QSet>

#include <functional>
#include <optional>
#include <utility>

#include "ui/devices/NearbyDevicesFeed.h"

namespace calvane::test {

// A registry filled by hand; its scans and look-ups are counted.
class FakeNearbyDevicesFeed : public NearbyDevicesFeed {
 public:
  QList<Device> devices() const override { return m_devices; }
  bool scanningNow() const override { return m_scanning; }
  // Counts requests made while idle only; after setScanning(true) the number stands still.
  QCoro::Task<> quickScanIfIdle() override {
    if (!m_scanning) ++quickScans;
    co_return;
  }
  QCoro::Task<> forceSmartScan() override {
    ++forcedScans;
    co_return;
  }
  QCoro::Task<> smartScan() override {
    ++smartScans;
    co_return;
  }
  // Notes the address before answering, so a look-up is recorded even when answerLookUp is not set
  // and no device is found.
  QCoro::Task<std::optional<Device>> fetchInfo(QString ip, int port) override {
    lookUps.append({ip, port});
    if (!answerLookUp) co_return std::nullopt;
    co_return co_await answerLookUp(ip, port);
  }

  QCoro::Task<bool> hostNameResolves(QString name) override { co_return knownNames.contains(name); }

  void setDevices(QList<Device> devices) {
    m_devices = std::move(devices);
    Q_EMIT changed();
  }
  void setScanning(bool scanning) {
    m_scanning = scanning;
    Q_EMIT changed();
  }

  int quickScans = 0;
  int forcedScans = 0;
  int smartScans = 0;
  QList<std::pair<QString, int>> lookUps;
  std::function<QCoro::Task<std::optional<Device>>(QString, int)> answerLookUp;
  // The host names that stand for a computer.
  QSet<QString> knownNames;

 private:
  QList<Device> m_devices;
  bool m_scanning = false;
};

}  // namespace calvane::test
