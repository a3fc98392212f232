#pragma once

#include <QCoroTask>
#include <QMarginsF>
#include <QObject>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

#include "gallery/GalleryExports.h"
#include "gallery/ImageEdit.h"
#include "model/GalleryItem.h"

namespace calvane {

class GalleryService;
struct ImageViewerData;

// What the picture actions ask of the world; the defaults are the system's clipboard, file dialog
// and file opener, the crop editor and the file-information sheet on the navigator. Tests replace them.
struct PictureActionSeams {
  ExportSeams exports;
  std::function<bool(const QString& path)> openFile;
  // The crop editor over the picture: the user's operations, nullopt when cancelled.
  std::function<QCoro::Task<std::optional<ImageEditOperations>>(GalleryItem item, QString path, QString heroTag)>
      editor;
  std::function<void(const GalleryItem& item)> showFileInfo;
  // Loads a picture into the cache ahead of its page.
  std::function<void(const QString& path)> preload;
};

// The viewer's actions on one picture: copy, save as, share, file information and edit. Each reports
// on the viewer's notice area while the viewer is still shown; the edit's store change completes even
// when the viewer closes meanwhile.
class PictureActions : public QObject {
  Q_OBJECT

 public:
  PictureActions(std::shared_ptr<GalleryService> gallery, std::shared_ptr<ImageViewerData> data,
                 std::function<bool()> shown, QObject* parent = nullptr);

  PictureActionSeams& seams() { return m_seams; }

  QCoro::Task<> copyImageToClipboard(int index);
  QCoro::Task<> saveImageAs(int index);
  QCoro::Task<> shareImage(int index);
  void showFileInfo(int index);
  QCoro::Task<> editImage(int index, QString heroTag);

  // The item being saved after an edit; empty while none is.
  QString editingId() const { return m_editingId; }
  // The page source of the edited picture while its file is written; empty otherwise.
  QString editedSource(const QString& itemId) const;

 Q_SIGNALS:
  void editingChanged();
  // The items or their page sources changed (an edit shown, saved, or finished).
  void pagesChanged();

 private:
  std::optional<QString> pathOf(int index) const;
  bool shown() const { return m_shown && m_shown(); }
  void finishEditing();

  std::shared_ptr<GalleryService> m_gallery;
  std::shared_ptr<ImageViewerData> m_data;
  std::function<bool()> m_shown;
  PictureActionSeams m_seams;
  QString m_editingId;
  QString m_editedKey;
};

// The notices the exports end with, for every screen that exports (the viewer, the gallery's
// selection bar): nothing for a cancel, the failure's text (or "Failed to copy") as an error.
void showCopyNotice(const ExportResult& result, std::optional<QMarginsF> margin = std::nullopt);
void showShareNotice(const ExportResult& result, std::optional<QMarginsF> margin = std::nullopt);

}  // namespace calvane
