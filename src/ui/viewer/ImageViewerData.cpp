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
  const GalleryItem item = *data->lastRemoved;
  UpsertGalleryItemAction action(item);
  co_await gallery->dispatch(action);
  // Another action may have shortened the list meanwhile; the item goes back as close as it can.
  const int index = std::min<int>(data->lastRemovedIndex, static_cast<int>(data->items.size()));
  data->items.insert(index, item);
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
  const qint64 elapsedMs = item.whenDeleted->msecsTo(nowUtc);
  // Whole days, truncated towards zero.
  return 30 - static_cast<int>(elapsedMs / 86'400'000);
}

QString formatDateTime(const GalleryItem& item) {
  const QDateTime local = item.timestamp.toLocalTime();
  const QLocale locale = toolkitLocale(LocaleSettings::instance().currentLocale());
  // Numeric date with the full year, and the time with seconds, in the language's own order.
  QString dateFormat = locale.dateFormat(QLocale::ShortFormat);
  if (!dateFormat.contains(QStringLiteral("yyyy"))) dateFormat.replace(QStringLiteral("yy"), QStringLiteral("yyyy"));
  QString timeFormat = locale.timeFormat(QLocale::ShortFormat);
  if (!timeFormat.contains(QLatin1Char('s'))) timeFormat.replace(QStringLiteral("mm"), QStringLiteral("mm:ss"));
  return locale.toString(local.date(), dateFormat) + QLatin1Char(' ') + locale.toString(local.time(), timeFormat);
}

}  // namespace calvane
