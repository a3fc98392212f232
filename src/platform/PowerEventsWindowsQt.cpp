#include "platform/PowerEventsWindowsQt.h"

#if defined(_WIN32)

#include <QCoreApplication>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include "platform/windows/PowerEventsWindows.h"

namespace calvane {

namespace {
// Windows gives an application a few seconds at the session's end; the announcement needs far less.
constexpr int kSessionEndBoundMs = 2000;

// The loop may be gone when the bound ran out first.
QCoro::Task<> deliverThenQuit(PowerEvents* events, QString event, QPointer<QEventLoop> loop) {
  co_await events->deliver(std::move(event));
  if (loop) loop->quit();
}
}  // namespace

PowerEventsWindowsQt::~PowerEventsWindowsQt() {
  if (auto* app = QCoreApplication::instance()) app->removeNativeEventFilter(this);
}

void PowerEventsWindowsQt::startListening() { QCoreApplication::instance()->installNativeEventFilter(this); }

bool PowerEventsWindowsQt::nativeEventFilter(const QByteArray& eventType, void* message, qintptr* result) {
  (void)result;
  if (eventType != "windows_generic_MSG") return false;
  const auto* msg = static_cast<const MSG*>(message);
  const auto event = windows::powerEventForMessage(msg->message, msg->wParam, msg->lParam);
  if (!event) return false;
  const QString text = QString::fromStdString(*event);
  if (windows::isSessionEnding(msg->message, msg->wParam)) {
    QEventLoop loop;
    QTimer::singleShot(kSessionEndBoundMs, &loop, &QEventLoop::quit);
    deliverThenQuit(this, text, QPointer<QEventLoop>(&loop));
    loop.exec();
  } else {
    deliver(text);
  }
  // The default window procedure still answers the message (TRUE for WM_POWERBROADCAST).
  return false;
}

}  // namespace calvane

#endif
