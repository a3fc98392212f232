/*
 * Drives the picture viewer: the current page, paging, and trash, restore, delete and undo for the
 * picture shown. openImageViewer() builds a controller, pushes the view onto the navigator and
 * waits until it closes. Copying, saving, sharing and editing go to PictureActions, which works on
 * the same shared ImageViewerData; after its list changes, refreshPages() brings the page model in
 * line. Removal and undo are coroutines: the busy flag keeps them from overlapping, and a QPointer
 * tells them after a wait whether the controller still exists.
 */
#include "ui/viewer/ImageViewerController.h"

#include <QCoroTimer>
#include <QGuiApplication>
#include <QMarginsF>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <chrono>
#include <exception>

#include "common/Log.h"
#include "common/SnackBar.h"
#include "gallery/GalleryService.h"
#include "i18n/LocaleSettings.h"
#include "imaging/PictureDecode.h"
#include "ui/controls/Detached.h"
#include "ui/controls/ImageCache.h"
#include "ui/shell/Navigator.h"
#include "ui/controls/SharedControls.h"
#include "ui/viewer/PictureActions.h"
#include "ui/viewer/ViewerPagesModel.h"
#include "ui/editor/ImageEditorController.h"
#include "platform/PictureExport.h"
#include "platform/ShellOpen.h"

