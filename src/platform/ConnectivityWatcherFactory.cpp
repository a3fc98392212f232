#include "platform/ConnectivityWatcherFactory.h"

#include <QtGlobal>

#if defined(Q_OS_WIN)
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include "platform/windows/IpInterfaceWatcherWin32.h"
#elif defined(Q_OS_LINUX)
#include "platform/linux/NetlinkAddressWatcher.h"
#endif

namespace calvane {

#if defined(Q_OS_WIN)
namespace {

// The IP helper calls back on its own thread; each event is handed to the event loop.
class WindowsConnectivityWatcher : public QObject, public ConnectivityWatcher {
 public:
  void start(std::function<void()> onChange) override {
    m_onChange = std::move(onChange);
    QPointer<QObject> self(this);
    m_watcher.start([self] {
      QMetaObject::invokeMethod(
          QCoreApplication::instance(),
          [self] {
            if (auto* watcher = static_cast<WindowsConnectivityWatcher*>(self.data()); watcher && watcher->m_onChange) {
              watcher->m_onChange();
            }
          },
          Qt::QueuedConnection);
    });
  }
  ~WindowsConnectivityWatcher() override { m_watcher.stop(); }

 private:
  windows::IpInterfaceWatcherWin32 m_watcher;
  std::function<void()> m_onChange;
};

}  // namespace
#endif

std::shared_ptr<ConnectivityWatcher> createPlatformConnectivityWatcher() {
#if defined(Q_OS_WIN)
  return std::make_shared<WindowsConnectivityWatcher>();
#elif defined(Q_OS_LINUX)
  return std::make_shared<NetlinkAddressWatcher>();
#else
  return std::make_shared<NullConnectivityWatcher>();
#endif
}

}  // namespace calvane
