#include "gallery/GalleryService.h"

#include <QCoroFuture>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <functional>

#include "gallery/GalleryFiles.h"
#include "gallery/GalleryTrash.h"
#include "model/FileNaming.h"
#include "settings/PersistenceService.h"
#include "settings/PreferenceKeys.h"
#include "common/Log.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

namespace {

QString baseNameOf(const QString& path) {
  QString slashed = path;
  slashed.replace(u'\\', u'/');
  return slashed.section(u'/', -1);
}

QString targetName(const std::optional<QString>& prefix, const QString& baseName, const QDateTime& now) {
  if (!prefix || prefix->isEmpty() || !baseName.startsWith(*prefix)) return baseName;
  const qsizetype dot = baseName.lastIndexOf(u'.');
  const QString extension = dot < 0 ? QString() : baseName.mid(dot + 1).toLower();
  return timestampedFileName(u"IMG"_s, extension, now.toLocalTime());
}

struct CopiedBatch {
  QList<GalleryItem> items;
  qsizetype next = 0;  // the index of the first file not handled yet
};

// On a worker thread: copies files from `from` on until the batch's time is up, the files end or the
// import is cancelled.
CopiedBatch copyBatch(const AddGalleryFilesAction& action, qsizetype from, const QDateTime& now,
                      const std::optional<QString>& prefix) {
  CopiedBatch batch;
  QElapsedTimer clock;
  clock.start();
  qsizetype index = from;
  for (; index < action.files.size(); ++index) {
    if (index > from && (clock.elapsed() >= action.batchMs || (action.cancelled && action.cancelled->load()))) break;
    const QString& path = action.files[index];
    // A name taken by another writer between the search and the copy (a picture received meanwhile)
    // is searched again rather than lost.
    for (int attempt = 0; attempt < 3; ++attempt) {
      try {
        const QString destination =
            uniqueFilePath(action.galleryDirectory, targetName(prefix, baseNameOf(path), now));
        moveGalleryFile(path, destination, action.move);
        batch.items << GalleryItem::create(baseNameOf(destination), now);
        break;
      } catch (const std::exception&) {
        // An unreadable or vanished file is left out; the rest of the batch still arrives.
        if (!QFileInfo(path).isFile()) break;
      }
    }
  }
  batch.next = index;
  return batch;
}

}  // namespace

GalleryService::GalleryService(state::Container& container)
    : GalleryService(container.readShared(persistenceProvider)) {}

GalleryService::GalleryService(std::shared_ptr<PersistenceService> persistence, GalleryOptions options)
    : state::Notifier<GalleryList>(readGalleryItems(*persistence)),
      m_persistence(std::move(persistence)),
      m_options(std::move(options)) {
  if (!m_options.clock) m_options.clock = [] { return QDateTime::currentDateTimeUtc(); };
  m_ids.reserve(state().size());
  for (const GalleryItem& item : state()) m_ids.insert(item.id);
}

const QString& GalleryService::galleryDirectory() const { return m_persistence->galleryDirectory(); }

QString GalleryService::itemPath(const GalleryItem& item) const {
  return getGalleryItemPath(galleryDirectory(), item);
}

QCoro::Task<> GalleryService::store(GalleryList next, QList<GalleryItem> changed) {
  // Only the changed items are written (each goes first when new, or replaces its namesake in place);
  // the journal asks for the whole list when it is time to write it anew.
  QList<QJsonObject> maps;
  maps.reserve(changed.size());
  for (const auto& item : std::as_const(changed)) maps.append(item.toMap());
  const RecordJournal::WholeList whole = [&next] { return galleryMaps(next); };
  co_await m_persistence->galleryJournal().put(maps, whole);
  for (const auto& item : std::as_const(changed)) m_ids.insert(item.id);
  setState(std::move(next));
}

QCoro::Task<> GalleryService::dispatch(AddGalleryFilesAction action) {
  co_await dispatchCounted(std::move(action));
}

QCoro::Task<int> GalleryService::dispatchCounted(AddGalleryFilesAction action) {
  // The step captures nothing that needs destroying (see the note on the actions).
  co_return co_await m_queue.run([this, &action] { return addFiles(action); });
}

QCoro::Task<> GalleryService::dispatch(UpsertGalleryItemAction action) {
  // The step captures nothing that needs destroying (see the note on the actions).
  co_await m_queue.run([this, &action] { return upsert(action); });
}

QCoro::Task<> GalleryService::dispatch(SetWhenDeletedAction action) {
  // The step captures nothing that needs destroying (see the note on the actions).
  co_await m_queue.run([this, &action] { return setWhenDeleted(action); });
}

QCoro::Task<> GalleryService::dispatch(DeleteGalleryItemsAction action) {
  // The step captures nothing that needs destroying (see the note on the actions).
  co_await m_queue.run([this, &action] { return deleteItems(action); });
}

