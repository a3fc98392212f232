/*
 * Turns the gallery list and the favourites into the rows, chips and selection the page binds to,
 * and runs the share, trash, restore and delete actions. attach() subscribes to the providers;
 * after that a change goes through rebuild(), which works out senders, filter and rows afresh, or,
 * for pictures added in front, through takeNewItems(), which prepends only their rows. The chosen
 * filter lives in process-wide memory, the selection lives here as item ids, so neither depends on
 * row positions. The action coroutines copy what they need before waiting and check a QPointer
 * afterwards, because the controller may be destroyed in between.
 */
#include "ui/gallery/GalleryPageController.h"

#include <QPointer>
#include <QSet>
#include <QTimer>

#include <exception>
#include <optional>
#include <utility>

#include "ui/controls/QmlScope.h"
#include "common/Log.h"
#include "common/SnackBar.h"
#include "discovery/ThisDevice.h"
#include "gallery/GalleryService.h"
#include "i18n/LocaleSettings.h"
#include "security/FavoritesNotifier.h"
#include "settings/SettingsNotifier.h"
#include "ui/controls/Detached.h"
#include "ui/controls/ImageCache.h"
#include "ui/controls/GalleryItemsModel.h"
#include "ui/controls/SharedControls.h"
#include "ui/shell/HomeTab.h"
#include "ui/shell/Navigator.h"
#include "ui/viewer/ImageViewerController.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

namespace {

const QString kLogger = u"GalleryPage"_s;
const QStringList kRowRoles{u"itemId"_s, u"source"_s, u"fileUrl"_s, u"selected"_s};

// An absent result, or one that converts to false, counts as a refusal, so a deletion goes ahead
// only on an explicit yes.
QCoro::Task<bool> confirmDialog(Navigator* navigator, QString title, QString message) {
  QVariantMap properties;
  properties.insert(u"titleText"_s, title);
  properties.insert(u"message"_s, message);
  // Every confirmation asked here deletes for good: its answer reads "Delete" in the error colour.
  properties.insert(u"destructive"_s, true);
  const auto result =
      co_await navigator->push(RouteKind::dialog, QUrl(u"qrc:/qt/qml/Calvane/ConfirmDialog.qml"_s), properties);
  co_return result && result->toBool();
}

// A free function rather than a coroutine lambda: its parameters are kept in the coroutine frame,
// so the exports stay alive through the wait even if the seam that started it is destroyed. A
// lambda's captures would not be.
QCoro::Task<ShareOutcome> shareThrough(std::shared_ptr<GalleryExports> exports, QStringList paths, QRect origin) {
  co_return co_await exports->shareFiles(std::move(paths), origin);
}

// The predicate owns its own set, so it stays valid after the caller's list is gone, and a large
// gallery costs one hash lookup per item.
GalleryItemPredicate idIn(const QStringList& ids) {
  const QSet<QString> set(ids.cbegin(), ids.cend());
  return [set](const GalleryItem& item) { return set.contains(item.id); };
}

}  // namespace

GalleryPageSeams defaultGalleryPageSeams(state::Container& container) {
  Navigator* nav = &Navigator::instance();
  auto exports = container.readShared(galleryExportsProvider);
  GalleryPageSeams seams;
  seams.shown = [nav] { return nav->isShown(0); };
  seams.confirm = [nav](QString title, QString message) {
    return confirmDialog(nav, std::move(title), std::move(message));
  };
  seams.showInfo = [](const QString& text) { showInfoSnackBar(text); };
  seams.showError = [](const QString& text) { showErrorSnackBar(text); };
  state::Container* c = &container;  // outlives every value it holds
  seams.openViewer = [c](QList<GalleryItem> items, int index) { openImageViewerDetached(*c, std::move(items), index); };
  seams.share = [exports](QStringList paths, QRect origin) { return shareThrough(exports, std::move(paths), origin); };
  seams.now = [] { return QDateTime::currentDateTimeUtc(); };
  return seams;
}

// Leaves the controller unattached, as QML needs: until attach() runs there is no container, the
// zoom reads 0 and rebuild() does nothing.
GalleryPageController::GalleryPageController(QObject* parent)
    : QObject(parent),
      m_rows(std::make_unique<GalleryItemsModel>(
          kRowRoles, [this](const GalleryItem& item, const QString& role) { return rowRole(item, role); })) {}

