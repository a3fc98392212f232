#include "ui/devices/AddDeviceController.h"

#include <QPointer>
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
    const int typed = parts[1].toInt(&ok);
    if (ok) port = typed;
  }
  return std::make_pair(parts[0], port);
}

std::function<QCoro::Task<std::optional<bool>>(PairConfirmation)> pairConfirmationSheet(Navigator& navigator) {
  Navigator* n = &navigator;
  return [n](PairConfirmation sheet) -> QCoro::Task<std::optional<bool>> {
    QVariantMap properties{{u"title"_s, sheet.title},
                           {u"subtitle"_s, sheet.text},
                           {u"buttonLabel"_s, sheet.buttonLabel},
                           {u"errorStyle"_s, sheet.errorStyle}};
    const std::optional<QVariant> result =
        co_await n->push(RouteKind::sheet, QUrl(u"qrc:/qt/qml/Calvane/MessageSheet.qml"_s), properties);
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
  m_container = &container;
  m_seams = container.readShared(deviceDialogSeamsProvider);
  m_feed = container.readShared(nearbyDevicesFeedProvider);
  Q_EMIT containerAttached();
}

int AddDeviceController::defaultPort() const {
  return m_container ? m_container->read(settingsProvider).state().port : 0;
}

QCoro::Task<> AddDeviceController::submitAddress(QString text) {
  if (!m_container || m_busy) co_return;
  const auto target = parseAddDeviceInput(text, defaultPort());
  if (!target) co_return;
  QPointer self(this);
  m_busy = true;
  Q_EMIT busyChanged();
  auto feed = m_feed;
  auto seams = m_seams;
  const std::optional<Device> device = co_await feed->fetchInfo(target->first, target->second);
  // Cancelled while the probe ran: nothing more happens.
  if (!self || !seams->dialogShown(m_routeId)) co_return;
  if (!device) {
    m_busy = false;
    Q_EMIT busyChanged();
    kLog.fine(u"No device answered at %1:%2"_s.arg(target->first).arg(target->second));
    if (!m_notFound) {
      m_notFound = true;
      Q_EMIT notFoundChanged();
    }
    co_return;
  }
  seams->closeDialog(m_routeId);
  co_await seams->pair(*device, true);
}

}  // namespace calvane
