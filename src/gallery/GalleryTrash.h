#pragma once

#include <QDateTime>
#include <functional>

#include "model/GalleryItem.h"

namespace calvane {

// How long an item stays in the trash before purgeExpiredTrash deletes it; the viewer counts the days
// left from the same figure.
inline constexpr int kTrashRetentionDays = 30;

// `time` minus exactly 30 days of 24 hours (no calendar or daylight-saving arithmetic).
QDateTime trashRetentionCutoff(const QDateTime& time);

// True for items in the trash since strictly before `cutoff`.
std::function<bool(const GalleryItem&)> isExpiredTrashItem(QDateTime cutoff);

}  // namespace calvane