GalleryPageController::GalleryPageController(state::Container& container, GalleryPageSeams seams, QObject* parent)
    : GalleryPageController(parent) {
  m_seams = std::move(seams);
  // Must be set before attach(), which otherwise replaces the given seams with the defaults.
  m_hasSeams = true;
  attach(container);
}

// The Qt connections end with this object by themselves; the two plain listeners have to be
// removed by hand. m_detach is empty if attach() never ran.
GalleryPageController::~GalleryPageController() {
  if (m_detach) m_detach();
}

void GalleryPageController::componentComplete() {
  // A container given to the constructor wins; attaching twice would double the connections.
  if (m_container) return;
  if (auto* container = containerOf(*this)) attach(*container);
}

// Call once. The container, seams and gallery are set first because the handlers and the closing
// rebuild() read them.
void GalleryPageController::attach(state::Container& container) {
  m_container = &container;
  if (!m_hasSeams) m_seams = defaultGalleryPageSeams(container);
  m_gallery = container.readShared(galleryProvider);
  connect(&container.read(favoritesProvider), &state::NotifierBase::changed, this, &GalleryPageController::rebuild);
  connect(&container.read(settingsProvider), &state::NotifierBase::changed, this, &GalleryPageController::zoomChanged);
  // Chip labels are translated when they are read, so viewChanged has to make QML read them again
  // in the new language.
  connect(&LocaleSettings::instance(), &LocaleSettings::localeChanged, this, &GalleryPageController::rebuild);
  // Leaving the gallery tab ends selection mode.
  auto tabs = container.readShared(homeTabProvider);
  // The listeners below are plain callbacks without a receiver object, so each checks this pointer
  // before it touches the controller.
  QPointer self(this);
  const int listener = tabs->listen([self](const HomeTab& previous, const HomeTab& next) {
    if (self && previous == HomeTab::gallery && next != HomeTab::gallery) self->exitSelection();
  });
  const int galleryListener = m_gallery->listen([self](const GalleryList& previous, const GalleryList& next) {
    if (self) self->galleryChanged(previous, next);
  });
  std::weak_ptr<HomeTabNotifier> weakTabs = tabs;
  std::weak_ptr<GalleryService> weakGallery = m_gallery;
  // Weak pointers keep this stored closure from prolonging either notifier's life; one that is
  // already gone has nothing left to unlisten.
  m_detach = [weakTabs, listener, weakGallery, galleryListener] {
    if (auto t = weakTabs.lock()) t->unlisten(listener);
    if (auto g = weakGallery.lock()) g->unlisten(galleryListener);
  };
  rebuild();
  // A binding evaluated before the container was known has read 0, so it must be read again.
  Q_EMIT zoomChanged();
}

QObject* GalleryPageController::itemsObject() const { return m_rows.get(); }

int GalleryPageController::galleryZoom() const {
  return m_container ? m_container->read(settingsProvider).state().galleryZoom : 0;
}

int GalleryPageController::columnsFor(double pageWidth, bool phoneLayout, int zoom) const {
  return galleryColumns(pageWidth, phoneLayout, zoom);
}

QString GalleryPageController::text(const QString& key, const QHash<QString, QString>& params) const {
  return LocaleSettings::instance().currentTranslations()->text(key, params);
}

// The singular text takes no number. For n = 3 with "restored" and "restoredCount", the second key
// is looked up with n = "3"; for n = 1 the first is used as it stands.
QString GalleryPageController::countedText(int n, const char* oneKey, const char* countKey) const {
  if (n == 1) return text(QString::fromUtf8(oneKey));
  return text(QString::fromUtf8(countKey), {{u"n"_s, QString::number(n)}});
}

void GalleryPageController::notifyInfo(const QString& message) {
  if (m_seams.shown()) m_seams.showInfo(message);
}

QString GalleryPageController::pathOf(const GalleryItem& item) const { return m_gallery->itemPath(item); }

