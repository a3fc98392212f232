/*
 * Works out what a peer's card shows and which monitor comes next, from its arguments alone and
 * without any state. The controller passes the result of uploadProgressFrom into captureRowFor for
 * each device. Monitor numbers start at 0, and an absent one means there is no choice to offer.
 */
#include "ui/capture/CapturePageModel.h"

#include <cmath>

namespace calvane {

std::optional<FavoriteDevice> favoriteFor(const QList<FavoriteDevice>& favorites, const QString& fingerprint) {
  for (const auto& favorite : favorites) {
    if (favorite.fingerprint == fingerprint) return favorite;
  }
  return std::nullopt;
}

std::optional<double> uploadProgressFrom(const std::optional<ReceiveSessionState>& session, const QString& ip,
                                         const ProgressNotifier::ProgressMap& progress) {
  if (!session || session->sender.ip != ip) return std::nullopt;
  const auto fractions = progress.value(session->sessionId);
  qint64 total = 0;
  qint64 done = 0;
  for (auto it = session->files.cbegin(); it != session->files.cend(); ++it) {
    const qint64 size = it->file.size;
    if (it->status != FileStatus::skipped) total += size;
    // Files weigh by size: half of a 100-byte file and nothing of a 300-byte one give 50 of 400,
    // or 0.125.
    done += std::llround(fractions.value(it.key(), 0.0) * static_cast<double>(size));
  }
  if (total == 0) return 0.0;
  return static_cast<double>(done) / static_cast<double>(total);
}

CaptureRow captureRowFor(const Device& device, const QList<FavoriteDevice>& favorites, bool windowMode,
                         std::optional<double> progress) {
  CaptureRow row;
  row.device = device;
  row.favorite = favoriteFor(favorites, device.fingerprint);
  row.progress = progress;
  row.name = row.favorite ? row.favorite->displayName() : device.alias;
  row.paired = row.favorite && row.favorite->pairId.has_value();
  // An unknown monitor count is treated as 0, so it gives no button.
  if (!windowMode && device.monitorCount.value_or(0) >= 2 && row.favorite) {
    row.monitor = row.favorite->monitor.value_or(0);
  }
  return row;
}

// An index beyond the count also wraps: 4 of 2 gives 0.
int nextMonitor(int current, int count) { return current >= count - 1 ? 0 : current + 1; }

std::optional<int> fitThisDeviceMonitor(std::optional<int> current, std::optional<int> monitorCount) {
  if (!monitorCount || *monitorCount < 2) return std::nullopt;
  if (!current || *current >= *monitorCount || *current < 0) return 0;
  return current;
}

}  // namespace calvane
