#include "model/GalleryList.h"

#include <algorithm>

namespace calvane {

GalleryList::GalleryList(QList<GalleryItem> items) : m_base(std::move(items)), m_size(m_base.size()) {}

bool GalleryList::contains(const GalleryItem& item) const { return std::find(begin(), end(), item) != end(); }

GalleryList GalleryList::prepended(const GalleryItem& item) const {
  GalleryList result = *this;
  if (m_front.size() < kBlockSize) {
    result.m_front.prepend(item);  // copies the front block only while another list shares it
  } else {
    result.m_full.prepend(m_front);  // copies the handles of the full blocks, not their items
    result.m_front = QList<GalleryItem>{item};
  }
  ++result.m_size;
  return result;
}

GalleryList GalleryList::prepended(const QList<GalleryItem>& items) const {
  if (items.size() == 1) return prepended(items.constFirst());
  GalleryList result = *this;
  if (items.isEmpty()) return result;
  QList<GalleryItem> combined;
  combined.reserve(items.size() + m_front.size());
  combined.append(items);
  combined.append(m_front);
  // The new items and the old front block make a front block of what is left over and full blocks.
  const qsizetype frontSize = combined.size() % kBlockSize;
  if (combined.size() == frontSize) {
    result.m_front = std::move(combined);
  } else {
    result.m_front = combined.first(frontSize);
    QList<QList<GalleryItem>> full;
    full.reserve(combined.size() / kBlockSize + m_full.size());
    for (qsizetype start = frontSize; start < combined.size(); start += kBlockSize)
      full.append(combined.mid(start, kBlockSize));
    full.append(m_full);
    result.m_full = std::move(full);
  }
  result.m_size += items.size();
  return result;
}

qsizetype GalleryList::addedInFrontOf(const GalleryList& older) const {
  const qsizetype added = m_size - older.m_size;
  if (added < 0) return -1;
  if (!m_base.isSharedWith(older.m_base) && !(m_base.isEmpty() && older.m_base.isEmpty())) return -1;
  // The older list's full blocks are the last full blocks of this one, shared as they were.
  const qsizetype full = older.m_full.size();
  const qsizetype newFull = m_full.size() - full;
  if (newFull < 0) return -1;
  for (qsizetype i = 0; i < full; ++i)
    if (!m_full.at(newFull + i).isSharedWith(older.m_full.at(i))) return -1;
  // In front of them: the added items, then the older front block's items (copied, so compared).
  const qsizetype ahead = m_front.size() + newFull * kBlockSize;
  if (ahead != added + older.m_front.size()) return -1;
  for (qsizetype i = 0; i < older.m_front.size(); ++i)
    if (!(at(added + i) == older.m_front.at(i))) return -1;
  return added;
}

QList<GalleryItem> GalleryList::toList() const {
  if (m_front.isEmpty() && m_full.isEmpty()) return m_base;
  QList<GalleryItem> items;
  items.reserve(m_size);
  items.append(m_front);
  for (const auto& block : m_full) items.append(block);
  items.append(m_base);
  return items;
}

bool operator==(const GalleryList& a, const GalleryList& b) {
  if (a.m_size != b.m_size) return false;
  if (a.m_front.isSharedWith(b.m_front) && a.m_full.isSharedWith(b.m_full) && a.m_base.isSharedWith(b.m_base))
    return true;
  return std::equal(a.begin(), a.end(), b.begin());
}

bool operator==(const GalleryList& a, const QList<GalleryItem>& b) {
  if (a.m_size != b.size()) return false;
  if (a.m_front.isEmpty() && a.m_full.isEmpty()) return a.m_base == b;
  return std::equal(a.begin(), a.end(), b.begin());
}

}  // namespace calvane