// The chip index is the position in m_senders, the same numbering as m_filter. All (-1) and the
// trash (-2) match no position, so no sender chip is selected then.
QVariantList GalleryPageController::senderChips() const {
  QVariantList chips;
  for (int i = 0; i < m_senders.size(); ++i) {
    const auto& sender = m_senders[i];
    chips << QVariantMap{{u"label"_s, truncateWithEllipsis(sender.name)},
                         {u"iconCodePoint"_s, sender.deviceType ? static_cast<int>(deviceTypeIcon(*sender.deviceType).unicode()) : 0},
                         {u"selected"_s, m_filter == i}};
  }
  return chips;
}

QString GalleryPageController::allChipLabel() const {
  return m_senders.isEmpty() ? text(u"gallery"_s) : text(u"all"_s);
}

// The senders come before the filter, because a filter of 0 or more is a position in this very
// list. The signals come last, so QML never reads a new filter against old rows.
void GalleryPageController::rebuild() {
  if (!m_container) return;
  const auto& items = m_gallery->state();
  const auto& favorites = m_container->read(favoritesProvider).state();
  m_found = findGallerySenders(items, favorites);
  m_senders = orderGallerySenders(m_found, favorites, deviceTypeLabel(DeviceType::thisDevice), thisBuildDeviceType());
  auto view = resolveGalleryFilter(items, m_senders, galleryFilterMemory());
  m_filter = view.filter;
  m_rows->setItems(std::exchange(view.visible, {}));
  Q_EMIT viewChanged();
  // canSelectAll compares the selection with the visible count, so it can change although the
  // selection did not.
  Q_EMIT selectionChanged();
  if (m_selecting && !m_exitPending) {
    QSet<QString> visibleIds;
    for (const auto& item : visible()) visibleIds.insert(item.id);
    // One missing picture ends the whole selection: with a, b and c selected, b leaving the view
    // drops a and c too. The selection is not trimmed.
    const bool gone = std::any_of(m_selection.cbegin(), m_selection.cend(),
                                  [&](const QString& id) { return !visibleIds.contains(id); });
    if (gone) {
      // After this build, as the page's own frame would.
      m_exitPending = true;
      // The controller is the timer's context, so the call is dropped if it is destroyed first.
      // m_exitPending keeps several rebuilds in one turn from queuing several exits.
      QTimer::singleShot(0, this, [this] {
        m_exitPending = false;
        exitSelection();
      });
    }
  }
}

// Only a change that puts items in front can take the short way; removals, edits and whatever
// takeNewItems() declines go through rebuild().
void GalleryPageController::galleryChanged(const GalleryList& previous, const GalleryList& next) {
  const qsizetype added = next.addedInFrontOf(previous);
  if (added > 0) {
    QList<GalleryItem> items;
    items.reserve(added);
    for (qsizetype i = 0; i < added; ++i) items << next.at(i);
    if (takeNewItems(items)) return;
  }
  rebuild();
}

bool GalleryPageController::takeNewItems(const QList<GalleryItem>& items) {
  // A received picture goes in front of a gallery of any size: it costs its own row, not a row per picture.
  if (!m_container) return false;
  const bool trashed = std::any_of(items.cbegin(), items.cend(), [](const GalleryItem& i) { return i.whenDeleted; });
  if (trashed) return false;  // the trash is ordered by the time of deletion
  const auto& favorites = m_container->read(favoritesProvider).state();
  // m_found holds the senders before favourites are moved forward, which lets the new ones be
  // merged without scanning the whole gallery.
  auto found = withNewerSenders(findGallerySenders(items, favorites), m_found);
  auto senders = orderGallerySenders(found, favorites, deviceTypeLabel(DeviceType::thisDevice), thisBuildDeviceType());
  // A copy: nothing shared or stored is changed until every check has passed, so returning false
  // leaves rebuild() with the old state.
  GalleryFilterMemory memory = galleryFilterMemory();
  int filter = resolveGalleryFilterIndex(senders, memory);
  if (filter != kGalleryFilterTrash && (filter < 0 || filter >= senders.size())) {
    filter = kGalleryFilterAll;
    memory = {};
  }
  // The same filter as before, or the whole view is built again.
  const auto senderOf = [](const QList<GallerySender>& list, int index) -> std::optional<std::optional<QString>> {
    // The outer optional is empty when no sender is filtered, the inner one for this computer's
    // own pictures, so the two cases never compare equal.
    if (index < 0) return std::nullopt;
    return list.at(index).fingerprint;
  };
  // Senders are compared by fingerprint because positions move. With senders A, B and filter 1, a
  // picture from C that is no favourite gives C, A, B and filter 2: still B, so the rows stay.
  // With A alone the filter is 0 under a remembered All; a picture from B then makes it -1, and
  // the view is built again.
  if ((filter >= 0) != (m_filter >= 0) || (filter < 0 && filter != m_filter) ||
      senderOf(senders, filter) != senderOf(m_senders, m_filter))
    return false;
  QList<GalleryItem> shown;
  // Under the trash filter no row is added, since none of these items is deleted, but the chips
  // are still updated.
  if (filter != kGalleryFilterTrash) {
    for (const auto& item : items) {
      if (filter < 0 || item.fingerprint == senders.at(filter).fingerprint) shown << item;
    }
  }
  galleryFilterMemory() = memory;
  m_found = std::move(found);
  m_senders = std::move(senders);
  m_filter = filter;
  // Nothing leaves the view here, so the check in rebuild() for vanished selected pictures is not
  // needed.
  m_rows->prepend(shown);
  Q_EMIT viewChanged();
  Q_EMIT selectionChanged();
  return true;
}

