// A headless installation for the discovery end-to-end scripts and benches: the state container with the
// preference store in $HOME, the platform's DNS-SD service and discovery's start-up overrides; it
// refreshes the network state, starts the server from the settings (which advertises and browses when
// "mdns_scan" is on), restarts discovery and runs the light smart scan, as the application does after
// its first frame. Every log
// record goes to standard output (root level ALL), so the discovery log's lines show as
// "[INFO] [Network] ..." and the probes' FINE lines as well.
//
//   discovery_peer [--smart-scan]      --smart-scan: one full smart scan once discovery runs
//
// Lines on standard input: "scan" (a forced smart scan), "devices" (the registry, one "device ..." line
// each), "quit". SIGTERM or the end of input: the exit announcement, then the end.

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>

#include <csignal>
#include <cstdio>
#include <memory>
#include <sys/socket.h>
#include <unistd.h>

#include "common/AppPaths.h"
#include "common/Log.h"
#include "discovery/DiscoveryOverrides.h"
#include "discovery/NearbyDevicesService.h"
#include "discovery/NetworkState.h"
#include "discovery/ScanService.h"
#include "platform/DnsSdBackendFactory.h"
#include "protocol/ServerNotifier.h"
#include "settings/DeviceRawInfo.h"
#include "security/SecurityContext.h"
#include "settings/PersistenceService.h"
#include "settings/SettingsNotifier.h"
#include "state/Container.h"

namespace calvane {
namespace {

using namespace Qt::Literals::StringLiterals;

int g_signalPipe[2] = {-1, -1};
void onSignal(int) {
  const char byte = 1;
  [[maybe_unused]] const auto ignored = ::write(g_signalPipe[1], &byte, 1);
}

void say(const QString& line) {
  std::fputs(line.toUtf8().constData(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

class DiscoveryPeer : public QObject {
 public:
  explicit DiscoveryPeer(bool smartScan) : m_smartScan(smartScan) {}

  QCoro::Task<> start() {
    try {
      auto persistence = co_await initPersistence(PersistenceOptions{.securityContextGenerator = [] { return generateSecurityContext(); }});
      const DeviceRawInfo raw = co_await getDeviceRawInfo();
      std::vector<state::Override> overrides{
          persistenceProvider.overrideWithShared(persistence),
          deviceRawInfoProvider.overrideWithValue(raw),
          dnsSdBackendProvider.overrideWithShared(createPlatformDnsSdBackend()),
      };
      for (auto& o : discoveryOverrides()) overrides.push_back(std::move(o));
      m_container = std::make_unique<state::Container>(std::move(overrides));

      const InitNetworkStateAction init;
      co_await m_container->read(networkStateProvider).dispatch(init);
      const auto started = co_await m_container->read(serverProvider).startServerFromSettings();
      if (!started) throw std::runtime_error("the server did not start");
      co_await m_container->read(scanProvider).restartDiscovery();
      // The application's light smart scan after its first frame (favourites, the IP range, a burst).
      co_await m_container->read(scanProvider).smartScan(true, false);
      say(u"ready port=%1 fingerprint=%2"_s.arg(started->port).arg(persistence->getSecurityContext().certificateHash));
      if (m_smartScan) {
        co_await m_container->read(scanProvider).smartScan(false, true);
        say(u"smart-scan done"_s);
      }
    } catch (...) {
      say(u"error start "_s + escapeControlCharacters(exceptionText(std::current_exception())));
      QCoreApplication::exit(2);
      co_return;
    }
    m_ready = true;
  }

  QCoro::Task<> run(QString line) {
    if (!m_ready) co_return;
    if (line == u"scan"_s) {
      co_await m_container->read(scanProvider).forceSmartScan();
      say(u"result scan"_s);
    } else if (line == u"devices"_s) {
      for (const Device& d : m_container->read(nearbyDevicesProvider).state().devices) {
        say(u"device "_s + d.ip + u":"_s + QString::number(d.port) + u" "_s + d.fingerprint + u" "_s +
            escapeControlCharacters(d.alias));
      }
      say(u"result devices"_s);
    } else if (line == u"quit"_s) {
      co_await quit();
    }
  }

  QCoro::Task<> quit() {
    if (m_quitting) co_return;
    m_quitting = true;
    if (m_container) co_await m_container->read(nearbyDevicesProvider).announceExit();
    m_container.reset();
    QCoreApplication::quit();
  }

  void readInput() {
    char buffer[1024];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      m_input.reset();
      auto done = quit();
      Q_UNUSED(done);
      return;
    }
    m_buffer.append(buffer, qsizetype(n));
    for (qsizetype end; (end = m_buffer.indexOf('\n')) >= 0;) {
      const QString line = QString::fromUtf8(m_buffer.left(end)).trimmed();
      m_buffer.remove(0, end + 1);
      auto step = run(line);
      Q_UNUSED(step);
    }
  }

  void watch() {
    m_input = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    connect(m_input.get(), &QSocketNotifier::activated, this, [this] { readInput(); });
    m_signals = std::make_unique<QSocketNotifier>(g_signalPipe[0], QSocketNotifier::Read);
    connect(m_signals.get(), &QSocketNotifier::activated, this, [this] {
      char byte;
      [[maybe_unused]] const auto ignored = ::read(g_signalPipe[0], &byte, 1);
      auto done = quit();
      Q_UNUSED(done);
    });
  }

 private:
  bool m_smartScan = false;
  bool m_ready = false;
  bool m_quitting = false;
  std::unique_ptr<state::Container> m_container;
  std::unique_ptr<QSocketNotifier> m_input;
  std::unique_ptr<QSocketNotifier> m_signals;
  QByteArray m_buffer;
};

}  // namespace
}  // namespace calvane

int main(int argc, char** argv) {
  using namespace calvane;
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  setApplicationIdentity();
  logging::setRootLevel(LogLevel::All);
  logging::installQtMessageHandler();
  if (::socketpair(AF_UNIX, SOCK_STREAM, 0, g_signalPipe) != 0) return 1;
  std::signal(SIGTERM, onSignal);
  std::signal(SIGINT, onSignal);
  const bool smartScan = QCoreApplication::arguments().contains(QStringLiteral("--smart-scan"));
  DiscoveryPeer peer(smartScan);
  peer.watch();
  auto start = peer.start();
  Q_UNUSED(start);
  return app.exec();
}
