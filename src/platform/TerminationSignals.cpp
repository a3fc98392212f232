/*
 * Moves SIGTERM and SIGINT out of signal context: the signal handler writes a byte to a socket
 * pair, and a notifier on the event loop reads it and runs the current handler. A signal that
 * arrives between install() and watch() waits as an unread byte.
 */
#include "platform/TerminationSignals.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <utility>

#include "common/Log.h"

#if defined(Q_OS_UNIX)
#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

namespace calvane::termination {

namespace {

// A function-local static is built on first use, so setHandler() does not depend on static
// initialisation order.
std::function<void()>& currentHandler() {
  static std::function<void()> handler;
  return handler;
}

#if defined(Q_OS_UNIX)
// The write end is used from the signal handler: only async-signal-safe calls there.
int g_pipe[2] = {-1, -1};

void onSignal(int) {
  const char byte = 1;
  if (g_pipe[1] >= 0) {
    [[maybe_unused]] const auto written = ::write(g_pipe[1], &byte, 1);
  }
}

// Empties the socket before acting, so several signals arriving together, say three bytes, cause
// one handler call.
void drain() {
  char buffer[16];
  bool any = false;
  while (::read(g_pipe[0], buffer, sizeof buffer) > 0) any = true;
  if (!any) return;
  // A copy: the handler may replace itself.
  const auto handler = currentHandler();
  if (handler) {
    handler();
  } else {
    Logger(QStringLiteral("Init")).info(QStringLiteral("Terminated before start-up finished"));
    QCoreApplication::exit(0);
  }
}
#endif

}  // namespace

void install() {
#if defined(Q_OS_UNIX)
  if (g_pipe[0] >= 0) return;
  // Non-blocking on both ends: the write cannot hang the signal handler, and the read loop in
  // drain() ends once the socket is empty. If this fails, the signals keep their default action.
  if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, g_pipe) != 0) {
    g_pipe[0] = g_pipe[1] = -1;
    return;
  }
  struct sigaction action = {};
  action.sa_handler = onSignal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_RESTART;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
#endif
}

void watch() {
#if defined(Q_OS_UNIX)
  static QSocketNotifier* notifier = nullptr;
  if (notifier || g_pipe[0] < 0 || !QCoreApplication::instance()) return;
  // Owned by the application: it goes with the event loop it serves.
  notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, QCoreApplication::instance());
  QObject::connect(notifier, &QSocketNotifier::activated, notifier, [] { drain(); });
  // Clears the pointer with the application, so watch() can serve a later one.
  QObject::connect(notifier, &QObject::destroyed, [] { notifier = nullptr; });
#endif
}

void setHandler(std::function<void()> handler) { currentHandler() = std::move(handler); }

}  // namespace calvane::termination