// The id and selected roles are answered before the path is looked up, because they do not need
// it. The version in the source makes a changed picture at the same path a different URL, so an
// image cached under the old one is not reused.
QVariant GalleryPageController::rowRole(const GalleryItem& item, const QString& role) const {
  if (role == u"itemId"_s) return item.id;
  if (role == u"selected"_s) return m_selection.contains(item.id);
  const QString path = pathOf(item);
  if (role == u"source"_s)
    return path.isEmpty() ? QString() : ImageCache::sourceFor(path) + u"?v="_s + QString::number(item.version);
  if (role == u"fileUrl"_s) return path.isEmpty() ? QUrl() : QUrl::fromLocalFile(path);
  return {};
}

const QList<GalleryItem>& GalleryPageController::visibleItems() const { return m_rows->items(); }
int GalleryPageController::visibleCount() const { return m_rows->count(); }

// Emits nothing itself: callers follow it with setSelection(), whose signal covers both the mode
// and the count.
void GalleryPageController::setSelecting(bool selecting) {
  if (m_selecting == selecting) return;
  m_selecting = selecting;
  Logger(kLogger).fine(selecting ? u"Selection mode on"_s : u"Selection mode off"_s);
}

// The selected role is computed from m_selection when asked for, so the model has to be told that
// its rows' roles changed.
void GalleryPageController::setSelection(QStringList ids) {
  m_selection = std::move(ids);
  m_rows->rolesChanged();
  Q_EMIT selectionChanged();
}

// The selection is dropped first because its ids belong to the view being left.
void GalleryPageController::chooseFilter(int filter) {
  if (!m_container) return;
  exitSelection();
  if (filter == kGalleryFilterTrash) {
    // Not awaited: the view below is built from the list as it stands now, and later changes
    // arrive through the gallery listener.
    runDetached(m_gallery->purgeExpiredTrash(), kLogger, u"Purging the trash failed"_s);
  }
  // Resolving right after remembering applies the same corrections as a rebuild, so both show the
  // same filter for the same memory.
  galleryFilterMemory() = rememberGalleryFilter(filter, m_senders);
  auto view = resolveGalleryFilter(m_gallery->state(), m_senders, galleryFilterMemory());
  m_filter = view.filter;
  m_rows->setItems(std::exchange(view.visible, {}));
  Q_EMIT viewChanged();
  Q_EMIT selectionChanged();
}

// Starts with nothing selected, unlike a long press, and stays in the mode until a cell is chosen
// or the mode is left.
void GalleryPageController::startSelecting() {
  if (m_selecting || visible().isEmpty()) return;
  setSelecting(true);
  setSelection({});
}

void GalleryPageController::exitSelection() {
  // Makes repeated exits harmless, for example when an action and the exit queued by rebuild()
  // both end the same selection.
  if (!m_selecting && m_selection.isEmpty()) return;
  setSelecting(false);
  setSelection({});
}

