/*
 * Chooses the DNS-SD backend at compile time and, on Windows, builds one from callback-based Win32
 * requests. The backend hands out advertisements and browses. Each takes a listener and starts its
 * request on start(), where an immediate refusal becomes a thrown DnsSdError. Later results reach
 * the listener as events on the event loop, so the listener and the browse's bookkeeping are used
 * there and need no lock. Set the listener before start(), because an event that finds none is
 * dropped.
 */
#include "platform/DnsSdBackendFactory.h"

#include <QtGlobal>

#if defined(Q_OS_LINUX)
#include "platform/linux/AvahiDnsSdBackend.h"
#elif defined(Q_OS_WIN)
#include <QCoroFuture>
#include <QMetaObject>
#include <QObject>
#include <QPromise>
#include <QSet>

#include <list>

#include "common/Log.h"
#include "platform/windows/DnsSdWin32.h"
#endif

namespace calvane {

#if defined(Q_OS_WIN)
namespace {

const Logger kMdnsLog(QStringLiteral("Mdns"));

// The system's DNS client answers on threads of its own; every answer is handed to the event loop
// through a queued call on an object that the advertisement or browse owns. The Win32 request is
// declared after that object, so it is stopped (no more answers) before the object goes.
class WindowsAdvertisement : public DnsSdAdvertisement {
 public:
  explicit WindowsAdvertisement(DnsSdServiceInfo info) : m_info(std::move(info)) {}

  void setListener(Listener listener) override { m_listener = std::move(listener); }

  QCoro::Task<> start() override {
    std::vector<std::pair<std::wstring, std::wstring>> properties;
    for (const auto& [key, value] : m_info.txt) properties.emplace_back(key.toStdWString(), value.toStdWString());
    QObject* context = &m_context;
    const QString wanted = m_info.name;
    // A refusal to start is known here and thrown below. A failure the system reports later
    // arrives as a non-zero status in the callback and is only logged, so a start() that returned
    // normally does not yet mean the service is registered.
    const Win32Outcome outcome = m_registration.start(
        m_info.name.toStdWString(), m_info.type.toStdWString(), uint16_t(m_info.port), properties,
        [this, context, wanted](unsigned long status, std::wstring registered) {
          const QString name = QString::fromStdWString(registered);
          QMetaObject::invokeMethod(context, [this, wanted, name, status] {
            if (status != 0) {
              kMdnsLog.warning(QStringLiteral("Registering the mDNS service failed"), QString::number(status));
              return;
            }
            if (!m_listener) return;
            // The system may register the service under another name. With "Desk" wanted and
            // "Desk-2" registered, the listener first gets nameCollision carrying "Desk", then
            // registered carrying "Desk-2". An empty name in the answer counts as the wanted one.
            if (!name.isEmpty() && name != wanted) m_listener(DnsSdAdvertiseEvent{DnsSdAdvertiseEventKind::nameCollision, wanted});
            m_listener(DnsSdAdvertiseEvent{DnsSdAdvertiseEventKind::registered, name.isEmpty() ? wanted : name});
          }, Qt::QueuedConnection);
        });
    if (!outcome.ok) throw DnsSdError(QString::fromStdWString(outcome.error).toStdString());
    co_return;
  }

  QCoro::Task<> stop() override {
    m_registration.stop();
    co_return;
  }

 private:
  DnsSdServiceInfo m_info;
  Listener m_listener;
  QObject m_context;
  DnsSdWin32Registration m_registration;
};

// Keeps two pieces of state between answers: the names currently reported as found, and the
// resolve requests still running. Both change only on the event loop.
class WindowsBrowse : public DnsSdBrowse {
 public:
  explicit WindowsBrowse(QString type) : m_type(std::move(type)) {}

  void setListener(Listener listener) override { m_listener = std::move(listener); }

  QCoro::Task<> start() override {
    QObject* context = &m_context;
    const Win32Outcome outcome = m_browse.start(
        m_type.toStdWString(),
        [this, context](std::wstring serviceName, bool present) {
          const QString name = QString::fromStdWString(serviceName);
          // The name is converted to a QString and captured by value, since the lambda runs later,
          // after this callback has returned.
          QMetaObject::invokeMethod(context, [this, name, present] { onAnswer(name, present); }, Qt::QueuedConnection);
        },
        [context](unsigned long status) {
          QMetaObject::invokeMethod(context, [status] {
            kMdnsLog.warning(QStringLiteral("Browsing for mDNS services failed"), QString::number(status));
          }, Qt::QueuedConnection);
        });
    if (!outcome.ok) throw DnsSdError(QString::fromStdWString(outcome.error).toStdString());
    co_return;
  }

