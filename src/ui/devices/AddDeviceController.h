#pragma once

#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "ui/devices/PeerRequestPresenter.h"
#include "state/Container.h"

namespace calvane {

class Navigator;
class NearbyDevicesFeed;
struct DeviceDialogSeams;

// The address and port typed into the add-device dialog: the text up to the first ":" is the address;
// a whole number after it is the port, anything else there (nothing, letters) keeps `defaultPort`;
// further parts are ignored. Nothing for an empty text. The text is taken as typed, without trimming.
std::optional<std::pair<QString, int>> parseAddDeviceInput(const QString& text, int defaultPort);

// Whether a parsed target can be asked at all: an IPv4 address or a host name, and a port in
// 1..65535. Anything else ("192.168.0.300", "my pc", port 70000) is the user's typing, not a silent
// device, and is said so without waiting for a probe.
bool isLookupTarget(const QString& address, int port);

// The send service's confirmation before a pairing request: the sheet "Pair with {device}?" with its
// one button; true only for that button. For PeerRequestPresenter::setConfirmPairing.
std::function<QCoro::Task<std::optional<bool>>(PairConfirmation)> pairConfirmationSheet(Navigator& navigator);

// The add-device dialog: probes a typed address and, when a device answers, closes and asks to pair
// with it (the confirmation sheet first). Made by AddDeviceDialog.qml or by a test.
class AddDeviceController : public QObject, public QQmlParserStatus {
  Q_OBJECT
  QML_ELEMENT
  Q_INTERFACES(QQmlParserStatus)
  Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
  Q_PROPERTY(bool notFound READ notFound NOTIFY notFoundChanged)
  // The last text was no address that could be asked; no probe ran for it.
  Q_PROPERTY(bool invalidAddress READ invalidAddress NOTIFY invalidAddressChanged)
  Q_PROPERTY(int defaultPort READ defaultPort NOTIFY containerAttached)
  Q_PROPERTY(int routeId MEMBER m_routeId NOTIFY routeIdChanged)

 public:
  explicit AddDeviceController(QObject* parent = nullptr);
  explicit AddDeviceController(state::Container& container, QObject* parent = nullptr);
  ~AddDeviceController() override;

  void classBegin() override {}
  // Declared in QML: the container of the engine's scope.
  void componentComplete() override;
  // Made in C++ (tests): the container to work on; once.
  void attach(state::Container& container);

  bool busy() const { return m_busy; }
  bool notFound() const { return m_notFound; }
  bool invalidAddress() const { return m_invalidAddress; }
  int defaultPort() const;
  void setRouteId(int routeId) { m_routeId = routeId; }

  Q_INVOKABLE void submit(const QString& text) { submitAddress(text); }
  QCoro::Task<> submitAddress(QString text);

 Q_SIGNALS:
  void busyChanged();
  void notFoundChanged();
  void invalidAddressChanged();
  void routeIdChanged();
  // The container is there: the default port can be read.
  void containerAttached();

 private:
  void setNotFound(bool notFound);
  void setInvalidAddress(bool invalid);

  state::Container* m_container = nullptr;
  std::shared_ptr<DeviceDialogSeams> m_seams;
  std::shared_ptr<NearbyDevicesFeed> m_feed;
  bool m_busy = false;
  bool m_notFound = false;
  bool m_invalidAddress = false;
  int m_routeId = 0;
};

}  // namespace calvane
