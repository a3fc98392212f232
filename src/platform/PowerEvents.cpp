/*
 * Passes the platform's power events to one replaceable handler and tells the platform source when
 * a sleep event is dealt with.
 */
#include "platform/PowerEvents.h"

#include <exception>

#include "common/Log.h"

#if defined(__linux__)
#include "platform/linux/PowerEventsLinux.h"
#elif defined(_WIN32)
#include "platform/PowerEventsWindowsQt.h"
#endif

namespace calvane {

void PowerEvents::listen(Handler handler) {
  m_handler = std::move(handler);
  if (!m_listening) {
    // Set before the call, so a listen() made from within startListening() cannot start it twice.
    m_listening = true;
    startListening();
  }
}

QCoro::Task<> PowerEvents::deliver(QString event) {
  // A copy keeps the callable alive while its coroutine is suspended, even if listen() replaces
  // the member meanwhile.
  const Handler handler = m_handler;
  if (handler) {
    try {
      co_await handler(event);
    } catch (const std::exception& e) {
      // A failure ends the handling of this one event only.
      Logger(QStringLiteral("Init")).warning(QStringLiteral("Power event failed: ") + event, QString::fromUtf8(e.what()));
    }
  }
  // Reached without a handler and after a logged failure too, so the system is not kept waiting.
  if (event == QLatin1String(kPowerSleep)) sleepHandled();
}

std::unique_ptr<PowerEvents> createPlatformPowerEvents(QObject* parent) {
#if defined(__linux__)
  return std::make_unique<PowerEventsLinux>(parent);
#elif defined(_WIN32)
  return std::make_unique<PowerEventsWindowsQt>(parent);
#else
  return std::make_unique<PowerEvents>(parent);
#endif
}

}  // namespace calvane