namespace calvane {

namespace {
const QString kLogger = QStringLiteral("ImageViewer");

std::shared_ptr<const Translations> texts() { return LocaleSettings::instance().currentTranslations(); }
QString catalogText(const char* key, const QHash<QString, QString>& params = {}) {
  return texts()->text(QString::fromUtf8(key), params);
}

QUrl viewerUrl() { return QUrl(QStringLiteral("qrc:/qt/qml/Calvane/ImageViewer.qml")); }

// Notices float above the viewer's bottom bar.
const QMarginsF kNoticeMargins(16, 0, 16, 80);

QCoro::Task<bool> confirmDialog(Navigator* navigator, QString title, QString message) {
  QVariantMap properties;
  properties.insert(QStringLiteral("titleText"), title);
  properties.insert(QStringLiteral("message"), message);
  // Every confirmation asked here deletes for good: its answer reads "Delete" in the error colour.
  properties.insert(QStringLiteral("destructive"), true);
  const auto result = co_await navigator->push(RouteKind::dialog,
                                               QUrl(QStringLiteral("qrc:/qt/qml/Calvane/ConfirmDialog.qml")), properties);
  // A dialog that closes without a result counts as "no", so nothing is deleted by dismissing it.
  co_return result && result->toBool();
}

// The crop editor over the picture, on the navigator; its result is the user's operations.
QCoro::Task<std::optional<ImageEditOperations>> cropEditor(Navigator* navigator, QString path, QString version,
                                                           QString heroTag) {
  // Reads the size before anything is pushed: an unreadable picture ends here as well, with the
  // same empty result as a cancelled edit.
  const QSize size = readPictureSize(path);
  // A picture too large to decode cannot be shown in the editor either.
  if (!size.isValid() || !pictureSizeAllowed(size)) co_return std::nullopt;
  QVariantMap properties;
  properties.insert(QStringLiteral("source"), ImageCache::sourceFor(path) + version);
  properties.insert(QStringLiteral("imageSize"), size);
  properties.insert(QStringLiteral("heroTag"), heroTag);
  const auto result = co_await navigator->push(RouteKind::dialog,
                                               QUrl(QStringLiteral("qrc:/qt/qml/Calvane/ImageEditor.qml")), properties);
  // Only a map is an answer from the editor; closing it in another way gives no operations.
  if (!result || !result->canConvert<QVariantMap>()) co_return std::nullopt;
  co_return std::optional<ImageEditOperations>(ImageEditorController::operationsFromMap(result->toMap()));
}

// The size a viewer page asks for its picture at: the screen's, in device pixels (the page loads the
// whole picture only once it is zoomed in).
QSize pageRequestSize() {
  // The logical size times the pixel ratio: 1920x1080 at 1.5 gives 2880x1620. Without a screen the
  // size is invalid, -1 by -1.
  const QScreen* screen = QGuiApplication::primaryScreen();
  return screen ? screen->size() * screen->devicePixelRatio() : QSize();
}

// Decoding a large picture takes tens of milliseconds: it runs beside the event loop.
void preloadInBackground(const QString& path) {
  // The request size is worked out in the capture, on the calling thread, because QScreen belongs
  // to the GUI thread; only the decoding moves to the pool. Dropping the future does not stop the
  // work.
  auto future = QtConcurrent::run([path, size = pageRequestSize()] {
    ImageCache::instance().preload(path, size.width(), size.height());
  });
  Q_UNUSED(future);
}
}  // namespace

ImageViewerController::ImageViewerController(state::Container& container, Navigator& navigator, ImageViewerData data,
                                             QObject* parent)
    : QObject(parent),
      m_navigator(navigator),
      m_gallery(container.readShared(galleryProvider)),
      m_data(std::make_shared<ImageViewerData>(std::move(data))),
      m_model(std::make_unique<ViewerPagesModel>(
          QStringList{QStringLiteral("id"), QStringLiteral("source"), QStringLiteral("heroTag")},
          [this](const GalleryItem& item, const QString& role) { return pageRole(item, role); })) {
  // None of the functions put into m_seams captures the controller: they hold the navigator's
  // pointer or a share of the gallery. A copy of the seams can therefore be used while the
  // controller itself goes away.
  Navigator* nav = &navigator;
  m_seams.confirm = [nav](QString title, QString message) { return confirmDialog(nav, std::move(title), std::move(message)); };
  m_seams.pathOf = [gallery = m_gallery](const GalleryItem& item) { return gallery->itemPath(item); };
  m_seams.preload = preloadInBackground;
  m_seams.nowUtc = [] { return QDateTime::currentDateTimeUtc(); };
  m_actions = new PictureActions(m_gallery, m_data, [this] { return shown(); }, this);
  auto& actionSeams = m_actions->seams();
  actionSeams.exports = systemExportSeams();
  actionSeams.openFile = shellOpenFile;
  actionSeams.preload = preloadInBackground;
  actionSeams.editor = [nav](GalleryItem item, QString path, QString heroTag) {
    // The version suffix has the same form as in pageRole(), for example "?v=2", so the editor
    // names the picture as its page does.
    return cropEditor(nav, std::move(path), QStringLiteral("?v=%1").arg(item.version), std::move(heroTag));
  };
  actionSeams.showFileInfo = [nav](const GalleryItem& item) {
    QVariantMap properties;
    properties.insert(QStringLiteral("item"), GalleryItemMapper::toMap(item).toVariantMap());
    nav->open(RouteKind::sheet, QUrl(QStringLiteral("qrc:/qt/qml/Calvane/FileInfoSheet.qml")), properties);
  };
  connect(m_actions, &PictureActions::editingChanged, this, &ImageViewerController::editingIndexChanged);
  connect(m_actions, &PictureActions::pagesChanged, this, &ImageViewerController::refreshPages);
  // The inner max keeps the upper bound from falling below the lower one, which std::clamp does
  // not allow. With five pictures an index of 9 becomes 4; with none the result is 0, and the
  // getters check count() before they use it.
  m_current = std::clamp(m_data->initialIndex, 0, std::max(0, count() - 1));
  refreshPages();
  // Texts such as the days left are built from the current translations when read, so a language
  // change needs only this signal.
  connect(&LocaleSettings::instance(), &LocaleSettings::localeChanged, this, &ImageViewerController::currentChanged);
}

ImageViewerController::~ImageViewerController() = default;

QObject* ImageViewerController::pagesModel() const { return m_model.get(); }

PictureActionSeams& ImageViewerController::actionSeams() { return m_actions->seams(); }

// The edit is remembered by id and its page is searched for on each call, because removing or
// restoring a picture shifts the indexes. -1 means no edit, or that its picture is no longer in
// the list.
int ImageViewerController::editingIndex() const {
  const QString id = m_actions->editingId();
  if (id.isEmpty()) return -1;
  for (int i = 0; i < count(); ++i) {
    if (m_data->items.at(i).id == id) return i;
  }
  return -1;
}

// One edit at a time for the whole viewer, whichever page is shown.
bool ImageViewerController::canEdit() const { return m_actions->editingId().isEmpty(); }

void ImageViewerController::copy() {
  if (count() > 0) runDetached(m_actions->copyImageToClipboard(m_current), kLogger, QStringLiteral("Copy failed"));
}

void ImageViewerController::saveAs() {
  if (count() > 0) runDetached(m_actions->saveImageAs(m_current), kLogger, QStringLiteral("Save as failed"));
}

void ImageViewerController::share() {
  if (count() > 0) runDetached(m_actions->shareImage(m_current), kLogger, QStringLiteral("Share failed"));
}

void ImageViewerController::fileInfo() {
  if (count() > 0) m_actions->showFileInfo(m_current);
}

void ImageViewerController::edit() {
  if (count() == 0 || !canEdit()) return;
  // The opener's tag wins when there is one; otherwise the picture's id is used, as in pageRole().
  const QString tag = m_data->heroTag.value_or(m_data->items.at(m_current).id);
  runDetached(m_actions->editImage(m_current, tag), kLogger, QStringLiteral("Edit failed"));
}

void ImageViewerController::setRouteId(int routeId) {
  if (m_routeId == routeId) return;
  m_routeId = routeId;
  // Drawn as a dialog over its opener, but nothing in it is lost when it closes: a received picture
  // may close it and show itself (its own questions and the editor are routes of their own).
  m_navigator.setHoldsUserWork(routeId, false);
  Q_EMIT routeIdChanged();
}

int ImageViewerController::count() const { return static_cast<int>(m_data->items.size()); }

QString ImageViewerController::title() const {
  if (m_current >= count()) return {};
  const auto& alias = m_data->items.at(m_current).alias;
  return alias ? *alias : deviceTypeLabel(DeviceType::thisDevice);
}

QString ImageViewerController::subtitle() const {
  return m_current < count() ? formatDateTime(m_data->items.at(m_current)) : QString();
}

bool ImageViewerController::inTrash() const {
  return m_current < count() && m_data->items.at(m_current).whenDeleted.has_value();
}

QString ImageViewerController::daysLeftText() const {
  // Must come first: it also rules out an empty list, so the item can be read below.
  if (!inTrash()) return {};
  const int days = daysLeftInTrash(m_data->items.at(m_current), m_seams.nowUtc());
  return texts()->plural(QStringLiteral("daysLeftUntilDeleted"), days);
}

// The model receives this callback in the initialiser list, before the constructor's body sets
// m_actions and the seams; hence the checks on both. A role other than "id" and "heroTag" is
// answered with the source.
QVariant ImageViewerController::pageRole(const GalleryItem& item, const QString& role) const {
  if (role == QStringLiteral("id")) return item.id;
  if (role == QStringLiteral("heroTag")) return m_data->heroTag.value_or(item.id);
  // The version tells an edited picture from the one cached before the edit; while an edit is saved
  // its page shows the result from memory.
  QString source = m_actions ? m_actions->editedSource(item.id) : QString();
  if (source.isEmpty()) {
    source = ImageCache::sourceFor(m_seams.pathOf ? m_seams.pathOf(item) : item.fileName) +
             QStringLiteral("?v=%1").arg(item.version);
  }
  return source;
}

void ImageViewerController::refreshPages() {
  // The rows share the list's items and their values are read when a page is built, so a list of
  // every picture of a sender costs nothing per picture here.
  m_model->setItems(m_data->items);
  m_model->rolesChanged();
  Q_EMIT currentChanged();
}

// Neighbours beyond either end are skipped here, so callers may pass -1 or count(). Nothing is
// decoded while another route covers the viewer.
void ImageViewerController::preloadAt(int index) {
  if (index < 0 || index >= count() || !shown() || !m_seams.preload) return;
  m_seams.preload(m_seams.pathOf(m_data->items.at(index)));
}

void ImageViewerController::onShown() {
  preloadAt(m_current - 1);
  preloadAt(m_current + 1);
}

void ImageViewerController::onPageChanged(int page) {
  if (page < 0 || page >= count() || page == m_current) return;
  // Skips the page just left, and has to run before setCurrent() because it compares with the old
  // page. From 2 to 3 only 4 is loaded, from 3 to 2 only 1; a leap from 2 to 7 loads 6 and 8.
  if (page != m_current + 1) preloadAt(page - 1);
  if (m_current != page + 1) preloadAt(page + 1);
  setCurrent(page);
}

void ImageViewerController::setCurrent(int index) {
  if (m_current == index) return;
  m_current = index;
  Q_EMIT currentChanged();
}

void ImageViewerController::onPictureShown(int page, const QUrl& source) {
  if (page != m_current) return;
  Logger(kLogger).info(QStringLiteral("Picture shown: ") + source.fileName());
}

void ImageViewerController::onScaleChanged(double scale) {
  const bool zoomed = scale > 1.0;
  // Signals only when the scale crosses 1.0, not for every step of a pinch.
  if (m_zoomedIn == zoomed) return;
  m_zoomedIn = zoomed;
  Q_EMIT zoomedInChanged();
}

void ImageViewerController::previous() {
  if (m_current > 0) runDetached(animateTo(m_current - 1), kLogger, QStringLiteral("Paging failed"));
}

void ImageViewerController::next() {
  if (m_current < count() - 1) runDetached(animateTo(m_current + 1), kLogger, QStringLiteral("Paging failed"));
}

// Asks the view to slide, waits as long as the slide takes, then records the page. Callers can
// rely on the current page being the target afterwards, even if the view did not report it; if it
// did, onPageChanged() finds nothing to do. With a duration of 0 there is no wait.
QCoro::Task<> ImageViewerController::animateTo(int page) {
  QPointer self = this;
  const int duration = m_seams.pageAnimationMs;
  Q_EMIT pageAnimationRequested(page, duration);
  if (duration > 0) co_await QCoro::sleepFor(std::chrono::milliseconds(duration));
  if (self) onPageChanged(page);
}

void ImageViewerController::jumpTo(int page) {
  Q_EMIT pageJumpRequested(page);
  // Set directly, without the neighbour loading of onPageChanged().
  setCurrent(page);
}

// Route id 0 means that no route has been assigned yet, and counts as shown.
bool ImageViewerController::shown() const { return m_routeId == 0 || m_navigator.isShown(m_routeId); }

void ImageViewerController::adoptBy(QObject* view) {
  // The parent set here is also the sign openImageViewer() looks for to tell whether a view took
  // the controller over.
  if (view) setParent(view);
}

void ImageViewerController::close(const QString& notice) {
  if (m_routeId == 0) return;
  // The notice travels as the route's result, and openImageViewer() shows it over the opener. An
  // empty one becomes an invalid QVariant, so no bar appears.
  m_navigator.popRoute(m_routeId, notice.isEmpty() ? QVariant() : QVariant(notice));
}

void ImageViewerController::setBusy(bool busy) {
  if (m_busy == busy) return;
  m_busy = busy;
  Q_EMIT busyChanged();
}

void ImageViewerController::failed(const QString& what, const std::exception& error) {
  const QString text = QString::fromUtf8(error.what());
  Logger(kLogger).warning(what, text);
  showErrorSnackBar(text, kNoticeMargins);
  // Ends the busy state, so the flows that report a failure here can simply return.
  setBusy(false);
}

void ImageViewerController::showNotice(const QString& text, bool withUndo) {
  std::optional<SnackBarAction> action;
  if (withUndo) {
    QPointer<ImageViewerController> self = this;
    action = SnackBarAction{catalogText("undo"), [self] {
                              // The bar can outlast the viewer or be covered by another route; its
                              // button then does nothing.
                              if (self && self->shown()) self->undo();
                            }};
  }
  showInfoSnackBar(text, kNoticeMargins, action);
}

void ImageViewerController::deleteKey() {
  if (inTrash()) {
    deletePermanently();
  } else {
    moveToTrash();
  }
}

QCoro::Task<> ImageViewerController::moveToTrashInViewer() { co_await removeShown(Removal::trash); }

QCoro::Task<> ImageViewerController::restoreInViewer() { co_await removeShown(Removal::restore); }

QCoro::Task<> ImageViewerController::deletePermanentlyInViewer() {
  if (m_busy || count() == 0) co_return;
  QPointer self = this;
  // A copy in the coroutine's frame, so the confirm function lives through its own wait even if
  // the controller is destroyed meanwhile.
  const auto seams = m_seams;
  const QString fileName = m_data->items.at(m_current).fileName;
  setBusy(true);
  // Built before the co_await (docs/DEVELOPING.md, "Compiler pitfalls").
  const QString title = catalogText("deletePermanently");
  const QString message = catalogText("fileLabel", {{QStringLiteral("fileName"), fileName}});
  const bool confirmed = co_await seams.confirm(title, message);
  if (!self) co_return;
  // Has to be cleared before removeShown(), which returns at once while busy is set.
  setBusy(false);
  if (!confirmed || !shown()) co_return;
  co_await removeShown(Removal::deleteForever);
}

QCoro::Task<> ImageViewerController::runStep(Removal removal, int index) {
  switch (removal) {
    case Removal::trash:
      // The flag before the time is false for moving to the trash and true for taking a picture
      // out of it.
      co_await setWhenDeletedAt(m_gallery, m_data, index, false, m_seams.nowUtc());
      break;
    case Removal::restore:
      co_await setWhenDeletedAt(m_gallery, m_data, index, true, m_seams.nowUtc());
      break;
    case Removal::deleteForever:
      co_await deleteViewerItemAt(m_gallery, m_data, index);
      break;
  }
}

// Slides to a neighbour first and changes the list afterwards, so the picture leaves the screen
// before its page disappears. A failure in either step goes to failed() and leaves the remaining
// steps undone.
QCoro::Task<> ImageViewerController::removeShown(Removal removal) {
  if (m_busy || count() == 0) co_return;
  QPointer self = this;
  setBusy(true);
  // Fixed for the whole flow: animateTo() changes m_current, while the picture to remove stays at
  // this index.
  const int i = m_current;
  const QString notice = removal == Removal::trash     ? catalogText("movedToTrash")
                         : removal == Removal::restore ? catalogText("restored")
                                                       : catalogText("deletedPermanently");
  enum class Shape { next, only, previous };
  // The following picture is preferred. With three pictures, indexes 0 and 1 give next and 2 gives
  // previous; a single picture gives only, which closes the viewer.
  const Shape shape = i + 1 < count() ? Shape::next : i == 0 ? Shape::only : Shape::previous;
  try {
    if (shape == Shape::next) co_await animateTo(i + 1);
    if (shape == Shape::previous) co_await animateTo(i - 1);
    if (!self) co_return;
    // The step runs on data the controller shares, so it completes even if the view goes meanwhile.
    co_await runStep(removal, i);
  } catch (const std::exception& e) {
    if (self) failed(QStringLiteral("Viewer action failed"), e);
    co_return;
  }
  if (!self) co_return;
  setBusy(false);
  // Undo is offered for the trash alone, so other removals leave the remembered direction as it
  // was.
  if (removal == Removal::trash) m_undoSteppedBack = shape == Shape::previous;
  switch (shape) {
    case Shape::next:
      // Page i now holds the picture that followed.
      m_current = i;
      refreshPages();
      // The slide left the view on page i + 1. Of A, B, C with B removed, C was shown at 2 and is
      // now at 1, so the view moves there without an animation.
      jumpTo(i);
      break;
    case Shape::only:
      if (shown()) close(notice);
      co_return;
    case Shape::previous:
      // The slide already made i - 1 current, and removing a later item does not shift it.
      refreshPages();
      break;
  }
  if (removal == Removal::trash) {
    // After this frame's work, so the bar does not flash before the page settles.
    QTimer::singleShot(0, this, [this, notice] { showNotice(notice, true); });
  } else {
    showNotice(notice, false);
  }
}

QCoro::Task<> ImageViewerController::undoFlow() {
  if (m_busy) co_return;
  QPointer self = this;
  setBusy(true);
  int index = -2;
  try {
    index = co_await undoMoveToTrash(m_gallery, m_data);
  } catch (const std::exception& e) {
    if (self) failed(QStringLiteral("Undo failed"), e);
    co_return;
  }
  if (!self) co_return;
  setBusy(false);
  // A negative index means that no picture came back; the flow ends without a notice.
  if (index < 0) co_return;
  // The restored picture is back on its page; the one shown moved one on when it came after it.
  if (index <= m_current) m_current += 1;
  refreshPages();
  // When the removal had stepped back, the view jumps to the restored page. Of A and B with B
  // trashed, A is current at 0 and B returns at 1. Otherwise the picture shown has moved up by
  // one, and the slide below leads back from it.
  if (m_undoSteppedBack) jumpTo(index);
  co_await animateTo(index);
  if (!self) co_return;
  showNotice(catalogText("restored"), false);
}

QCoro::Task<> openImageViewer(state::Container& container, Navigator& navigator, ImageViewerData data,
                              int openerRouteId) {
  if (data.items.isEmpty()) co_return;
  Navigator* nav = &navigator;
  auto gallery = container.readShared(galleryProvider);
  if (data.initialIndex >= 0 && data.initialIndex < data.items.size()) {
    // A picture changed on disk shows its new content.
    const QString path = gallery->itemPath(data.items.at(data.initialIndex));
    // Evicted before the preload below, which would otherwise risk having its fresh result thrown
    // away.
    ImageCache::instance().evict(path);
    if (nav->isShown(openerRouteId)) preloadInBackground(path);
  }
  // Checked before the controller is created, so leaving the opener early leaves nothing to clean
  // up.
  if (!nav->isShown(openerRouteId)) co_return;
  // Held weakly, since the view that adopts the controller may destroy it during the wait for the
  // result.
  QPointer controller = new ImageViewerController(container, navigator, std::move(data));
  QVariantMap properties;
  properties.insert(QStringLiteral("controller"), QVariant::fromValue<QObject*>(controller.data()));
  const auto result = co_await nav->push(RouteKind::dialog, viewerUrl(), properties);
  // A view that was built took the controller with it; one that could not be built left it here.
  if (controller && !controller->parent()) controller->deleteLater();
  // Only a notice from close() is a string; it is dropped if the opener is no longer in view.
  if (result && result->typeId() == QMetaType::QString && nav->isShown(openerRouteId)) {
    showInfoSnackBar(result->toString());
  }
}

void openImageViewerDetached(state::Container& container, ViewerItems items, int initialIndex,
                             std::optional<QString> heroTag) {
  if (items.isEmpty()) return;
  ImageViewerData data;
  data.items = std::move(items);
  data.initialIndex = initialIndex;
  data.heroTag = std::move(heroTag);
  runDetached(openImageViewer(container, Navigator::instance(), std::move(data)), kLogger,
              QStringLiteral("Opening the viewer failed"));
}

void prepareImageViewer(QQmlEngine& engine) {
  const QUrl url = viewerUrl();
  const QString name = QStringLiteral("calvanePreparedViewer");
  // The object name marks the component, so a repeated call on the same engine does not create a
  // second one.
  if (engine.findChild<QQmlComponent*>(name, Qt::FindDirectChildrenOnly)) return;
  // A child of the engine, kept: what it compiles stays in the engine's type cache as long.
  auto* component = new QQmlComponent(&engine, url, QQmlComponent::Asynchronous, &engine);
  component->setObjectName(name);
}

}  // namespace calvane
