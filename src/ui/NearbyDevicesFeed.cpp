/*
 * Runs scans by awaiting the m_quickScan callable; when none is set, the scan coroutines finish at
 * once.
 */
#include "ui/NearbyDevicesFeed.h"

#include "common/Log.h"

namespace calvane {

namespace {
const Logger kLog(QStringLiteral("NearbyDevices"));
}

QCoro::Task<> NearbyDevicesFeed::quickScanIfIdle() {
  // A scan already under way is left alone, and the caller does not wait for its end.
  if (scanningNow()) co_return;
  if (m_quickScan) co_await m_quickScan();
}

QCoro::Task<> NearbyDevicesFeed::forceSmartScan() {
  if (m_quickScan) co_await m_quickScan();
}

QCoro::Task<> NearbyDevicesFeed::smartScan() {
  if (m_quickScan) co_await m_quickScan();
}

QCoro::Task<std::optional<Device>> NearbyDevicesFeed::fetchInfo(QString ip, int port) {
  kLog.info(QStringLiteral("No discovery client in this build: %1:%2 not probed").arg(ip).arg(port));
  co_return std::nullopt;
}

}  // namespace calvane