QCoro::Task<int> GalleryService::addFiles(const AddGalleryFilesAction& action) {
  const QDateTime now = m_options.clock().toUTC();
  const auto total = action.files.size();
  qsizetype next = 0;
  int count = 0;
  while (next < total && !(action.cancelled && action.cancelled->load())) {
    // A named future: g++ 12 destroys a lambda temporary inside the co_await twice.
    auto future = QtConcurrent::run(copyBatch, std::cref(action), next, now, m_options.photoPickerPrefix);
    CopiedBatch batch = co_await future;
    next = batch.next;
    if (!batch.items.isEmpty()) {
      count += static_cast<int>(batch.items.size());
      co_await recordAdded(std::move(batch.items));
    }
    if (action.progress) action.progress(static_cast<int>(next), static_cast<int>(total));
  }
  co_return count;
}

QCoro::Task<> GalleryService::recordAdded(QList<GalleryItem> added) {
  QList<GalleryItem> lastFirst(added.crbegin(), added.crend());
  GalleryList next = state().prepended(added);
  co_await store(std::move(next), std::move(lastFirst));
}

QCoro::Task<> GalleryService::upsert(const UpsertGalleryItemAction& action) {
  // A new item (a received picture, a capture) goes in front without a search: the index knows its id
  // is not in the list.
  GalleryList next;
  bool replaced = false;
  if (m_ids.contains(action.item.id)) {
    QList<GalleryItem> items = state().toList();
    const auto it = std::find_if(items.begin(), items.end(),
                                 [&](const GalleryItem& item) { return item.id == action.item.id; });
    if (it != items.end()) {
      *it = action.item;
      next = std::move(items);
      replaced = true;
    }
  }
  if (!replaced) next = state().prepended(action.item);
  // Built before the wait (docs/DEVELOPING.md, "Compiler pitfalls").
  QList<GalleryItem> changed;
  changed << action.item;
  co_await store(std::move(next), std::move(changed));
}

QCoro::Task<> GalleryService::setWhenDeleted(const SetWhenDeletedAction& action) {
  QList<GalleryItem> next = state().toList();
  QList<GalleryItem> changed;
  for (GalleryItem& item : next) {
    if (!action.predicate(item)) continue;
    item = item.withWhenDeleted(action.whenDeleted);
    changed << item;
  }
  if (changed.isEmpty()) co_return;
  co_await store(std::move(next), std::move(changed));
}

QCoro::Task<> GalleryService::deleteItems(const DeleteGalleryItemsAction& action) {
  QList<GalleryItem> next;
  QStringList doomedFiles;
  QStringList doomedIds;
  for (const GalleryItem& item : state()) {
    if (action.predicate(item)) {
      // A name that leads out of the gallery folder loses its record but never its file.
      const QString path = itemPath(item);
      if (!path.isEmpty()) doomedFiles << path;
      doomedIds << item.id;
    } else {
      next << item;
    }
  }
  if (doomedIds.isEmpty()) co_return;
  const RecordJournal::WholeList whole = [&next] { return galleryMaps(next); };
  co_await m_persistence->galleryJournal().remove(doomedIds, whole);
  for (const QString& path : doomedFiles) QFile::remove(path);
  // An id leaves the index unless a kept item has it too (a list written with twins).
  QSet<QString> gone(doomedIds.cbegin(), doomedIds.cend());
  for (const GalleryItem& item : std::as_const(next)) gone.remove(item.id);
  for (const QString& id : std::as_const(gone)) m_ids.remove(id);
  setState(std::move(next));
}

QCoro::Task<> GalleryService::purgeExpiredTrash() {
  co_await dispatch(
      DeleteGalleryItemsAction{isExpiredTrashItem(trashRetentionCutoff(m_options.clock().toUTC()))});
}

QList<GalleryItem> readGalleryItems(const PersistenceService& persistence) {
  const QList<QJsonObject>& maps = persistence.galleryJournal().records();
  QList<GalleryItem> items;
  items.reserve(maps.size());
  for (qsizetype index = 0; index < maps.size(); ++index) {
    try {
      items.append(GalleryItemMapper::fromMap(maps[index]));
    } catch (const std::exception& e) {
      // One damaged record never costs the user every other picture. The log names the entry only.
      Logger(QStringLiteral("Persistence"))
          .warning(QStringLiteral("Skipping entry %1 of \"gallery_items\": it does not decode").arg(index),
                   escapeControlCharacters(QString::fromUtf8(e.what())));
    }
  }
  return items;
}

QCoro::Task<> writeGalleryItems(PersistenceService& persistence, const QList<GalleryItem>& items) {
  return persistence.galleryJournal().rewrite(galleryMaps(items));
}

QList<QJsonObject> galleryMaps(const GalleryList& items) {
  QList<QJsonObject> maps;
  maps.reserve(items.size());
  for (const auto& item : items) maps.append(item.toMap());
  return maps;
}

}  // namespace calvane
