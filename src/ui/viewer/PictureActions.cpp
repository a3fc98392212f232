/*
 * Turns a page index into a file path, hands it to the export functions or the crop editor, and
 * maps the outcome to a snack bar. Work that continues after a suspension uses local copies of the
 * seams and shared pointers, while a QPointer tells whether members may still be touched. An edit
 * passes through two shared fields: m_editingId is set once the editor confirms, m_editedKey once
 * the edited image is held in memory. Until finishEditing clears both, pages can read that image
 * through editedSource.
 */
#include "ui/viewer/PictureActions.h"

#include <QCoroFuture>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

#include "common/Log.h"
#include "common/SnackBar.h"
#include "gallery/GalleryService.h"
#include "i18n/LocaleSettings.h"
#include "imaging/PictureDecode.h"
#include "ui/controls/ImageCache.h"
#include "ui/viewer/EditedImageProvider.h"
#include "ui/viewer/ImageViewerData.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

namespace {
const Logger kLog(u"ImageViewer"_s);
const QMarginsF kViewerMargins(16, 0, 16, 80);

// Looks the text up on each call, so a notice uses the language in force when it appears, not when
// the command started.
QString catalogText(const char* key) {
  return LocaleSettings::instance().currentTranslations()->text(QString::fromUtf8(key));
}
}  // namespace

// A failure's own text goes only to the log, when there is one; the user sees the fixed catalog
// sentence.
void showCopyNotice(const ExportResult& result, std::optional<QMarginsF> margin) {
  if (result.kind == ExportResult::Kind::done) {
    showInfoSnackBar(catalogText("copiedToClipboard"), margin);
  } else if (result.kind == ExportResult::Kind::failed) {
    if (!result.error.isEmpty()) kLog.warning(u"Copy failed"_s, result.error);
    showErrorSnackBar(catalogText("failedToCopy"), margin);
  }
}

void showShareNotice(const ExportResult& result, std::optional<QMarginsF> margin) {
  // Without a share sheet the files go to the clipboard, and the notice says so.
  if (result.kind == ExportResult::Kind::done) {
    showInfoSnackBar(catalogText("copiedToClipboard"), margin);
  } else if (result.kind == ExportResult::Kind::failed) {
    showErrorSnackBar(result.error, margin);
  }
}

PictureActions::PictureActions(std::shared_ptr<GalleryService> gallery, std::shared_ptr<ImageViewerData> data,
                               std::function<bool()> shown, QObject* parent)
    : QObject(parent), m_gallery(std::move(gallery)), m_data(std::move(data)), m_shown(std::move(shown)) {}

// Gives callers one test for two failures: an index outside the list (3 with three items, or -1)
// and an item for which the gallery returns an empty path.
std::optional<QString> PictureActions::pathOf(int index) const {
  if (index < 0 || index >= m_data->items.size()) return std::nullopt;
  const QString path = m_gallery->itemPath(m_data->items.at(index));
  return path.isEmpty() ? std::nullopt : std::optional(path);
}

// Stays empty while the edit is still being applied, because m_editedKey is set later than
// m_editingId; until then the page has no in-memory source.
QString PictureActions::editedSource(const QString& itemId) const {
  if (m_editedKey.isEmpty() || itemId != m_editingId) return {};
  return EditedImages::sourceFor(m_editedKey);
}

QCoro::Task<> PictureActions::copyImageToClipboard(int index) {
  QPointer self = this;
  const auto path = pathOf(index);
  ExportResult result;
  if (path) {
    const auto seams = m_seams;
    result = co_await copyPicture(seams.exports, *path);
  }
  // The order of the test matters: shown() reads a member, so it may run only after self proves
  // that this object outlived the await.
  if (self && shown()) showCopyNotice(result, kViewerMargins);
}

QCoro::Task<> PictureActions::saveImageAs(int index) {
  QPointer self = this;
  const auto path = pathOf(index);
  if (!path) {
    if (shown()) showErrorSnackBar(u"The picture lies outside the gallery folder"_s, kViewerMargins);
    co_return;
  }
  const QString suggested = QFileInfo(*path).fileName();
  const auto seams = m_seams;
  const ExportResult result = co_await savePictureAs(seams.exports, *path, suggested);
  // Returning before the switch means that a closed viewer gets neither the notice nor the log
  // line, whatever the result.
  if (!self || !shown()) co_return;
  switch (result.kind) {
    case ExportResult::Kind::cancelled:
      break;
    case ExportResult::Kind::failed:
      kLog.warning(u"Save as failed"_s, result.error);
      showErrorSnackBar(result.error, kViewerMargins);
      break;
    case ExportResult::Kind::done: {
      const QString saved = result.path;
      // The button can be pressed long after this coroutine ends, so its handler holds copies of
      // the opener and the path and never refers to this object.
      const auto open = seams.openFile;
      kLog.info(u"Saved a copy: "_s + saved);
      showInfoSnackBar(catalogText("imageSaved"), kViewerMargins, SnackBarAction{catalogText("open"), [open, saved] {
                                                                     // Calling an empty std::function throws, so an
                                                                     // opener that is not installed makes the button do
                                                                     // nothing.
                                                                     if (open) open(saved);
                                                                   }});
      break;
    }
  }
}

