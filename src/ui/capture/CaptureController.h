#pragma once

#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QSet>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <functional>
#include <memory>
#include <optional>

#include "common/SnackBar.h"
#include "capture/ScreenCapture.h"
#include "discovery/CaptureTargets.h"
#include "model/Device.h"
#include "model/GalleryItem.h"
#include "model/FavoriteDevice.h"
#include "state/Container.h"
#include "ui/capture/CapturePageModel.h"
#include "ui/shell/LinkOpener.h"

namespace calvane {

class KeyedListModel;
class NearbyDevicesFeed;

// What the capture page does outside itself; tests replace it through capturePageSeamsProvider.
struct CapturePageSeams {
  // A tap on a peer's card: a capture request (or only a pairing request), then the monitor is kept.
  std::function<QCoro::Task<>(Device device, std::optional<int> monitor)> captureTarget;
  // Remembers the monitor chosen for a favourite.
  std::function<QCoro::Task<>(FavoriteDevice favorite, std::optional<int> monitor)> setMonitor;
  std::function<QCoro::Task<bool>()> ensureCaptureAccess;
  std::function<bool()> mainWindowVisible;
  std::function<void()> hideMainWindow;
  std::function<void()> showMainWindow;
  std::function<QCoro::Task<>(int ms)> delay;
  // This computer's screen (monitor index) or front window (-1) into a new gallery item; no item when
  // the grab failed, with the reason.
  std::function<QCoro::Task<LocalCapture>(int modeOrMonitor, bool includeCursor)> captureLocal;
  // A tap on this computer's card: what the grab and the encode set up runs beside the window's hiding.
  std::function<void()> prepareLocalCapture;
  std::function<void(QList<GalleryItem> items, int initialIndex, QString heroTag)> openImageViewer;
  std::function<void(const QString&)> showError;
  std::function<void(const QString&, std::optional<SnackBarAction>)> showInfo;
  std::function<void(const QUrl&)> openUrl;
  // A paired peer has come onto the page: the connection its capture request will take opens now.
  std::function<void(const Device& device)> warmTarget;
};

// The application's own seams: the request presenter, the capture backend, the window, the viewer.
CapturePageSeams defaultCapturePageSeams(state::Container& container);

inline const state::Provider<CapturePageSeams> capturePageSeamsProvider{
    "capturePageSeamsProvider",
    [](state::Container& c) { return std::make_shared<CapturePageSeams>(defaultCapturePageSeams(c)); }};

// Where "Need help?" leads.
inline const QUrl kCaptureGuideUrl = kCaptureGuideDocument;

// The screen/window choice of this run: every start begins with the screen, and the choice outlives the
// page.
int captureTargetKind();

// The capture page's state and flows; CapturePage.qml lays it out. Made by the page itself (it then
// works on the application's container) or by a test with its own container.
class CaptureController : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(int mode READ mode NOTIFY modeChanged)
  Q_PROPERTY(QObject* visibleDevices READ visibleDevicesObject CONSTANT)
  Q_PROPERTY(QObject* hiddenDevices READ hiddenDevicesObject CONSTANT)
  Q_PROPERTY(bool scanning READ scanning NOTIFY targetsChanged)
  Q_PROPERTY(bool showMore READ showMore NOTIFY showMoreChanged)
  Q_PROPERTY(bool showThisDevice READ showThisDevice NOTIFY targetsChanged)
  Q_PROPERTY(bool thisDeviceInHidden READ thisDeviceInHidden NOTIFY targetsChanged)
  Q_PROPERTY(bool showPlaceholder READ showPlaceholder NOTIFY targetsChanged)
  Q_PROPERTY(bool animatePlaceholder READ animatePlaceholder NOTIFY targetsChanged)
  Q_PROPERTY(QString thisDeviceTitle READ thisDeviceTitle NOTIFY thisDeviceChanged)
  Q_PROPERTY(QString thisDeviceModel READ thisDeviceModel NOTIFY thisDeviceChanged)
  Q_PROPERTY(QString thisDeviceAddress READ thisDeviceAddress NOTIFY thisDeviceChanged)
  Q_PROPERTY(int thisDeviceIcon READ thisDeviceIcon NOTIFY thisDeviceChanged)
  Q_PROPERTY(int thisDeviceMonitor READ thisDeviceMonitorValue NOTIFY thisDeviceChanged)
  // Filter menu entries: {type, label, hidden, divider}; the divider stands before "This Device".
  Q_PROPERTY(QVariantList filterEntries READ filterEntries NOTIFY targetsChanged)

