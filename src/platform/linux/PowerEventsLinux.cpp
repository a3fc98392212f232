#include "platform/linux/PowerEventsLinux.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

#include "common/Log.h"
#include "platform/TerminationSignals.h"

namespace calvane {

namespace {
const Logger kInit(QStringLiteral("Init"));

const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");

}  // namespace

PowerEventsLinux::PowerEventsLinux(QObject* parent) : PowerEvents(parent) {}

PowerEventsLinux::~PowerEventsLinux() {
  if (m_listensForSignals) termination::setHandler({});
}

void PowerEventsLinux::startListening() {
  // Installed on the first line of main already; here for processes that start differently (tests).
  termination::install();
  termination::watch();
  termination::setHandler([this] { deliver(QString::fromLatin1(kPowerTerminate)); });
  m_listensForSignals = true;

  auto bus = QDBusConnection::systemBus();
  if (!bus.isConnected()) {
    kInit.fine(QStringLiteral("No system bus: sleep and wake-up are not followed"));
    return;
  }
  const bool connected = bus.connect(kLogindService, kLogindPath, kLogindManager, QStringLiteral("PrepareForSleep"),
                                     this, SLOT(onPrepareForSleep(bool)));
  if (!connected) {
    kInit.fine(QStringLiteral("logind is not reachable: sleep and wake-up are not followed"));
    return;
  }
  takeSleepLock();
}

void PowerEventsLinux::takeSleepLock() {
  if (m_sleepLock.isValid()) return;
  QDBusInterface manager(kLogindService, kLogindPath, kLogindManager, QDBusConnection::systemBus());
  const QDBusReply<QDBusUnixFileDescriptor> reply =
      manager.call(QStringLiteral("Inhibit"), QStringLiteral("sleep"), QStringLiteral("Calvane"),
                   QStringLiteral("Tell devices on the network that this one leaves"), QStringLiteral("delay"));
  if (reply.isValid()) {
    m_sleepLock = reply.value();
  } else {
    kInit.fine(QStringLiteral("No sleep delay lock: ") + reply.error().message());
  }
}

void PowerEventsLinux::onPrepareForSleep(bool start) {
  if (start) {
    deliver(QString::fromLatin1(kPowerSleep));
  } else {
    takeSleepLock();
    deliver(QString::fromLatin1(kPowerWokeUp));
  }
}

void PowerEventsLinux::sleepHandled() {
  // Closing our copy of the descriptor releases the lock: logind may now suspend.
  m_sleepLock = QDBusUnixFileDescriptor();
}

}  // namespace calvane