void GalleryPageController::tapCell(int row) {
  if (row < 0 || row >= visible().size()) return;
  const QString id = visible()[row].id;
  if (m_selecting) {
    QStringList next = m_selection;
    if (next.removeAll(id) > 0) {
      // Unselecting the last picture leaves the mode: with only a selected, tapping a ends it
      // rather than leaving an empty selection.
      if (next.isEmpty()) {
        exitSelection();
        return;
      }
    } else {
      next << id;
    }
    setSelection(next);
    return;
  }
  // The viewer gets the filtered list, so the row is also the picture's index in it.
  if (m_seams.shown()) m_seams.openViewer(visible(), row);
}

// Outside selection mode this starts it with the pressed picture; inside, it only adds, and a
// picture already selected stays so.
void GalleryPageController::longPressCell(int row) {
  if (row < 0 || row >= visible().size()) return;
  const QString id = visible()[row].id;
  if (!m_selecting) {
    setSelecting(true);
    setSelection({id});
    return;
  }
  if (!m_selection.contains(id)) setSelection(m_selection + QStringList{id});
}

// Replaces the selection in grid order, so the order in which pictures were chosen before is lost.
void GalleryPageController::selectAll() {
  QStringList all;
  for (const auto& item : visible()) all << item.id;
  setSelection(all);
}

// With a, b, c visible and b selected, the result is a and c. With all three selected nothing
// remains, which ends the mode.
void GalleryPageController::invertSelection() {
  QStringList inverted;
  for (const auto& item : visible()) {
    if (!m_selection.contains(item.id)) inverted << item.id;
  }
  if (inverted.isEmpty()) {
    exitSelection();
    return;
  }
  setSelection(inverted);
}

void GalleryPageController::thumbnailShown(int row, bool decoded, QSize size) {
  if (row < 0 || row >= visible().size()) return;
  const QString& name = visible()[row].fileName;
  // The decoded size tells a script which file the cell shows: an edit changes its shape.
  if (decoded) Logger(kLogger).fine(u"Thumbnail shown: %1 (%2x%3)"_s.arg(name).arg(size.width()).arg(size.height()));
  else Logger(kLogger).fine(u"Thumbnail broken: "_s + name);
}

void GalleryPageController::placeShown(const QString& control, double x, double y) {
  Logger(kLogger).fine(u"Gallery place: %1 %2 %3"_s.arg(control).arg(qRound(x)).arg(qRound(y)));
}

QList<QUrl> GalleryPageController::dragStarted(int row) {
  if (row < 0 || row >= visible().size()) return {};
  const auto& dragged = visible()[row];
  // Done before the files are collected, so the dragged picture counts towards the selection size
  // tested below.
  if (m_selecting && !m_selection.contains(dragged.id)) setSelection(m_selection + QStringList{dragged.id});
  QList<QUrl> urls;
  const QString draggedPath = pathOf(dragged);
  if (!draggedPath.isEmpty()) urls << QUrl::fromLocalFile(draggedPath);
  // The dragged file leads and the rest follow in grid order: dragging b with a, b, c selected
  // gives b, a, c. Pictures without a path are left out.
  if (m_selection.size() >= 2) {
    for (const auto& item : visible()) {
      if (item.id == dragged.id || !m_selection.contains(item.id)) continue;
      const QString path = pathOf(item);
      if (!path.isEmpty()) urls << QUrl::fromLocalFile(path);
    }
  }
  return urls;
}

// Goes through dragStarted(), so it too can add the cell to the selection. The encoded URLs are
// pure ASCII, which makes the Latin-1 conversion lossless.
QString GalleryPageController::dragUriList(int row) {
  QString out;
  for (const QUrl& url : dragStarted(row)) out += QString::fromLatin1(url.toEncoded()) + u"\r\n"_s;
  return out;
}

