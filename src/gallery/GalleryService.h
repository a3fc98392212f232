#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>
#include <memory>
#include <optional>

#include "model/GalleryItem.h"
#include "model/GalleryList.h"
#include "common/SerialQueue.h"
#include "state/Container.h"
#include "state/Notifier.h"

namespace calvane {

class PersistenceService;

using GalleryItemPredicate = std::function<bool(const GalleryItem&)>;

// The actions have constructors on purpose: callers write `co_await dispatch(Action{...})`
// (docs/DEVELOPING.md, "Compiler pitfalls").

// Copies (or moves) files into the gallery folder, each under the first free name, and puts their items
// in front of the list, in the order given, all with one timestamp. The copies run on a worker thread
// in batches of about a quarter of a second; each batch is recorded as soon as it has landed, so a
// cancel (or a quit) keeps every picture already copied.
struct AddGalleryFilesAction {
  AddGalleryFilesAction(QString galleryDirectory, QStringList files, bool move = false)
      : galleryDirectory(std::move(galleryDirectory)), files(std::move(files)), move(move) {}
  QString galleryDirectory;
  QStringList files;
  bool move = false;
  // After every batch: how many of the files have been handled.
  std::function<void(int done, int total)> progress;
  // Set (from any thread) to stop after the file being copied.
  std::shared_ptr<std::atomic_bool> cancelled;
  // How long one batch of copies may run before its pictures are recorded (each batch holds a file at least).
  qint64 batchMs = 250;
};
// Replaces the item with the same id in place, or puts the item first.
struct UpsertGalleryItemAction {
  explicit UpsertGalleryItemAction(GalleryItem item) : item(std::move(item)) {}
  GalleryItem item;
};
// Sets whenDeleted of every matching item: a time moves it to the trash, nullopt restores it.
struct SetWhenDeletedAction {
  SetWhenDeletedAction(GalleryItemPredicate predicate, std::optional<QDateTime> whenDeleted)
      : predicate(std::move(predicate)), whenDeleted(std::move(whenDeleted)) {}
  GalleryItemPredicate predicate;
  std::optional<QDateTime> whenDeleted;
};
// Removes the matching items from the list, then deletes their files.
struct DeleteGalleryItemsAction {
  explicit DeleteGalleryItemsAction(GalleryItemPredicate predicate) : predicate(std::move(predicate)) {}
  GalleryItemPredicate predicate;
};

struct GalleryOptions {
  // The current time; empty: QDateTime::currentDateTimeUtc.
  std::function<QDateTime()> clock;
  // The name prefix of a phone photo picker's temporary copies, which are stored as "IMG_<local time>"
  // instead. Absent on desktops, where no file carries one.
  std::optional<QString> photoPickerPrefix;
};

// The gallery's list of items, newest first, persisted as "gallery_items". Only the four actions change
// it; they run one at a time in dispatch order, each from the list its predecessor published, and each
// stores its change before it publishes the new list. A failed write fails the action and publishes nothing.
// A new item costs the same however long the list is: it goes in front of the shared list, and an index
// of the ids tells an upsert that it replaces nothing.
class GalleryService : public state::Notifier<GalleryList> {
 public:
  // Reads persistenceProvider; the first state is the stored list.
  explicit GalleryService(state::Container& container);
  explicit GalleryService(std::shared_ptr<PersistenceService> persistence, GalleryOptions options = {});

  const QString& galleryDirectory() const;
  // getGalleryItemPath in this gallery's folder.
  QString itemPath(const GalleryItem& item) const;

  // Files that cannot be named, read, copied or moved are skipped; nothing is written when none worked.
  QCoro::Task<> dispatch(AddGalleryFilesAction action);
  // The same, giving the number of files that arrived (what a notice may truthfully count).
  QCoro::Task<int> dispatchCounted(AddGalleryFilesAction action);
  // Always writes and publishes.
  QCoro::Task<> dispatch(UpsertGalleryItemAction action);
  // Nothing is written when no item matches.
  QCoro::Task<> dispatch(SetWhenDeletedAction action);
  // Nothing is written when no item matches. Files are deleted only once the shorter list is stored;
  // failures to delete them are ignored.
  QCoro::Task<> dispatch(DeleteGalleryItemsAction action);

  // Deletes the items that have been in the trash for longer than the retention (now from the clock).
  QCoro::Task<> purgeExpiredTrash();

 private:
  QCoro::Task<> store(GalleryList next, QList<GalleryItem> changed);
  QCoro::Task<int> addFiles(const AddGalleryFilesAction& action);
  QCoro::Task<> recordAdded(QList<GalleryItem> added);
  QCoro::Task<> upsert(const UpsertGalleryItemAction& action);
  QCoro::Task<> setWhenDeleted(const SetWhenDeletedAction& action);
  QCoro::Task<> deleteItems(const DeleteGalleryItemsAction& action);

  std::shared_ptr<PersistenceService> m_persistence;
  GalleryOptions m_options;
  SerialQueue m_queue;
  // The ids of the published list's items.
  QSet<QString> m_ids;
};

inline const state::Provider<GalleryService> galleryProvider{
    "galleryProvider", [](state::Container& c) { return std::make_shared<GalleryService>(c); }};

// The whole gallery list as the store keeps it ("gallery_items"). Entries that do not decode are
// skipped and logged.
QList<GalleryItem> readGalleryItems(const PersistenceService& persistence);
QCoro::Task<> writeGalleryItems(PersistenceService& persistence, const QList<GalleryItem>& items);
QList<QJsonObject> galleryMaps(const GalleryList& items);

}  // namespace calvane
