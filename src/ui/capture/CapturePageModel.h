#pragma once

#include <QList>
#include <QString>

#include <optional>

#include "model/Device.h"
#include "protocol/ProgressNotifier.h"
#include "protocol/ReceiveSessionState.h"
#include "model/FavoriteDevice.h"

namespace calvane {

// The first favourite with exactly this fingerprint.
std::optional<FavoriteDevice> favoriteFor(const QList<FavoriteDevice>& favorites, const QString& fingerprint);

// The share of the open receive session that has arrived, when that session comes from `ip`: the
// received bytes of every file over the size of the files that were not skipped (0 when that is 0).
std::optional<double> uploadProgressFrom(const std::optional<ReceiveSessionState>& session, const QString& ip,
                                         const ProgressNotifier::ProgressMap& progress);

// What a card waits for, from the tap on: the answer to the capture request, or the peer's user's
// answer to a pairing request.
enum class CardWait { none, capture, approval };

// What one peer's card shows.
struct CaptureRow {
  Device device;
  std::optional<FavoriteDevice> favorite;
  QString name;                  // the user's name for it, else its alias
  bool paired = false;           // a favourite with a pairing id
  std::optional<int> monitor;    // the monitor button's choice, 0-based; absent: no button
  std::optional<double> progress;
  CardWait wait = CardWait::none;
  bool operator==(const CaptureRow&) const = default;
};

// `windowMode`: rows made in window mode never show a monitor button; nor do devices with fewer than
// two monitors or devices that are no favourite.
CaptureRow captureRowFor(const Device& device, const QList<FavoriteDevice>& favorites, bool windowMode,
                         std::optional<double> progress);

// The monitor after `current` among `count`, wrapping to the first.
int nextMonitor(int current, int count);
// This computer's chosen monitor once the monitor count is known: none below two monitors, the first
// when none was chosen or the choice is out of range.
std::optional<int> fitThisDeviceMonitor(std::optional<int> current, std::optional<int> monitorCount);

}  // namespace calvane