QCoro::Task<> GalleryPageController::shareFlow(QRect origin) {
  QStringList paths;
  // The selection is the outer loop, so files are shared in the order chosen rather than in grid
  // order.
  for (const QString& id : m_selection) {
    for (const auto& item : visible()) {
      if (item.id != id) continue;
      const QString path = pathOf(item);
      if (!path.isEmpty()) paths << path;
    }
  }
  if (paths.isEmpty()) {
    exitSelection();
    co_return;
  }
  QPointer self(this);
  // A copy in the coroutine frame keeps the callable alive if the controller, and m_seams with it,
  // goes during the wait.
  const auto share = m_seams.share;
  try {
    const ShareOutcome outcome = co_await share(paths, origin);
    if (!self) co_return;
    // Dismissing keeps the selection, so the user can go on with the same pictures.
    if (outcome == ShareOutcome::dismissed) co_return;
    exitSelection();
    if (outcome == ShareOutcome::copiedToClipboard) notifyInfo(text(u"copiedToClipboard"_s));
  } catch (const std::exception& error) {
    if (!self) co_return;
    // A failed share also ends the selection, whereas a failed trash, restore or delete keeps it.
    exitSelection();
    if (m_seams.shown()) m_seams.showError(QString::fromUtf8(error.what()));
  }
}

QCoro::Task<> GalleryPageController::moveToTrashFlow() {
  // The member may be cleared while the action runs, for example by the exit rebuild() queues; the
  // copy keeps the ids and their count for the notice.
  const QStringList ids = m_selection;
  if (ids.isEmpty()) co_return;
  QPointer self(this);
  auto gallery = m_gallery;
  try {
    // One time is used for the whole batch, so these pictures tie in the trash's ordering and keep
    // their gallery order there.
    SetWhenDeletedAction action(idIn(ids), m_seams.now().toUTC());
    co_await gallery->dispatch(std::move(action));
  } catch (const std::exception& error) {
    if (self && m_seams.shown()) m_seams.showError(QString::fromUtf8(error.what()));
    co_return;
  }
  if (!self) co_return;
  notifyInfo(countedText(static_cast<int>(ids.size()), "movedToTrash", "movedToTrashCount"));
  exitSelection();
}

QCoro::Task<> GalleryPageController::restoreFlow() {
  const QStringList ids = m_selection;
  if (ids.isEmpty()) co_return;
  QPointer self(this);
  auto gallery = m_gallery;
  try {
    // An absent deletion time is what takes a picture out of the trash.
    SetWhenDeletedAction action(idIn(ids), std::nullopt);
    co_await gallery->dispatch(std::move(action));
  } catch (const std::exception& error) {
    if (self && m_seams.shown()) m_seams.showError(QString::fromUtf8(error.what()));
    co_return;
  }
  if (!self) co_return;
  notifyInfo(countedText(static_cast<int>(ids.size()), "restored", "restoredCount"));
  exitSelection();
}

// The ids are taken by value because the selection they come from can change while the dialog is
// open.
QCoro::Task<> GalleryPageController::deleteFlow(QStringList ids) {
  if (ids.isEmpty()) co_return;
  const int n = static_cast<int>(ids.size());
  QString message;
  if (n == 1) {
    QString fileName;
    for (const auto& item : visible()) {
      if (item.id == ids.first()) fileName = item.fileName;
    }
    message = text(u"fileLabel"_s, {{u"fileName"_s, fileName}});
  } else {
    message = LocaleSettings::instance().currentTranslations()->plural(u"filesSelected"_s, n);
  }
  QPointer self(this);
  auto gallery = m_gallery;
  const auto confirm = m_seams.confirm;
  const bool confirmed = co_await confirm(text(u"deletePermanently"_s), message);
  if (!self || !confirmed) co_return;
  try {
    // Matched by id only after the answer, so rows that shifted while the dialog was open cannot
    // redirect the deletion to other pictures.
    DeleteGalleryItemsAction action(idIn(ids));
    co_await gallery->dispatch(std::move(action));
  } catch (const std::exception& error) {
    if (self && m_seams.shown()) m_seams.showError(QString::fromUtf8(error.what()));
    co_return;
  }
  if (!self) co_return;
  notifyInfo(countedText(n, "deletedPermanently", "deletedPermanentlyCount"));
  exitSelection();
}

QCoro::Task<> GalleryPageController::emptyTrashFlow() {
  // Only under the trash filter are the visible pictures all deleted ones; without this check
  // every picture in the current view would go to permanent deletion.
  if (!trashShown()) co_return;
  QStringList ids;
  for (const auto& item : visible()) ids << item.id;
  co_await deleteFlow(std::move(ids));
}

}  // namespace calvane
