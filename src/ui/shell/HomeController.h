#pragma once

#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QUrl>

#include <memory>

#include "state/Container.h"
#include "ui/shell/HomeTab.h"

namespace calvane {

class Navigator;
class SettingsNotifier;
class ShellServices;

// The state and flows of the home page; HomePage.qml is its layout. The tab, the page view and
// homeTabProvider move together through switchHomeTab.
class HomeController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  QML_UNCREATABLE("made by the shell")
  Q_PROPERTY(int currentTab READ currentTab NOTIFY currentTabChanged)
  Q_PROPERTY(QString currentTabLabel READ currentTabLabel NOTIFY currentTabChanged)
  Q_PROPERTY(bool firstFrameDone READ firstFrameDone NOTIFY firstFrameDoneChanged)
  Q_PROPERTY(bool serverError READ serverError NOTIFY serverErrorChanged)
  Q_PROPERTY(bool gallerySelecting READ gallerySelecting WRITE setGallerySelecting NOTIFY gallerySelectingChanged)
  Q_PROPERTY(bool isDragging READ isDragging WRITE setDragging NOTIFY isDraggingChanged)
  Q_PROPERTY(int galleryZoom READ galleryZoom NOTIFY settingsChanged)
  Q_PROPERTY(bool includeCursor READ includeCursor NOTIFY settingsChanged)
  Q_PROPERTY(bool previewCaptures READ previewCaptures NOTIFY settingsChanged)

 public:
  HomeController(state::Container& container, Navigator& navigator, QObject* parent = nullptr);
  ~HomeController() override;

  int currentTab() const { return homeTabIndex(m_currentTab); }
  QString currentTabLabel() const { return homeTabLabel(m_currentTab); }
  bool firstFrameDone() const { return m_firstFrameDone; }
  bool serverError() const;
  bool gallerySelecting() const { return m_gallerySelecting; }
  bool isDragging() const { return m_dragging; }
  int galleryZoom() const;
  bool includeCursor() const;
  bool previewCaptures() const;

  // The tab becomes current: homeTabProvider, this page and its page view follow.
  Q_INVOKABLE void switchHomeTab(int index);
  void setGallerySelecting(bool selecting);
  void setDragging(bool dragging);
  // A drawer (narrow) or side-panel (wide) entry was chosen; index 5 is the server-error entry.
  Q_INVOKABLE void onHomeDestinationSelected(int index, bool compact);
  // The layout changed; the narrow one shows settings and about only as pushed pages.
  Q_INVOKABLE void onLayoutChanged(bool compact);
  Q_INVOKABLE void toggleGalleryZoom();
  Q_INVOKABLE void setIncludeCursor(bool enabled);
  Q_INVOKABLE void setPreviewCaptures(bool enabled);
  // Files dropped on the page go to the gallery's import.
  Q_INVOKABLE void filesDropped(const QList<QUrl>& urls);
  Q_INVOKABLE void openQuickOptions();
  Q_INVOKABLE void openNearbyDevices();
  Q_INVOKABLE void openSettingsPage();
  Q_INVOKABLE void openAboutPage();
  // The server-error sheet, then the restart.
  Q_INVOKABLE void confirmRestartServer() { confirmRestartServerFlow(); }
  QCoro::Task<> confirmRestartServerFlow();

  // Called by the page once its first frame is on screen; the first-frame work listens to it.
  Q_INVOKABLE void notifyFirstFrame();
  Q_INVOKABLE void setFirstFrameDone();
  // The home page has built the tabs it builds ahead.
  Q_INVOKABLE void notifyTabsBuiltAhead();

 Q_SIGNALS:
  void currentTabChanged();
  void firstFrameDoneChanged();
  void serverErrorChanged();
  void gallerySelectingChanged();
  void isDraggingChanged();
  void settingsChanged();
  void firstFrameDrawn();
  // The first-frame work is done and the tabs built ahead stand: what the start-up let go is free.
  void startUpSettled();

 private:
  void showTab(HomeTab tab);
  void settleWhenReady();

  state::Container& m_container;
  Navigator& m_navigator;
  std::shared_ptr<SettingsNotifier> m_settings;
  std::shared_ptr<ShellServices> m_services;
  HomeTab m_currentTab = HomeTab::capture;
  bool m_firstFrameDone = false;
  bool m_firstFrameSeen = false;
  bool m_tabsBuiltAhead = false;
  bool m_gallerySelecting = false;
  bool m_dragging = false;
};

}  // namespace calvane
