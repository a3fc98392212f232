#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include "state/Container.h"
#include "ui/viewer/ImageViewerData.h"

class QQmlEngine;

namespace calvane {

class GalleryService;
class ViewerPagesModel;
class Navigator;
class PictureActions;
struct PictureActionSeams;

// What the viewer's flows ask of the world; the defaults are the navigator's confirmation dialog,
// the gallery's folder, the picture cache and the clock. Tests replace them.
struct ImageViewerSeams {
  std::function<QCoro::Task<bool>(QString title, QString message)> confirm;
  std::function<QString(const GalleryItem&)> pathOf;
  // Loads a picture into the cache ahead of its page; failures are ignored.
  std::function<void(const QString& path)> preload;
  std::function<QDateTime()> nowUtc;
  // The page animation the flows wait for (the view animates as long; 0 in tests).
  int pageAnimationMs = 500;
};

// The full-screen viewer over a list of gallery pictures: paging, the zoom that turns paging and the
// dismiss swipe off, and the Trash actions with their choreography (show the neighbour, change the
// store, show the notice). ImageViewer.qml is its layout; the view moves its pages when asked
// (pageAnimationRequested, pageJumpRequested) and reports the page it shows (onPageChanged).
class ImageViewerController : public QObject {
  Q_OBJECT
  Q_PROPERTY(QObject* pages READ pagesModel CONSTANT)
  Q_PROPERTY(int routeId READ routeId WRITE setRouteId NOTIFY routeIdChanged)
  Q_PROPERTY(int currentIndex READ currentIndex NOTIFY currentChanged)
  Q_PROPERTY(int count READ count NOTIFY currentChanged)
  Q_PROPERTY(bool canPrevious READ canPrevious NOTIFY currentChanged)
  Q_PROPERTY(bool canNext READ canNext NOTIFY currentChanged)
  Q_PROPERTY(QString title READ title NOTIFY currentChanged)
  Q_PROPERTY(QString subtitle READ subtitle NOTIFY currentChanged)
  Q_PROPERTY(bool inTrash READ inTrash NOTIFY currentChanged)
  Q_PROPERTY(QString daysLeftText READ daysLeftText NOTIFY currentChanged)
  Q_PROPERTY(bool zoomedIn READ zoomedIn NOTIFY zoomedInChanged)
  Q_PROPERTY(int editingIndex READ editingIndex NOTIFY editingIndexChanged)
  Q_PROPERTY(bool canEdit READ canEdit NOTIFY editingIndexChanged)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

 public:
  ImageViewerController(state::Container& container, Navigator& navigator, ImageViewerData data,
                        QObject* parent = nullptr);
  ~ImageViewerController() override;

  ImageViewerSeams& seams() { return m_seams; }
  PictureActionSeams& actionSeams();
  PictureActions& actions() { return *m_actions; }
  const ImageViewerData& data() const { return *m_data; }
  ViewerPagesModel& model() const { return *m_model; }
  QObject* pagesModel() const;

  int routeId() const { return m_routeId; }
  void setRouteId(int routeId);
  int currentIndex() const { return m_current; }
  int count() const;
  bool canPrevious() const { return m_current > 0; }
  bool canNext() const { return m_current < count() - 1; }
  QString title() const;
  QString subtitle() const;
  bool inTrash() const;
  QString daysLeftText() const;
  bool zoomedIn() const { return m_zoomedIn; }
  // The page whose edit is being saved; -1 while none is.
  int editingIndex() const;
  bool canEdit() const;
  bool busy() const { return m_busy; }

  // The view's first frame: the neighbours of the first picture are loaded ahead.
  Q_INVOKABLE void onShown();
  // The view shows page p (swipe, keys, buttons): the pictures next to it are loaded ahead.
  Q_INVOKABLE void onPageChanged(int page);
  // A page's picture is decoded and on screen; logged so that timings and scripts can see it.
  Q_INVOKABLE void onPictureShown(int page, const QUrl& source);
  // A page's zoom changed: above 1, paging and the dismiss swipe stop.
  Q_INVOKABLE void onScaleChanged(double scale);
  Q_INVOKABLE void previous();
  Q_INVOKABLE void next();
  // The view that shows this controller owns it from now on (it goes with the view).
  Q_INVOKABLE void adoptBy(QObject* view);
  // Closes the viewer, with the text the opener then shows (empty: no result).
  Q_INVOKABLE void close(const QString& notice = QString());
  Q_INVOKABLE void moveToTrash() { moveToTrashInViewer(); }
  Q_INVOKABLE void restore() { restoreInViewer(); }
  Q_INVOKABLE void deletePermanently() { deletePermanentlyInViewer(); }
  // The Delete key: delete for good in the Trash, else move to the Trash.
  Q_INVOKABLE void deleteKey();
  Q_INVOKABLE void undo() { undoFlow(); }
  // The shown picture's exports, file information and edit.
  Q_INVOKABLE void copy();
  Q_INVOKABLE void saveAs();
  Q_INVOKABLE void share();
  Q_INVOKABLE void fileInfo();
  Q_INVOKABLE void edit();

  QCoro::Task<> moveToTrashInViewer();
  QCoro::Task<> restoreInViewer();
  QCoro::Task<> deletePermanentlyInViewer();
  QCoro::Task<> undoFlow();

 Q_SIGNALS:
  void routeIdChanged();
  void currentChanged();
  void zoomedInChanged();
  void editingIndexChanged();
  void busyChanged();
  // The view animates its pages to `page` (linear) or puts it there at once.
  void pageAnimationRequested(int page, int durationMs);
  void pageJumpRequested(int page);

 private:
  enum class Removal { trash, restore, deleteForever };
  QCoro::Task<> removeShown(Removal removal);
  QCoro::Task<> runStep(Removal removal, int index);
  QCoro::Task<> animateTo(int page);
  void jumpTo(int page);
  void setCurrent(int index);
  void refreshPages();
  QVariant pageRole(const GalleryItem& item, const QString& role) const;
  void preloadAt(int index);
  bool shown() const;
  void showNotice(const QString& text, bool withUndo);
  void setBusy(bool busy);
  // A store change failed: logged and shown on the viewer's notice area; the viewer takes input again.
  void failed(const QString& what, const std::exception& error);

  Navigator& m_navigator;
  std::shared_ptr<GalleryService> m_gallery;
  std::shared_ptr<ImageViewerData> m_data;
  ImageViewerSeams m_seams;
  std::unique_ptr<ViewerPagesModel> m_model;
  PictureActions* m_actions = nullptr;
  int m_routeId = 0;
  int m_current = 0;
  bool m_zoomedIn = false;
  bool m_busy = false;
  bool m_undoSteppedBack = false;  // the last move to the Trash showed the previous picture
};

// Opens the viewer over the opener (a route id of the navigator, 0 for the home page) and completes
// when it closes; a notice the viewer closes with is shown while the opener is still there.
QCoro::Task<> openImageViewer(state::Container& container, Navigator& navigator, ImageViewerData data,
                              int openerRouteId = 0);
// The same, started and left to run: what the server-event presenter and the screens call.
void openImageViewerDetached(state::Container& container, ViewerItems items, int initialIndex = 0,
                             std::optional<QString> heroTag = std::nullopt);
// Compiles the viewer's views in the background, so its first opening (most often a capture's
// picture, on the road to it) only builds them. Once per engine; the compiled views stay with it.
void prepareImageViewer(QQmlEngine& engine);

}  // namespace calvane
