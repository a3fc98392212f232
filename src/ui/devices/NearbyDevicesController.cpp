/*
 * Lists the discovered devices that are not favourites and starts pairing with the one chosen.
 * Both the discovery feed and the favourites notifier trigger rebuild(), which recomputes the list
 * from their current states, so a device leaves it once its fingerprint is stored. Closing the
 * dialog, pairing and opening the address dialog go through shared seams, which the actions copy
 * first because closing may end this controller's life.
 */
#include "ui/devices/NearbyDevicesController.h"

#include <QVariantMap>

#include "common/Log.h"
#include "security/FavoritesNotifier.h"
#include "ui/controls/KeyedListModel.h"
#include "ui/controls/QmlScope.h"
#include "ui/devices/NearbyDevicesFeed.h"
#include "ui/devices/PeerRequestPresenter.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

namespace {
const Logger kLog(u"NearbyDevicesDialog"_s);
const QStringList kRoles = {u"ip"_s, u"fingerprint"_s, u"alias"_s, u"icon"_s};
}  // namespace

QUrl nearbyDevicesDialogUrl() { return QUrl(u"qrc:/qt/qml/Calvane/NearbyDevicesDialog.qml"_s); }
QUrl addDeviceDialogUrl() { return QUrl(u"qrc:/qt/qml/Calvane/AddDeviceDialog.qml"_s); }

DeviceDialogSeams defaultDeviceDialogSeams(state::Container& container, Navigator& navigator) {
  // The lambdas capture bare pointers, so the container and the navigator must outlive every copy
  // of the seams. The presenter is looked up only when a pairing starts.
  state::Container* c = &container;
  Navigator* n = &navigator;
  DeviceDialogSeams seams;
  seams.pair = [c](Device device, bool confirm) {
    return c->read(peerRequestPresenterProvider).pair(std::move(device), confirm);
  };
  seams.closeDialog = [n](int routeId) { n->popRoute(routeId); };
  seams.dialogShown = [n](int routeId) { return n->isShown(routeId); };
  seams.openAddDeviceDialog = [n] { n->open(RouteKind::dialog, addDeviceDialogUrl()); };
  return seams;
}

QList<Device> unpairedCandidates(const QList<Device>& devices, const QList<FavoriteDevice>& favorites) {
  QList<Device> candidates;
  for (const auto& device : devices) {
    // Only the fingerprint decides, so a favourite seen at a new address is still left out.
    // Devices A, B, C with favourite B give A, C in the same order.
    const bool known = std::any_of(favorites.cbegin(), favorites.cend(),
                                   [&](const FavoriteDevice& f) { return f.fingerprint == device.fingerprint; });
    if (!known) candidates.append(device);
  }
  return candidates;
}

NearbyDevicesController::NearbyDevicesController(QObject* parent)
    : QObject(parent), m_candidates(std::make_unique<KeyedListModel>(kRoles, u"ip"_s)) {}

NearbyDevicesController::NearbyDevicesController(state::Container& container, QObject* parent)
    : NearbyDevicesController(parent) {
  attach(container);
}

NearbyDevicesController::~NearbyDevicesController() = default;

void NearbyDevicesController::componentComplete() {
  if (m_container) return;
  if (auto* container = containerOf(*this)) {
    attach(*container);
  } else {
    kLog.warning(u"No application container: the dialog stays empty"_s);
  }
}

void NearbyDevicesController::attach(state::Container& container) {
  // To be called once, since each call connects the signals again. The members are filled before
  // rebuild(), which reads the feed and the container.
  m_container = &container;
  m_seams = container.readShared(deviceDialogSeamsProvider);
  m_feed = container.readShared(nearbyDevicesFeedProvider);
  connect(m_feed.get(), &NearbyDevicesFeed::changed, this, &NearbyDevicesController::rebuild);
  connect(&container.read(favoritesProvider), &state::NotifierBase::changed, this, &NearbyDevicesController::rebuild);
  rebuild();
}

void NearbyDevicesController::rebuild() {
  if (!m_container) return;
  // Kept beside the rows because pairWithDevice() needs the whole device, while a row carries only
  // what is displayed.
  m_devices = unpairedCandidates(m_feed->devices(), m_container->read(favoritesProvider).state());
  QList<QVariantMap> rows;
  for (const auto& device : m_devices) {
    rows.append({{u"ip"_s, device.ip},
                 {u"fingerprint"_s, device.fingerprint},
                 {u"alias"_s, device.alias},
                 {u"icon"_s, deviceTypeIcon(device.deviceType).unicode()}});
  }
  m_candidates->setRows(rows);
  // The feed has one signal for devices and scanning alike, so the flag is compared to notify QML
  // only when it flips.
  if (m_scanning != m_feed->scanningNow()) {
    m_scanning = m_feed->scanningNow();
    Q_EMIT scanningChanged();
  }
}

QObject* NearbyDevicesController::candidatesObject() const { return m_candidates.get(); }

bool NearbyDevicesController::scanning() const { return m_scanning; }

// The address is taken by value: a reference from the QML call could dangle once the coroutine
// suspends.
QCoro::Task<> NearbyDevicesController::pairWithDevice(QString ip) {
  if (!m_seams) co_return;
  const auto it = std::find_if(m_devices.cbegin(), m_devices.cend(), [&](const Device& d) { return d.ip == ip; });
  // The device may have vanished or become a favourite since the tap; then nothing happens and the
  // dialog stays open.
  if (it == m_devices.cend()) co_return;
  // Copied out of m_devices, which a rebuild replaces and which goes with the controller.
  const Device device = *it;
  auto seams = m_seams;
  // The dialog goes first; the pairing reports through notices.
  seams->closeDialog(m_routeId);
  co_await seams->pair(device, false);
}

void NearbyDevicesController::lookUpAddress() {
  if (!m_seams) return;
  // The local copy keeps the seams valid for the second call, even if closing the route destroys
  // this object.
  auto seams = m_seams;
  seams->closeDialog(m_routeId);
  seams->openAddDeviceDialog();
}

void NearbyDevicesController::refresh() {
  // A scan already running takes this press as its own.
  if (m_feed) m_feed->smartScan();
}

void NearbyDevicesController::firstFrame() {
  // The scan's task is not awaited; its findings arrive through the feed's change signal. Before
  // attaching there is no feed and the call does nothing.
  if (m_feed) m_feed->smartScan();
}

}  // namespace calvane
