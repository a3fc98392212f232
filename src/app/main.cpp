#include <QApplication>
#include <QQuickStyle>
#include <QTimer>

#include <exception>
#include <memory>

#include "app/AppShell.h"
#include "app/Bootstrap.h"
#include "common/AppPaths.h"
#include "common/Log.h"
#include "common/MemoryTuning.h"
#include "platform/TerminationSignals.h"

namespace {

// The argument list as the start-up sees it: everything after the program name, in the order given.
QStringList startupArguments(const QStringList& all) { return all.mid(1); }

struct Running {
  std::unique_ptr<calvane::state::Container> container;
  std::unique_ptr<calvane::AppShell> shell;
  int failure = 0;
};

// A free coroutine rather than a capturing lambda: a lambda's captures die with the lambda object
// before the coroutine resumes.
QCoro::Task<> start(Running* running) {
  try {
    running->container = co_await calvane::bootstrap(startupArguments(QApplication::arguments()));
    if (!running->container) {
      QApplication::exit(0);
      co_return;
    }
    running->shell = std::make_unique<calvane::AppShell>(*running->container);
    running->shell->run();
  } catch (const std::exception& e) {
    calvane::Logger(QStringLiteral("Init")).severe(QStringLiteral("Start-up failed"), QString::fromUtf8(e.what()));
    running->failure = 1;
    QApplication::exit(1);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Before anything else: a SIGTERM during start-up must end the process in order, not kill it.
  calvane::termination::install();
  calvane::tuneAllocator();
  QApplication app(argc, argv);
  calvane::termination::watch();
  calvane::setApplicationIdentity();
  QApplication::setApplicationVersion(QStringLiteral(CALVANE_VERSION));
  // The window hides to the tray; hiding the last window must not end the process.
  QApplication::setQuitOnLastWindowClosed(false);
  QQuickStyle::setStyle(QStringLiteral("Material"));

  Running running;
  QTimer::singleShot(0, [&running] { start(&running); });
  const int status = QApplication::exec();
  // The views go before the state they show.
  running.shell.reset();
  running.container.reset();
  return running.failure ? running.failure : status;
}
