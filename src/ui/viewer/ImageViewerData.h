#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

#include "model/GalleryItem.h"

namespace calvane {

class GalleryService;

// The viewer's input and its scratch state for one opening: the opener makes it, the viewer's own
// actions change `items` (and nothing else does: later changes of the gallery do not reach it).
struct ImageViewerData {
  QList<GalleryItem> items;  // in viewing order; never empty
  int initialIndex = 0;
  std::optional<QString> heroTag;  // absent: each page uses its item's id
  std::optional<GalleryItem> lastRemoved;  // moved to the Trash or restored from the viewer, for Undo
  int lastRemovedIndex = -1;               // its index in `items` then; -1: nothing to undo
};

// Moves the item at `index` to the Trash (restore false, at `nowUtc`) or out of it, remembering it
// for Undo; the entry leaves `items` unless it is the only one. A failing store change throws and
// leaves `items` as it was.
QCoro::Task<> setWhenDeletedAt(std::shared_ptr<GalleryService> gallery, std::shared_ptr<ImageViewerData> data,
                               int index, bool restore, QDateTime nowUtc);
// Puts the remembered item back into the gallery (still without a deletion time) and into `items` at
// its old index, which it returns; -2 when there is nothing to undo.
QCoro::Task<int> undoMoveToTrash(std::shared_ptr<GalleryService> gallery, std::shared_ptr<ImageViewerData> data);
// Deletes the item at `index` with its file; the entry leaves `items` unless it is the only one.
QCoro::Task<> deleteViewerItemAt(std::shared_ptr<GalleryService> gallery, std::shared_ptr<ImageViewerData> data,
                                 int index);
// 30 minus the whole days since the item went to the Trash (0 or less once it is overdue); 30 when it
// is not in the Trash.
int daysLeftInTrash(const GalleryItem& item, const QDateTime& nowUtc);

// The item's time as local date and time in the current interface language.
QString formatDateTime(const GalleryItem& item);

}  // namespace calvane
