#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>

#include <initializer_list>
#include <memory>
#include <optional>
#include <vector>

#include "model/GalleryItem.h"
#include "model/GalleryList.h"

namespace calvane {

class GalleryService;

// The viewer's list of pictures. Made from a QList it is that list; made over a gallery it shares the
// gallery's items and holds only their places in it, so a viewer over tens of thousands of pictures of
// one sender opens (and is freed) without a copy of any of them. The first change through the viewer
// gives the list places of its own (numbers, not items); an item it takes in that the gallery does not
// hold as it stands is kept aside.
class ViewerItems {
 public:
  ViewerItems() = default;
  ViewerItems(QList<GalleryItem> items);  // NOLINT: not explicit, a QList goes wherever a list is asked for
  ViewerItems(std::initializer_list<GalleryItem> items) : ViewerItems(QList<GalleryItem>(items)) {}

  // The items of `gallery` at the first `count` of `places`, places counted from the gallery's end with
  // the last item first (so the list shows them in reverse); `places` may grow later, never change.
  static ViewerItems fromEnd(GalleryList gallery, std::shared_ptr<const std::vector<qsizetype>> places,
                             qsizetype count);

  qsizetype size() const;
  qsizetype count() const { return size(); }
  bool isEmpty() const { return size() == 0; }
  const GalleryItem& at(qsizetype index) const;
  const GalleryItem& operator[](qsizetype index) const { return at(index); }
  // Whether the entry at `index` of this list and at `otherIndex` of `other` hold the same item (one
  // stored item is told without a look at its fields).
  bool sameEntry(qsizetype index, const ViewerItems& other, qsizetype otherIndex) const;

  void removeAt(qsizetype index);
  void insert(qsizetype index, const GalleryItem& item);
  void replace(qsizetype index, const GalleryItem& item);

  QList<GalleryItem> toList() const;
  operator QList<GalleryItem>() const { return toList(); }  // NOLINT: reads where a QList is asked for

 private:
  // An entry of `m_own`: a place in `m_gallery` (0 or more) or -1 - a place in `m_aside`.
  qsizetype entry(qsizetype index) const;
  void makeOwn();

  GalleryList m_gallery;
  std::shared_ptr<const std::vector<qsizetype>> m_fromEnd;  // while the list has no places of its own
  qsizetype m_count = 0;                                    // how many of m_fromEnd are this list's
  std::vector<qsizetype> m_own;
  bool m_hasOwn = true;
  QList<GalleryItem> m_aside;
};

// The pictures of one sender that are not in the Trash, in the gallery's order, for the viewer that
// opens on a received picture. The places found are kept for the next opening: when the gallery is the
// last one looked at with pictures put in front, only those are looked at.
class SenderPictures {
 public:
  ViewerItems of(const GalleryList& gallery, const QString& fingerprint);

 private:
  GalleryList m_gallery;
  QString m_fingerprint;
  std::shared_ptr<std::vector<qsizetype>> m_places;
};

// The viewer's input and its scratch state for one opening: the opener makes it, the viewer's own
// actions change `items` (and nothing else does: later changes of the gallery do not reach it).
struct ImageViewerData {
  ViewerItems items;  // in viewing order; never empty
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