 public:
  explicit CaptureController(QObject* parent = nullptr);
  explicit CaptureController(state::Container& container, QObject* parent = nullptr);
  ~CaptureController() override;

  void classBegin() override {}
  // Declared in QML: the container of the engine's scope.
  void componentComplete() override;
  // Made in C++ (tests): the container to work on; once.
  void attach(state::Container& container);

  int mode() const { return captureTargetKind(); }
  bool scanning() const { return m_targets.scanningNow; }
  bool showMore() const { return m_showMore; }
  bool showThisDevice() const;
  bool thisDeviceInHidden() const;
  bool showPlaceholder() const;
  bool animatePlaceholder() const;
  QString thisDeviceTitle() const;
  QString thisDeviceModel() const;
  QString thisDeviceAddress() const;
  int thisDeviceIcon() const;  // a code point of the icon font
  std::optional<int> thisDeviceMonitor() const;
  int thisDeviceMonitorValue() const { return thisDeviceMonitor().value_or(-1); }
  QVariantList filterEntries() const;
  const CaptureTargets& targets() const { return m_targets; }
  KeyedListModel& visibleRows() const { return *m_visible; }
  KeyedListModel& hiddenRows() const { return *m_hidden; }
  QObject* visibleDevicesObject() const;
  QObject* hiddenDevicesObject() const;

  // The selector's tab: 0 = screen, 1 = window.
  Q_INVOKABLE void setMode(int mode) { onCaptureModeChanged(mode); }
  QCoro::Task<> onCaptureModeChanged(int mode);
  // A card of a peer, by its address.
  Q_INVOKABLE void tapDevice(const QString& ip) { captureDevice(ip); }
  // Refused while the device's card waits for an earlier request or receives its picture.
  QCoro::Task<> captureDevice(QString ip);
  // Whether the card of this address waits for a request's answer.
  bool isWaiting(const QString& ip) const;
  Q_INVOKABLE void cycleMonitor(const QString& ip) { cycleDeviceMonitor(ip); }
  QCoro::Task<> cycleDeviceMonitor(QString ip);
  Q_INVOKABLE void tapThisDevice() { captureThisDevice(); }
  QCoro::Task<> captureThisDevice();
  Q_INVOKABLE void cycleThisDeviceMonitor();
  Q_INVOKABLE void openThisDeviceCapturesNow() { openThisDeviceCaptures(); }
  QCoro::Task<> openThisDeviceCaptures();
  Q_INVOKABLE void toggleShowMore();
  Q_INVOKABLE void toggleHiddenType(int typeIndex) { toggleHiddenDeviceType(typeIndex); }
  QCoro::Task<> toggleHiddenDeviceType(int typeIndex);
  Q_INVOKABLE void refresh();
  Q_INVOKABLE void openHelp();
  // After the page's first frame: a quick scan unless one runs, and the stored mode follows the selector.
  Q_INVOKABLE void firstFrame() { onFirstFrame(); }
  QCoro::Task<> onFirstFrame();
  // After each frame: the count the placeholder's animation compares with.
  Q_INVOKABLE void frameDrawn();

 Q_SIGNALS:
  void modeChanged();
  void targetsChanged();
  void showMoreChanged();
  void thisDeviceChanged();
  // The list should scroll to its end (200 ms after "Show more" opened).
  void scrollToEndRequested();

 private:
  void recompute();
  void rebuildRows();
  // The shown devices that are paired.
  QList<Device> pairedVisibleDevices() const;
  void warmPairedTargets(const QList<Device>& pairedBefore);
  int cardCount() const;
  bool everyTypeHidden() const;

  state::Container* m_container = nullptr;
  std::shared_ptr<CapturePageSeams> m_seams;
  std::shared_ptr<NearbyDevicesFeed> m_feed;
  std::unique_ptr<KeyedListModel> m_visible;
  std::unique_ptr<KeyedListModel> m_hidden;
  CaptureTargets m_targets;
  QList<CaptureRow> m_visibleRows;
  QList<CaptureRow> m_hiddenRows;
  bool m_showMore = false;
  int m_lastDeviceCount = 0;
  std::optional<int> m_thisDeviceMonitor;
  QSet<QString> m_requesting;  // addresses whose capture request (or pairing on its behalf) runs
  int m_progressListener = -1;
  std::function<void()> m_detach;
};

}  // namespace calvane
