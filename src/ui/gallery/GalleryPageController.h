#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>
#include <QRectF>
#include <QSize>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <memory>

#include "ui/gallery/GalleryShare.h"
#include "model/GalleryItem.h"
#include "state/Container.h"
#include "ui/gallery/GalleryPageModel.h"

namespace calvane {

class GalleryService;
class GalleryItemsModel;

// What the gallery page does outside itself; the defaults use the navigator, the snack bars, the viewer
// and the exports. Tests replace them.
struct GalleryPageSeams {
  // The page is still there (after any wait).
  std::function<bool()> shown;
  // ConfirmDialog: true only when confirmed.
  std::function<QCoro::Task<bool>(QString title, QString message)> confirm;
  std::function<void(const QString&)> showInfo;
  std::function<void(const QString&)> showError;
  std::function<void(QList<GalleryItem> items, int index)> openViewer;
  std::function<QCoro::Task<ShareOutcome>(QStringList paths, QRect origin)> share;
  std::function<QDateTime()> now;  // UTC
};

GalleryPageSeams defaultGalleryPageSeams(state::Container& container);

// The gallery tab: the sender filter, the grid of the visible pictures, and the selection mode with its
// actions. GalleryPage.qml lays it out. Made by the page (it then works on the application's container)
// or by a test with its own container and seams.
class GalleryPageController : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  // Rows: itemId, source (for the picture provider, keyed by version), fileUrl, selected.
  Q_PROPERTY(QObject* items READ itemsObject CONSTANT)
  // Chips: {label, iconCodePoint (0: none), selected}, in sender order.
  Q_PROPERTY(QVariantList senders READ senderChips NOTIFY viewChanged)
  Q_PROPERTY(int filter READ filter NOTIFY viewChanged)
  Q_PROPERTY(bool trashShown READ trashShown NOTIFY viewChanged)
  Q_PROPERTY(bool showAllChip READ showAllChip NOTIFY viewChanged)
  Q_PROPERTY(QString allChipLabel READ allChipLabel NOTIFY viewChanged)
  Q_PROPERTY(int visibleCount READ visibleCount NOTIFY viewChanged)
  Q_PROPERTY(bool selecting READ selecting NOTIFY selectionChanged)
  Q_PROPERTY(int selectedCount READ selectedCount NOTIFY selectionChanged)
  Q_PROPERTY(bool canSelectAll READ canSelectAll NOTIFY selectionChanged)
  Q_PROPERTY(int galleryZoom READ galleryZoom NOTIFY zoomChanged)

 public:
  explicit GalleryPageController(QObject* parent = nullptr);
  GalleryPageController(state::Container& container, GalleryPageSeams seams, QObject* parent = nullptr);
  ~GalleryPageController() override;

  void classBegin() override {}
  void componentComplete() override;
  void attach(state::Container& container);
  GalleryPageSeams& seams() { return m_seams; }

  QObject* itemsObject() const;
  GalleryItemsModel& rows() const { return *m_rows; }
  const QList<GallerySender>& senderList() const { return m_senders; }
  const QList<GalleryItem>& visibleItems() const;
  QVariantList senderChips() const;
  int filter() const { return m_filter; }
  bool trashShown() const { return m_filter == kGalleryFilterTrash; }
  bool showAllChip() const { return m_senders.size() != 1; }
  QString allChipLabel() const;
  int visibleCount() const;
  bool selecting() const { return m_selecting; }
  int selectedCount() const { return static_cast<int>(m_selection.size()); }
  const QStringList& selection() const { return m_selection; }
  bool canSelectAll() const { return selectedCount() < visibleCount(); }
  int galleryZoom() const;

  // The grid's columns for a page this wide (QML binds it to the width and the zoom).
  Q_INVOKABLE int columnsFor(double pageWidth, bool phoneLayout, int zoom) const;

  // A chip: -1 all, -2 trash (which first starts the purge of expired pictures), or a sender.
  Q_INVOKABLE void chooseFilter(int filter);
  Q_INVOKABLE void startSelecting();
  Q_INVOKABLE void exitSelection();
  Q_INVOKABLE void tapCell(int row);
  Q_INVOKABLE void longPressCell(int row);
  Q_INVOKABLE void selectAll();
  Q_INVOKABLE void invertSelection();
  // A drag of a cell starts: it joins the selection in selection mode; gives the dragged item's file
  // first, then the other selected visible ones.
  Q_INVOKABLE QList<QUrl> dragStarted(int row);
  // The same files as the drag's text/uri-list, percent-encoded (spaces, non-ASCII names): empty when
  // there is nothing to drag.
  Q_INVOKABLE QString dragUriList(int row);
  // A cell's picture is on screen at its decoded size (or could not be read): a log line scripts wait on.
  Q_INVOKABLE void thumbnailShown(int row, bool decoded, QSize size = {});
  // Where a control of the page stands now (window coordinates of its middle), for scripted runs.
  Q_INVOKABLE void placeShown(const QString& control, double x, double y);

  Q_INVOKABLE void share(const QRectF& origin) { shareFlow(origin.toRect()); }
  Q_INVOKABLE void moveToTrash() { moveToTrashFlow(); }
  Q_INVOKABLE void restore() { restoreFlow(); }
  Q_INVOKABLE void deleteSelected() { deleteFlow(m_selection); }
  // "Empty Now": every trashed picture goes to the delete flow, without selection mode.
  Q_INVOKABLE void emptyTrash() { emptyTrashFlow(); }

  QCoro::Task<> shareFlow(QRect origin);
  QCoro::Task<> moveToTrashFlow();
  QCoro::Task<> restoreFlow();
  QCoro::Task<> deleteFlow(QStringList ids);
  QCoro::Task<> emptyTrashFlow();

 Q_SIGNALS:
  void viewChanged();
  void selectionChanged();
  void zoomChanged();

 private:
  void rebuild();
  void galleryChanged(const GalleryList& previous, const GalleryList& next);
  // Items put in front of the gallery, shown without building the view again; false when the view
  // must be built again (another filter follows, or one of them is in the trash).
  bool takeNewItems(const QList<GalleryItem>& items);
  QVariant rowRole(const GalleryItem& item, const QString& role) const;
  const QList<GalleryItem>& visible() const { return visibleItems(); }
  void setSelecting(bool selecting);
  void setSelection(QStringList ids);
  QString pathOf(const GalleryItem& item) const;
  QString text(const QString& key, const QHash<QString, QString>& params = {}) const;
  QString countedText(int n, const char* oneKey, const char* countKey) const;
  void notifyInfo(const QString& text);

  state::Container* m_container = nullptr;
  std::shared_ptr<GalleryService> m_gallery;
  GalleryPageSeams m_seams;
  bool m_hasSeams = false;
  std::unique_ptr<GalleryItemsModel> m_rows;
  std::function<void()> m_detach;
  FoundGallerySenders m_found;
  QList<GallerySender> m_senders;
  int m_filter = kGalleryFilterAll;
  bool m_selecting = false;
  QStringList m_selection;  // in the order chosen
  bool m_exitPending = false;
};

}  // namespace calvane
