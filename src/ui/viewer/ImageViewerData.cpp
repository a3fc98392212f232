/*
 * Keeps the viewer's picture list and changes it in step with the gallery store. Each entry
 * resolves to a number: zero or more points into the shared gallery, below zero into the items
 * kept aside. A list made over a gallery derives these numbers from shared places until its first
 * change writes them out. The Trash, undo and delete coroutines wait for the store before they
 * touch the list, so a throwing dispatch leaves its entries alone.
 */
#include "ui/viewer/ImageViewerData.h"

#include <QLocale>

#include "gallery/GalleryService.h"
#include "i18n/AppLocale.h"
#include "i18n/LocaleSettings.h"

namespace calvane {

namespace {
GalleryItemPredicate sameId(const QString& id) {
  return [id](const GalleryItem& item) { return item.id == id; };
}
}  // namespace

ViewerItems::ViewerItems(QList<GalleryItem> items) : m_aside(std::move(items)) {
  m_own.reserve(m_aside.size());
  for (qsizetype i = 0; i < m_aside.size(); ++i) m_own.push_back(-1 - i);
}

ViewerItems ViewerItems::fromEnd(GalleryList gallery, std::shared_ptr<const std::vector<qsizetype>> places,
                                 qsizetype count) {
  ViewerItems items;
  items.m_gallery = std::move(gallery);
  items.m_fromEnd = std::move(places);
  items.m_count = count;
  items.m_hasOwn = false;
  return items;
}

qsizetype ViewerItems::size() const { return m_hasOwn ? static_cast<qsizetype>(m_own.size()) : m_count; }

qsizetype ViewerItems::entry(qsizetype index) const {
  if (m_hasOwn) return m_own.at(static_cast<size_t>(index));
  // Places rise in the vector, so reading them backwards gives gallery order. With 10 items and
  // places 0, 3 and 7, index 0 takes place 7 and yields 2, while index 2 takes place 0 and yields
  // 9.
  return m_gallery.size() - 1 - m_fromEnd->at(static_cast<size_t>(m_count - 1 - index));
}

const GalleryItem& ViewerItems::at(qsizetype index) const {
  const qsizetype place = entry(index);
  return place >= 0 ? m_gallery.at(place) : m_aside.at(-1 - place);
}

bool ViewerItems::sameEntry(qsizetype index, const ViewerItems& other, qsizetype otherIndex) const {
  const GalleryItem& mine = at(index);
  const GalleryItem& theirs = other.at(otherIndex);
  return &mine == &theirs || mine == theirs;
}

// entry() must still see m_hasOwn false while the numbers are written, so the flag flips after the
// loop. m_gallery stays because the numbers point into it.
void ViewerItems::makeOwn() {
  if (m_hasOwn) return;
  m_own.resize(static_cast<size_t>(m_count));
  for (qsizetype i = 0; i < m_count; ++i) m_own[static_cast<size_t>(i)] = entry(i);
  m_hasOwn = true;
  m_fromEnd.reset();
}

void ViewerItems::removeAt(qsizetype index) {
  makeOwn();
  // Only the number goes. An item in m_aside stays there, since taking it out would shift the
  // places other entries refer to.
  m_own.erase(m_own.begin() + index);
}

void ViewerItems::insert(qsizetype index, const GalleryItem& item) {
  makeOwn();
  m_aside.append(item);
  // The appended item sits at size - 1, and -1 - (size - 1) is -size.
  m_own.insert(m_own.begin() + index, -m_aside.size());
}

void ViewerItems::replace(qsizetype index, const GalleryItem& item) {
  makeOwn();
  m_aside.append(item);
  m_own[static_cast<size_t>(index)] = -m_aside.size();
}

QList<GalleryItem> ViewerItems::toList() const {
  QList<GalleryItem> items;
  items.reserve(size());
  for (qsizetype i = 0; i < size(); ++i) items.append(at(i));
  return items;
}

ViewerItems SenderPictures::of(const GalleryList& gallery, const QString& fingerprint) {
  const auto keep = [&fingerprint](const GalleryItem& item) {
    return !item.whenDeleted && item.fingerprint == fingerprint;
  };
  // Places counted from the end stay right when pictures are put in front, so only the added ones
  // are checked. Growing from 10 to 12 items tests indexes 1 and 0, which can become places 10 and
  // 11; with none added the loop does not run.
  const qsizetype added = m_places && fingerprint == m_fingerprint ? gallery.addedInFrontOf(m_gallery) : -1;
  qsizetype from = added - 1;
  if (added < 0) {
    // Places handed out before stay as they were for the viewers that hold them.
    m_places = std::make_shared<std::vector<qsizetype>>();
    m_fingerprint = fingerprint;
    from = gallery.size() - 1;
  }
  // From the back, so the places counted from the end come in rising order.
  for (qsizetype i = from; i >= 0; --i) {
    if (keep(gallery.at(i))) m_places->push_back(gallery.size() - 1 - i);
  }
  m_gallery = gallery;
  // The count fixes this list's share, so later additions to the same vector do not lengthen it.
  return ViewerItems::fromEnd(gallery, m_places, static_cast<qsizetype>(m_places->size()));
}

QCoro::Task<> setWhenDeletedAt(std::shared_ptr<GalleryService> gallery, std::shared_ptr<ImageViewerData> data,
                               int index, bool restore, QDateTime nowUtc) {
  const GalleryItem item = data->items.at(index);
  const std::optional<QDateTime> when = restore ? std::nullopt : std::optional<QDateTime>(nowUtc);
  data->lastRemoved = item;
  data->lastRemovedIndex = index;
  SetWhenDeletedAction action(sameId(item.id), when);
  co_await gallery->dispatch(action);
  if (data->items.size() > 1) data->items.removeAt(index);
}

QCoro::Task<int> undoMoveToTrash(std::shared_ptr<GalleryService> gallery, std::shared_ptr<ImageViewerData> data) {
  if (data->lastRemovedIndex < 0 || !data->lastRemoved) co_return -2;
  // The copy was taken before the store change, so writing it back brings its earlier deletion
  // state with it.
  const GalleryItem item = *data->lastRemoved;
  UpsertGalleryItemAction action(item);
  co_await gallery->dispatch(action);
  // Another action may have shortened the list meanwhile; the item goes back as close as it can.
  const int index = std::min<int>(data->lastRemovedIndex, static_cast<int>(data->items.size()));
  data->items.insert(index, item);
  // Clearing both makes a second undo return -2 without touching the store.
  data->lastRemoved.reset();
  data->lastRemovedIndex = -1;
  co_return index;
}

QCoro::Task<> deleteViewerItemAt(std::shared_ptr<GalleryService> gallery, std::shared_ptr<ImageViewerData> data,
                                 int index) {
  const QString id = data->items.at(index).id;
  DeleteGalleryItemsAction action(sameId(id));
  co_await gallery->dispatch(action);
  if (data->items.size() > 1) data->items.removeAt(index);
}

int daysLeftInTrash(const GalleryItem& item, const QDateTime& nowUtc) {
  if (!item.whenDeleted) return 30;
  // 36 hours count as 1 day and leave 29; 31 days leave -1.
  const qint64 elapsedMs = item.whenDeleted->msecsTo(nowUtc);
  // Whole days, truncated towards zero.
  return 30 - static_cast<int>(elapsedMs / 86'400'000);
}

QString formatDateTime(const GalleryItem& item) {
  const QDateTime local = item.timestamp.toLocalTime();
  const QLocale locale = toolkitLocale(LocaleSettings::instance().currentLocale());
  // Numeric date with the full year, and the time with seconds, in the language's own order.
  QString dateFormat = locale.dateFormat(QLocale::ShortFormat);
  // The check keeps a four-digit year from being doubled: M/d/yy becomes M/d/yyyy.
  if (!dateFormat.contains(QStringLiteral("yyyy"))) dateFormat.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
  QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
  if (!timeFormat.contains(QLatin1Char('s'))) timeFormat.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
  return locale.toString(local.date(), dateFormat) + QLatin1Char(' ') + locale.toString(local.time(), timeFormat);
}

}  // namespace calvane
