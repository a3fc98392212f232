#pragma once

#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

#include "model/Device.h"
#include "protocol/SendService.h"
#include "model/FavoriteDevice.h"
#include "state/Container.h"
#include "ui/shell/Navigator.h"

namespace calvane {

class KeyedListModel;
class NearbyDevicesFeed;

// What the nearby-devices and add-device dialogs do outside themselves; tests replace it through
// deviceDialogSeamsProvider.
struct DeviceDialogSeams {
  // SendService::pair: with `confirm` the sheet "Pair with {device}?" comes first.
  std::function<QCoro::Task<>(Device device, bool confirm)> pair;
  // Closes a dialog's route; whether it is still open.
  std::function<void(int routeId)> closeDialog;
  std::function<bool(int routeId)> dialogShown;
  std::function<void()> openAddDeviceDialog;
};

DeviceDialogSeams defaultDeviceDialogSeams(state::Container& container, Navigator& navigator);

inline const state::Provider<DeviceDialogSeams> deviceDialogSeamsProvider{
    "deviceDialogSeamsProvider",
    [](state::Container& c) { return std::make_shared<DeviceDialogSeams>(defaultDeviceDialogSeams(c, Navigator::instance())); }};

QUrl nearbyDevicesDialogUrl();
QUrl addDeviceDialogUrl();

// The devices found on the network that are not favourites (saved or paired), in registry order; every
// device type is listed.
QList<Device> unpairedCandidates(const QList<Device>& devices, const QList<FavoriteDevice>& favorites);

// The nearby-devices dialog: found devices that are no favourites yet, a tap pairs at once; its last
// entry opens the add-device dialog. Made by NearbyDevicesDialog.qml (on the application's container)
// or by a test.
class NearbyDevicesController : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(QObject* candidates READ candidatesObject CONSTANT)
  Q_PROPERTY(bool scanning READ scanning NOTIFY scanningChanged)
  Q_PROPERTY(int routeId MEMBER m_routeId NOTIFY routeIdChanged)

 public:
  explicit NearbyDevicesController(QObject* parent = nullptr);
  explicit NearbyDevicesController(state::Container& container, QObject* parent = nullptr);
  ~NearbyDevicesController() override;

  void classBegin() override {}
  // Declared in QML: the container of the engine's scope.
  void componentComplete() override;
  // Made in C++ (tests): the container to work on; once.
  void attach(state::Container& container);

  QObject* candidatesObject() const;
  KeyedListModel& candidates() const { return *m_candidates; }
  bool scanning() const;
  void setRouteId(int routeId) { m_routeId = routeId; }

  // A candidate's row: the dialog closes, then the request goes out without the confirmation sheet.
  Q_INVOKABLE void pairWith(const QString& ip) { pairWithDevice(ip); }
  QCoro::Task<> pairWithDevice(QString ip);
  Q_INVOKABLE void lookUpAddress();
  Q_INVOKABLE void refresh();
  // After the dialog's first frame: a scan, so that the list fills while it is open.
  Q_INVOKABLE void firstFrame();

 Q_SIGNALS:
  void scanningChanged();
  void routeIdChanged();

 private:
  void rebuild();

  state::Container* m_container = nullptr;
  std::shared_ptr<DeviceDialogSeams> m_seams;
  std::shared_ptr<NearbyDevicesFeed> m_feed;
  std::unique_ptr<KeyedListModel> m_candidates;
  QList<Device> m_devices;
  bool m_scanning = false;
  int m_routeId = 0;
};

}  // namespace calvane
