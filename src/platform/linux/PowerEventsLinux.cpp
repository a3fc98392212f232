#include "platform/linux/PowerEventsLinux.h"

#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusReply>

#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include "common/Log.h"

namespace calvane {

namespace {
const Logger kInit(QStringLiteral("Init"));

const QString kLogindService = QStringLiteral("org.freedesktop.login1");
const QString kLogindPath = QStringLiteral("/org/freedesktop/login1");
const QString kLogindManager = QStringLiteral("org.freedesktop.login1.Manager");

// The write end is used from the signal handler: only async-signal-safe calls there.
int g_signalPipe[2] = {-1, -1};

void onTerminateSignal(int) {
  const char byte = 1;
  if (g_signalPipe[1] >= 0) {
    [[maybe_unused]] const auto written = ::write(g_signalPipe[1], &byte, 1);
  }
}
}  // namespace

PowerEventsLinux::PowerEventsLinux(QObject* parent) : PowerEvents(parent) {}

PowerEventsLinux::~PowerEventsLinux() {
  if (m_signalNotifier) {
    std::signal(SIGTERM, SIG_DFL);
    std::signal(SIGINT, SIG_DFL);
  }
}

void PowerEventsLinux::startListening() {
  if (g_signalPipe[0] < 0 && ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_signalPipe) != 0) {
    kInit.warning(QStringLiteral("Listening for SIGTERM failed"));
  } else {
    m_signalNotifier = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
    connect(m_signalNotifier.get(), &QSocketNotifier::activated, this, &PowerEventsLinux::onSignalPipe);
    struct sigaction action = {};
    action.sa_handler = onTerminateSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
  }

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

void PowerEventsLinux::onSignalPipe() {
  char buffer[16];
  bool any = false;
  while (::read(g_signalPipe[0], buffer, sizeof buffer) > 0) any = true;
  if (any) deliver(QString::fromLatin1(kPowerTerminate));
}

}  // namespace calvane