  QCoro::Task<> stop() override {
    m_browse.stop();
    // Destroying a promise that has not finished cancels and finishes its future, so a resolve()
    // still waiting is not left suspended for good. Forgetting the seen names lets a later start()
    // report the same services as found again.
    m_resolves.clear();
    m_seen.clear();
    co_return;
  }

  // Starts one request and suspends until onResolved() finishes its promise. The outcome itself
  // goes to the listener as a resolved or resolveFailed event: a lookup that fails after starting
  // still completes this task normally, and only a refused start throws.
  QCoro::Task<> resolve(DnsSdService service) override {
    auto& request = m_resolves.emplace_back();
    request.done.start();
    const QFuture<void> done = request.done.future();
    QObject* context = &m_context;
    // The address identifies this request when its answer comes. It stays valid while other
    // resolves come and go because std::list never moves its elements; a vector would break this.
    Resolve* pending = &request;
    const Win32Outcome outcome = request.win32.start(
        service.name.toStdWString(), m_type.toStdWString(),
        [this, context, pending](unsigned long status, DnsSdWin32Instance instance) {
          QMetaObject::invokeMethod(context, [this, pending, status, instance] { onResolved(pending, status, instance); },
                                    Qt::QueuedConnection);
        });
    if (!outcome.ok) {
      // Nothing has suspended since emplace_back, so the last element is still this request.
      m_resolves.pop_back();
      throw DnsSdError(QString::fromStdWString(outcome.error).toStdString());
    }
    co_await done;
  }

 private:
  struct Resolve {
    QPromise<void> done;
    DnsSdWin32Resolve win32;
  };

  void emitEvent(DnsSdBrowseEventKind kind, DnsSdService service, QString error = {}) {
    if (m_listener) m_listener(DnsSdBrowseEvent{kind, std::move(service), std::move(error)});
  }

  // Answers come per interface; the program sees each service once.
  void onAnswer(const QString& name, bool present) {
    DnsSdService service;
    service.name = name;
    service.type = m_type;
    // The set makes repeated answers silent. If two interfaces both announce "Desk", the first
    // inserts it and emits found, and the second finds it there and emits nothing. QSet::remove()
    // returns true only when the name was present, so an absence for an unknown name is ignored as
    // well.
    if (present && !m_seen.contains(name)) {
      m_seen.insert(name);
      emitEvent(DnsSdBrowseEventKind::found, service);
    } else if (!present && m_seen.remove(name)) {
      emitEvent(DnsSdBrowseEventKind::lost, service);
    }
  }

  // Emits the event before finishing the promise, so the listener has the result by the time the
  // waiting resolve() continues.
  void onResolved(Resolve* pending, unsigned long status, const DnsSdWin32Instance& instance) {
    DnsSdService service;
    service.name = QString::fromStdWString(instance.serviceName);
    service.type = m_type;
    if (status == 0) {
      service.port = instance.port;
      for (const auto& [key, value] : instance.properties) {
        const QString k = QString::fromStdWString(key);
        // The first value of a repeated key wins: a=1 followed by a=2 leaves a=1.
        if (!service.txt.contains(k)) service.txt.insert(k, QString::fromStdWString(value));
      }
      for (const auto& ip : instance.ipv4) service.hostAddresses.append(QString::fromStdWString(ip));
      emitEvent(DnsSdBrowseEventKind::resolved, service);
    } else {
      emitEvent(DnsSdBrowseEventKind::resolveFailed, service, QString::number(status));
    }
    // The pointer is only compared, never dereferenced, because stop() may have cleared the list
    // while this answer was queued. In that case nothing matches and the loop does nothing.
    for (auto it = m_resolves.begin(); it != m_resolves.end(); ++it) {
      if (&*it == pending) {
        it->done.finish();
        m_resolves.erase(it);
        break;
      }
    }
  }

  QString m_type;
  Listener m_listener;
  QSet<QString> m_seen;
  QObject m_context;
  DnsSdWin32Browse m_browse;
  std::list<Resolve> m_resolves;
};

class WindowsDnsSdBackend : public DnsSdBackend {
 public:
  std::unique_ptr<DnsSdAdvertisement> prepareAdvertisement(DnsSdServiceInfo info) override {
    return std::make_unique<WindowsAdvertisement>(std::move(info));
  }
  std::unique_ptr<DnsSdBrowse> prepareBrowse(QString type) override { return std::make_unique<WindowsBrowse>(std::move(type)); }
};

}  // namespace
#endif

std::shared_ptr<DnsSdBackend> createPlatformDnsSdBackend() {
#if defined(Q_OS_LINUX)
  return std::make_shared<AvahiDnsSdBackend>();
#elif defined(Q_OS_WIN)
  return std::make_shared<WindowsDnsSdBackend>();
#else
  return std::make_shared<UnavailableDnsSdBackend>();
#endif
}

}  // namespace calvane
