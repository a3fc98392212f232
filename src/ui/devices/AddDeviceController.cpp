/*
 * Turns typed text into a pairing request in stages: parse, check the form, resolve a host name,
 * probe the address, then close the dialog and ask to pair. The stages run in one coroutine
 * guarded by a busy flag, and each stage that fails ends it with one of two error states for the
 * dialog. The container must be attached first, since the feed, the dialog seams and the default
 * port come from it.
 */
#include "ui/devices/AddDeviceController.h"

#include <QHostAddress>
#include <QPointer>
#include <QRegularExpression>
#include <QVariantMap>

#include "common/Log.h"
#include "settings/SettingsNotifier.h"
#include "ui/controls/QmlScope.h"
#include "ui/shell/Navigator.h"
#include "ui/devices/NearbyDevicesController.h"
#include "ui/devices/NearbyDevicesFeed.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

namespace {
const Logger kLog(u"AddDeviceDialog"_s);
}

std::optional<std::pair<QString, int>> parseAddDeviceInput(const QString& text, int defaultPort) {
  if (text.isEmpty()) return std::nullopt;
  const QStringList parts = text.split(u':');
  int port = defaultPort;
  if (parts.size() >= 2) {
    bool ok = false;
    // Only the number format matters here: 70000 is kept as the port and ":8080" gives an empty
    // address, both of which isLookupTarget() then refuses.
    const int typed = parts[1].toInt(&ok);
    if (ok) port = typed;
  }
  return std::make_pair(parts[0], port);
}

namespace {
// Tells numbers from names only; "999.1" would pass too, so it relies on isLookupTarget() having
// run before.
bool isIpv4Text(const QString& address) {
  static const QRegularExpression digitsAndDots(u"^[0-9.]+$"_s);
  return digitsAndDots.match(address).hasMatch();
}
}  // namespace

bool isLookupTarget(const QString& address, int port) {
  if (port < 1 || port > 65535) return false;
  // All digits and dots is an IPv4 address, written out in its four parts (the short forms that the
  // socket layer would take, "10.1", are typing errors here), or it is broken; anything else a host
  // name by its labels.
  static const QRegularExpression fourParts(u"^[0-9]{1,3}(?:\\.[0-9]{1,3}){3}$"_s);
  // The lookahead limits the whole name to 253 characters; each label has 1 to 63 (1 + 61 + 1) and
  // neither starts nor ends with a hyphen.
  static const QRegularExpression hostName(
      u"^(?=.{1,253}$)[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]{0,61}[A-Za-z0-9])?)*$"_s);
  static const QRegularExpression digitsAndDots(u"^[0-9.]+$"_s);
  if (digitsAndDots.match(address).hasMatch())
    return fourParts.match(address).hasMatch() && QHostAddress(address).protocol() == QAbstractSocket::IPv4Protocol;
  return hostName.match(address).hasMatch();
}

std::function<QCoro::Task<std::optional<bool>>(PairConfirmation)> pairConfirmationSheet(Navigator& navigator) {
  // Captured as a pointer, so the navigator must still exist whenever the returned function is
  // called.
  Navigator* n = &navigator;
  return [n](PairConfirmation sheet) -> QCoro::Task<std::optional<bool>> {
    QVariantMap properties{{u"title"_s, sheet.title},
                           {u"subtitle"_s, sheet.text},
                           {u"buttonLabel"_s, sheet.buttonLabel},
                           {u"errorStyle"_s, sheet.errorStyle}};
    const std::optional<QVariant> result =
        co_await n->push(RouteKind::sheet, QUrl(u"qrc:/qt/qml/Calvane/MessageSheet.qml"_s), properties);
    // A sheet closed without a result gives false, not an empty optional.
    co_return result && result->toBool();
  };
}

AddDeviceController::AddDeviceController(QObject* parent) : QObject(parent) {}

AddDeviceController::AddDeviceController(state::Container& container, QObject* parent) : QObject(parent) {
  attach(container);
}

AddDeviceController::~AddDeviceController() = default;

void AddDeviceController::componentComplete() {
  if (m_container) return;
  if (auto* container = containerOf(*this)) {
    attach(*container);
  } else {
    kLog.warning(u"No application container: the dialog cannot look up addresses"_s);
  }
}

void AddDeviceController::attach(state::Container& container) {
  // All three members are set before the signal, because bindings read the default port again as
  // soon as it is emitted; until then they get 0.
  m_container = &container;
  m_seams = container.readShared(deviceDialogSeamsProvider);
  m_feed = container.readShared(nearbyDevicesFeedProvider);
  Q_EMIT containerAttached();
}

int AddDeviceController::defaultPort() const {
  return m_container ? m_container->read(settingsProvider).state().port : 0;
}

// The text is taken by value because the coroutine can outlive the caller's string once it
// suspends.
QCoro::Task<> AddDeviceController::submitAddress(QString text) {
  if (!m_container || m_busy) co_return;
  const auto target = parseAddDeviceInput(text, defaultPort());
  if (!target) co_return;
  if (!isLookupTarget(target->first, target->second)) {
    // The other error is cleared before this one is set, so the dialog does not show both.
    setNotFound(false);
    setInvalidAddress(true);
    co_return;
  }
  // The dialog, and this controller with it, may go away during an await. The guarded pointer
  // reveals that, and the local copies of the feed and the seams keep both alive for the rest of
  // the coroutine.
  QPointer self(this);
  m_busy = true;
  Q_EMIT busyChanged();
  auto feed = m_feed;
  auto seams = m_seams;
  if (!isIpv4Text(target->first)) {
    // "abc" is a well-formed name, but one that names no computer is a typing error, not a device
    // that keeps silent.
    const bool resolves = co_await feed->hostNameResolves(target->first);
    // The pointer is tested first, since reading the route id needs a living controller.
    if (!self || !seams->dialogShown(m_routeId)) co_return;
    if (!resolves) {
      m_busy = false;
      Q_EMIT busyChanged();
      kLog.fine(u"No computer is named %1"_s.arg(target->first));
      setNotFound(false);
      setInvalidAddress(true);
      co_return;
    }
  }
  // Cleared only after the name has resolved, so an earlier address error stays visible during
  // that wait.
  setInvalidAddress(false);
  const std::optional<Device> device = co_await feed->fetchInfo(target->first, target->second);
  // Cancelled while the probe ran: nothing more happens.
  if (!self || !seams->dialogShown(m_routeId)) co_return;
  if (!device) {
    m_busy = false;
    Q_EMIT busyChanged();
    kLog.fine(u"No device answered at %1:%2"_s.arg(target->first).arg(target->second));
    setNotFound(true);
    co_return;
  }
  // Closing comes before the pairing so that the confirmation does not open over this dialog. From
  // here on only locals are used, as the controller may be gone, and the busy flag stays set.
  seams->closeDialog(m_routeId);
  co_await seams->pair(*device, true);
}

void AddDeviceController::setNotFound(bool notFound) {
  if (m_notFound == notFound) return;
  m_notFound = notFound;
  Q_EMIT notFoundChanged();
}

void AddDeviceController::setInvalidAddress(bool invalid) {
  if (m_invalidAddress == invalid) return;
  m_invalidAddress = invalid;
  Q_EMIT invalidAddressChanged();
}

}  // namespace calvane
