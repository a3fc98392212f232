/*
 * Computes the trash cutoff time and the predicate that compares items with it.
 */
#include "gallery/GalleryTrash.h"

namespace calvane {

QDateTime trashRetentionCutoff(const QDateTime& time) {
  // The product needs qint64: 30 days are 2,592,000,000 ms, more than a 32-bit int holds.
  return time.addMSecs(-qint64(kTrashRetentionDays) * 24 * 60 * 60 * 1000);
}

std::function<bool(const GalleryItem&)> isExpiredTrashItem(QDateTime cutoff) {
  return [cutoff = std::move(cutoff)](const GalleryItem& item) {
    return item.whenDeleted.has_value() && *item.whenDeleted < cutoff;
  };
}

}  // namespace calvane