QCoro::Task<> PictureActions::shareImage(int index) {
  const auto path = pathOf(index);
  // Sharing returns its result directly. Nothing suspends here, so the members stay valid and no
  // QPointer is needed.
  const ExportResult result = path ? sharePictures(m_seams.exports, {*path})
                                   : ExportResult{ExportResult::Kind::failed, {}, u"The picture lies outside the gallery folder"_s};
  if (shown()) showShareNotice(result, kViewerMargins);
  co_return;
}

void PictureActions::showFileInfo(int index) {
  // Needs only the item, not its path, so it also works where pathOf would return nothing.
  if (index < 0 || index >= m_data->items.size() || !m_seams.showFileInfo) return;
  m_seams.showFileInfo(m_data->items.at(index));
}

void PictureActions::finishEditing() {
  // The image must be removed before the key is cleared, since the key is what finds it. Both
  // signals follow the clearing, so slots that read editingId or editedSource already get empty
  // values.
  if (!m_editedKey.isEmpty()) EditedImages::instance().remove(m_editedKey);
  m_editedKey.clear();
  m_editingId.clear();
  Q_EMIT editingChanged();
  Q_EMIT pagesChanged();
}

QCoro::Task<> PictureActions::editImage(int index, QString heroTag) {
  // One edit at a time: the Edit button is off while a save runs.
  if (!m_editingId.isEmpty() || !m_seams.editor) co_return;
  const auto path = pathOf(index);
  if (!path) {
    if (shown()) showErrorSnackBar(u"The picture lies outside the gallery folder"_s, kViewerMargins);
    co_return;
  }
  QPointer self = this;
  // Everything the save needs is held here, so it completes even if the viewer goes meanwhile.
  const auto gallery = m_gallery;
  const auto data = m_data;
  const auto seams = m_seams;
  // Copied because the list can change during the awaits below. The index is not used again after
  // this; the entry is found later by its id.
  const GalleryItem item = data->items.at(index);
  const QString file = *path;
  const ImageEditTarget target = imageEditTarget(file);
  // The probe reads every pixel; it runs while the user works in the editor.
  QFuture<bool> transparency = target.format == ImageOutputFormat::png
                                   ? QtConcurrent::run([file] { return hasTransparentPixels(file); })
                                   : QtFuture::makeReadyFuture(false);
  const std::optional<ImageEditOperations> operations = co_await seams.editor(item, file, heroTag);
  if (!operations) co_return;  // cancelled: nothing changes, nothing is shown
  QElapsedTimer clock;
  clock.start();
  kLog.info(u"Edit confirmed: "_s + item.fileName);
  if (self) {
    // Set only after the user confirms, so a cancelled editor leaves no state to undo.
    m_editingId = item.id;
    Q_EMIT editingChanged();
  }
  QString editedKey;
  try {
    const ImageEditOperations op = *operations;
    // Decoding and editing run on a pool thread to keep the interface responsive. The lambda takes
    // the path and operations by value, so it depends on nothing this object owns.
    QFuture<QImage> applying = QtConcurrent::run([file, op] { return applyImageEdit(decodePicture(file).image, op); });
    const QImage edited = co_await applying;
    if (!edited.isNull()) {
      // Publishing the picture before it is encoded lets the page show the edit while the file is
      // still being written. The local key allows the cleanup at the end even if this object is
      // gone.
      editedKey = EditedImages::instance().put(edited);
      if (self) {
        m_editedKey = editedKey;
        Q_EMIT pagesChanged();
      }
      // For a target other than PNG the future was ready with false, so opaque is true; a PNG with
      // transparent pixels gives opaque false.
      const bool transparent = co_await transparency;
      const bool opaque = !transparent;
      const ImageOutputFormat format = target.format;
      QFuture<QByteArray> encoding = QtConcurrent::run([edited, opaque, format] {
        return encodeEditedImage(edited, opaque, format);
      });
      const QByteArray bytes = co_await encoding;
      if (!bytes.isEmpty()) {
        // If storing throws, control jumps to the handler, leaving the cache and the list as they
        // were.
        const GalleryItem stored = co_await storeEditedImage(gallery, item, bytes, target);
        // Every view of the file decodes it again; the raised version gives the pages new sources.
        ImageCache::instance().evict(file);
        ImageCache::instance().clear();
        for (auto& entry : data->items) {
          if (entry.id == stored.id) entry = stored;
        }
        kLog.info(u"Edit saved: %1 (%2 ms)"_s.arg(stored.fileName).arg(clock.elapsed()));
        const QString newPath = gallery->itemPath(stored);
        // Must follow the clearing of the cache, which would drop the preloaded picture, and
        // precede finishEditing, which sends the page back to the file.
        if (self && shown() && !newPath.isEmpty() && seams.preload) seams.preload(newPath);
      }
    }
  } catch (const std::exception& e) {
    const QString text = QString::fromUtf8(e.what());
    kLog.warning(u"Edit failed"_s, text);
    if (self && shown()) showErrorSnackBar(text, kViewerMargins);
  }
  // Reached after success and after a caught failure alike, so the in-memory picture is released
  // either way: through the member key while this object lives, otherwise through the local one.
  if (self) {
    finishEditing();
  } else if (!editedKey.isEmpty()) {
    EditedImages::instance().remove(editedKey);
  }
}

}  // namespace calvane
