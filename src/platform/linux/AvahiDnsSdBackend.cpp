/*
 * Publishes and browses DNS-SD services through one shared Avahi client. The session owns that
 * client and passes its state changes to the registered advertisements and browses, which create
 * their Avahi objects when the daemon runs and drop their pointers when the connection fails. Each
 * of them remembers whether it was started, so a state change can bring it back without its
 * caller. Results travel from Avahi's callbacks through notify() to the listener on a later turn
 * of the event loop.
 */
#include "platform/linux/AvahiDnsSdBackend.h"

#include <QCoroFuture>
#include <QHash>
#include <QObject>
#include <QPromise>
#include <QSet>
#include <QTimer>

#include <avahi-client/client.h>
#include <avahi-client/lookup.h>
#include <avahi-client/publish.h>
#include <avahi-common/alternative.h>
#include <avahi-common/error.h>
#include <avahi-common/malloc.h>

#include <list>
#include <vector>

#include "common/Log.h"
#include "platform/linux/AvahiPoll.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

namespace {

const Logger kMdnsLog(u"Mdns"_s);

QString avahiError(int code) { return QString::fromUtf8(avahi_strerror(code)); }

// What an advertisement or a browse needs to hear of the client's life.
class ClientUser {
 public:
  virtual ~ClientUser() = default;
  // The daemon runs (first connection or reconnection): publish or browse now.
  virtual void clientRunning(AvahiClient* client) = 0;
  // The host name is being (re)registered: published records must be withdrawn until running again.
  virtual void clientRegistering() {}
  // The connection to the daemon is gone; every Avahi object made with the old client is freed by it.
  virtual void clientLost() = 0;
};

}  // namespace

// One Avahi client per process, created with AVAHI_CLIENT_NO_FAIL so that it waits for a daemon that is
// not running yet, and made anew when the daemon goes away.
class AvahiSession {
 public:
  AvahiSession() = default;
  // Runs before m_poll is destroyed, so the client can still release its watches and timeouts
  // through it.
  ~AvahiSession() {
    if (m_client) avahi_client_free(m_client);
  }

  // The client, created on first use; running() tells whether objects can be made with it now.
  AvahiClient* client() {
    // Null when creation fails; the next call then tries again.
    if (!m_client) connect();
    return m_client;
  }
  // Not a plain query: it goes through client() and so may create the client, which can call users
  // back before this returns.
  bool running() { return client() && avahi_client_get_state(m_client) == AVAHI_CLIENT_S_RUNNING; }

  // Users are not owned. They register in their constructor and unregister in their destructor,
  // and a new user is not told the current state, which is why start() asks running() itself.
  void addUser(ClientUser* user) { m_users.push_back(user); }
  void removeUser(ClientUser* user) { m_users.remove(user); }

 private:
  void connect() {
    int error = 0;
    m_client = avahi_client_new(m_poll.api(), AVAHI_CLIENT_NO_FAIL, &AvahiSession::onState, this, &error);
    if (!m_client) kMdnsLog.warning(u"Failed to create the Avahi client"_s, avahiError(error));
  }

  static void onState(AvahiClient* client, AvahiClientState state, void* userdata) {
    auto* self = static_cast<AvahiSession*>(userdata);
    // The first call comes from inside avahi_client_new, before it has returned the client.
    if (!self->m_client) self->m_client = client;
    switch (state) {
      case AVAHI_CLIENT_S_RUNNING:
        // Iterates over a copy, because a callback that adds or removes a user would change
        // m_users during the loop.
        for (ClientUser* user : std::vector<ClientUser*>(self->m_users.begin(), self->m_users.end())) {
          user->clientRunning(client);
        }
        break;
      case AVAHI_CLIENT_S_REGISTERING:
      // A host name collision is handled like a registration: records are withdrawn until the
      // client reports running again.
      case AVAHI_CLIENT_S_COLLISION:
        for (ClientUser* user : std::vector<ClientUser*>(self->m_users.begin(), self->m_users.end())) {
          user->clientRegistering();
        }
        break;
      case AVAHI_CLIENT_FAILURE:
        self->onFailure(avahi_client_errno(client));
        break;
      case AVAHI_CLIENT_CONNECTING:
        break;
    }
  }

  void onFailure(int error) {
    kMdnsLog.warning(u"Avahi client failed"_s, avahiError(error));
    // Users drop their pointers before the old client is freed below, since that also frees the
    // groups, browsers and resolvers they point to.
    for (ClientUser* user : std::vector<ClientUser*>(m_users.begin(), m_users.end())) user->clientLost();
    // The client cannot be freed from inside its own callback; a fresh one waits for the daemon.
    AvahiClient* old = std::exchange(m_client, nullptr);
    QTimer::singleShot(0, &m_context, [this, old] {
      avahi_client_free(old);
      if (!m_client) connect();
    });
  }

  AvahiQtPoll m_poll;
  AvahiClient* m_client = nullptr;
  std::list<ClientUser*> m_users;
  QObject m_context;
};

namespace {

// The caller owns the returned list and frees it with avahi_string_list_free. An empty txt gives
// null, which Avahi takes as an empty list. For a=1, b=2 the head of the list is b=2, followed by
// a=1.
AvahiStringList* toStringList(const QList<QPair<QString, QString>>& txt) {
  AvahiStringList* list = nullptr;
  for (const auto& [key, value] : txt) {
    list = avahi_string_list_add_pair(list, key.toUtf8().constData(), value.toUtf8().constData());
  }
  // Avahi prepends and writes a list from its end, so the record goes out in the order given.
  return list;
}

QMap<QString, QString> fromStringList(AvahiStringList* list) {
  QMap<QString, QString> txt;
  for (AvahiStringList* item = list; item; item = avahi_string_list_get_next(item)) {
    char* key = nullptr;
    char* value = nullptr;
    size_t size = 0;
    // An entry that cannot be split is skipped; in that case there is no key or value to free.
    if (avahi_string_list_get_pair(item, &key, &value, &size) != 0) continue;
    const QString name = QString::fromUtf8(key);
    // The first entry for a key wins. A key without "=" is stored with a null QString, while
    // "key=" gives an empty one, so the two can be told apart. The explicit size keeps zero bytes
    // inside a value.
    if (!txt.contains(name)) txt.insert(name, value ? QString::fromUtf8(value, qsizetype(size)) : QString());
    avahi_free(key);
    avahi_free(value);
  }
  return txt;
}

// One published service. m_info keeps what was asked for, while m_name is the name in use now and
// changes with each collision. The entry group is created by the first publish() and refilled
// after a reset.
class AvahiAdvertisement : public DnsSdAdvertisement, private ClientUser {
 public:
  AvahiAdvertisement(std::shared_ptr<AvahiSession> session, DnsSdServiceInfo info)
      : m_session(std::move(session)), m_info(std::move(info)), m_name(m_info.name) {
    m_session->addUser(this);
  }
  ~AvahiAdvertisement() override {
    m_session->removeUser(this);
    freeGroup();
  }

  void setListener(Listener listener) override { m_listener = std::move(listener); }

  QCoro::Task<> start() override {
    // Set before the client is asked for: creating it can call clientRunning() at once, which
    // publishes only when this flag is set.
    m_started = true;
    if (!m_session->client()) throw DnsSdError("The Avahi client could not be created");
    // Without a running daemon the service is published as soon as one runs.
    if (m_session->running()) publish(m_session->client());
    co_return;
  }

  QCoro::Task<> stop() override {
    m_started = false;
    // Freeing the group withdraws the records. m_name is kept, so a later start() continues with
    // the alternative name if there was a collision.
    freeGroup();
    co_return;
  }

 private:
  void clientRunning(AvahiClient* client) override {
    if (!m_started) return;
    try {
      publish(client);
    } catch (const std::exception& e) {
      kMdnsLog.warning(u"Failed to publish the mDNS service "_s + m_name, QString::fromUtf8(e.what()));
    }
  }
  void clientRegistering() override {
    // The group is emptied but kept, so publish() finds it empty and fills it again once the
    // client runs.
    if (m_group) avahi_entry_group_reset(m_group);
  }
  // Only the pointer is dropped; the group is freed together with the old client.
  void clientLost() override { m_group = nullptr; }

  void freeGroup() {
    if (m_group) avahi_entry_group_free(m_group);
    m_group = nullptr;
  }

  // Fills and commits the group, and throws DnsSdError when Avahi refuses. Success means only that
  // the request was accepted; the registered event follows when the group reports that it is
  // established.
  void publish(AvahiClient* client) {
    if (!m_group) {
      m_group = avahi_entry_group_new(client, &AvahiAdvertisement::onGroupState, this);
      if (!m_group) throw DnsSdError(avahiError(avahi_client_errno(client)).toStdString());
    }
    // A group that already has records is left alone. This makes the call in start() harmless when
    // clientRunning() has just published.
    if (!avahi_entry_group_is_empty(m_group)) return;
    AvahiStringList* txt = toStringList(m_info.txt);
    // Repeats until a name is free on this host: if "Desk" and "Desk #2" are taken, two rounds
    // rename and the third adds "Desk #3". The same txt list serves every round and is freed on
    // both ways out.
    for (;;) {
      const int result = avahi_entry_group_add_service_strlst(
          m_group, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, AvahiPublishFlags(0), m_name.toUtf8().constData(),
          m_info.type.toUtf8().constData(), nullptr, nullptr, uint16_t(m_info.port), txt);
      if (result == AVAHI_ERR_COLLISION) {
        // This host already publishes the name (another instance or service).
        notify(DnsSdAdvertiseEventKind::nameCollision, m_name);
        rename();
        continue;
      }
      if (result < 0) {
        avahi_string_list_free(txt);
        throw DnsSdError(avahiError(result).toStdString());
      }
      break;
    }
    avahi_string_list_free(txt);
    if (const int result = avahi_entry_group_commit(m_group); result < 0) {
      throw DnsSdError(avahiError(result).toStdString());
    }
  }

  // Moves m_name to Avahi's next alternative, "Desk" to "Desk #2" and that to "Desk #3". The
  // returned string belongs to Avahi's allocator, hence avahi_free.
  void rename() {
    char* next = avahi_alternative_service_name(m_name.toUtf8().constData());
    m_name = QString::fromUtf8(next);
    avahi_free(next);
  }

  static void onGroupState(AvahiEntryGroup* group, AvahiEntryGroupState state, void* userdata) {
    auto* self = static_cast<AvahiAdvertisement*>(userdata);
    // Avahi can report a state from inside avahi_entry_group_new, before publish() has stored the
    // group.
    if (!self->m_group) self->m_group = group;
    switch (state) {
      case AVAHI_ENTRY_GROUP_ESTABLISHED:
        self->notify(DnsSdAdvertiseEventKind::registered, self->m_name);
        break;
      case AVAHI_ENTRY_GROUP_COLLISION: {
        // Another host answers for the name: publish under the alternative one.
        self->notify(DnsSdAdvertiseEventKind::nameCollision, self->m_name);
        self->rename();
        // The reset has to come before publish(), which returns early for a group that still holds
        // records.
        avahi_entry_group_reset(group);
        try {
          self->publish(avahi_entry_group_get_client(group));
        } catch (const std::exception& e) {
          kMdnsLog.warning(u"Failed to publish the mDNS service "_s + self->m_name, QString::fromUtf8(e.what()));
        }
        break;
      }
      case AVAHI_ENTRY_GROUP_FAILURE:
        kMdnsLog.warning(u"mDNS service "_s + self->m_name + u" failed"_s,
                         avahiError(avahi_client_errno(avahi_entry_group_get_client(group))));
        break;
      case AVAHI_ENTRY_GROUP_UNCOMMITED:
      case AVAHI_ENTRY_GROUP_REGISTERING:
        break;
    }
  }

  // Listeners hear events on a later turn of the event loop, never from inside an Avahi callback.
  void notify(DnsSdAdvertiseEventKind kind, const QString& name) {
    // Bound to m_context, so events still waiting are dropped when this object is destroyed. The
    // listener is looked up on delivery, so one set after the event was queued still hears it.
    QTimer::singleShot(0, &m_context, [this, kind, name] {
      if (m_listener) m_listener(DnsSdAdvertiseEvent{kind, name});
    });
  }

  std::shared_ptr<AvahiSession> m_session;
  DnsSdServiceInfo m_info;
  QString m_name;
  AvahiEntryGroup* m_group = nullptr;
  bool m_started = false;
  Listener m_listener;
  QObject m_context;
};

// Browses one service type and resolves single services on request. The browser lives from start()
// or the next running daemon until stop() or the loss of the client; each resolve() adds a
// short-lived resolver of its own.
class AvahiBrowse : public DnsSdBrowse, private ClientUser {
 public:
  AvahiBrowse(std::shared_ptr<AvahiSession> session, QString type)
      : m_session(std::move(session)), m_type(std::move(type)) {
    m_session->addUser(this);
  }
  ~AvahiBrowse() override {
    m_session->removeUser(this);
    release(true);
  }

  void setListener(Listener listener) override { m_listener = std::move(listener); }

  QCoro::Task<> start() override {
    // Must precede client(), which may call clientRunning() before it returns.
    m_started = true;
    if (!m_session->client()) throw DnsSdError("The Avahi client could not be created");
    // Asking for the client may already have created the browser (a daemon that runs reports so at once).
    if (m_session->running() && !m_browser) createBrowser(m_session->client());
    co_return;
  }

  QCoro::Task<> stop() override {
    m_started = false;
    release(true);
    // Forgotten without lost events, unlike in clientLost(): the caller asked for the end.
    m_instances.clear();
    co_return;
  }

  // Ends when an answer or a failure has arrived, or when release() cuts the wait short, so
  // completion alone does not mean success; the outcome comes as a resolved or resolveFailed
  // event. The service is taken by value because the coroutine can outlive the caller's argument.
  QCoro::Task<> resolve(DnsSdService service) override {
    const QFuture<void> done = startResolve(service);
    co_await done;
  }

 private:
  // One sighting of a service: the same name may be seen on several interfaces and over both IPv4
  // and IPv6.
  struct Instance {
    AvahiIfIndex interface;
    AvahiProtocol protocol;
    QString domain;
    bool operator==(const Instance&) const = default;
  };
  // State of one running resolution. It is held by unique_ptr because Avahi keeps its address as
  // userdata, which must not move when m_resolvers grows.
  struct Resolver {
    AvahiBrowse* owner = nullptr;
    AvahiServiceResolver* resolver = nullptr;
    QPromise<void> done;
  };

  void clientRunning(AvahiClient* client) override {
    if (!m_started || m_browser) return;
    try {
      createBrowser(client);
    } catch (const std::exception& e) {
      kMdnsLog.warning(u"Failed to browse "_s + m_type, QString::fromUtf8(e.what()));
    }
  }
  void clientLost() override {
    // False, because the failed client frees the browser and the resolvers itself; freeing them
    // here as well would release them twice.
    release(false);
    // The daemon forgot everything; the services come back as found once it runs again.
    for (auto it = m_instances.cbegin(); it != m_instances.cend(); ++it) notify(DnsSdBrowseEventKind::lost, it.key());
    m_instances.clear();
  }

  // Frees the browser and the resolvers (only while their client still exists) and ends every
  // resolution that is still waiting.
  void release(bool freeObjects) {
    if (m_browser && freeObjects) avahi_service_browser_free(m_browser);
    m_browser = nullptr;
    for (auto& resolver : m_resolvers) {
      if (resolver->resolver && freeObjects) avahi_service_resolver_free(resolver->resolver);
      resolver->resolver = nullptr;
      // Finished even without an answer; otherwise a coroutine waiting in resolve() would never
      // resume.
      resolver->done.finish();
    }
    m_resolvers.clear();
  }

  void createBrowser(AvahiClient* client) {
    m_browser = avahi_service_browser_new(client, AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, m_type.toUtf8().constData(),
                                          nullptr, AvahiLookupFlags(0), &AvahiBrowse::onBrowse, this);
    if (!m_browser) throw DnsSdError(avahiError(avahi_client_errno(client)).toStdString());
  }

  static void onBrowse(AvahiServiceBrowser*, AvahiIfIndex interface, AvahiProtocol protocol, AvahiBrowserEvent event,
                       const char* name, const char*, const char* domain, AvahiLookupResultFlags, void* userdata) {
    auto* self = static_cast<AvahiBrowse*>(userdata);
    switch (event) {
      case AVAHI_BROWSER_NEW: {
        // One service is reported once per interface and protocol; the program sees it once.
        const QString service = QString::fromUtf8(name);
        // For "Desk" seen over IPv4 and IPv6 on one interface, the first event makes the list one
        // long and reports found, and the second makes it two without a report. The removals bring
        // it to one, then to zero, and only the last reports lost.
        auto& instances = self->m_instances[service];
        const Instance instance{interface, protocol, QString::fromUtf8(domain)};
        const bool first = instances.isEmpty();
        if (!instances.contains(instance)) instances.append(instance);
        if (first) self->notify(DnsSdBrowseEventKind::found, service);
        break;
      }
      case AVAHI_BROWSER_REMOVE: {
        const QString service = QString::fromUtf8(name);
        const auto it = self->m_instances.find(service);
        // A removal for a name that is not known is ignored, so no lost event comes without an
        // earlier found.
        if (it == self->m_instances.end()) break;
        it->removeIf([&](const Instance& i) { return i.interface == interface && i.protocol == protocol; });
        if (it->isEmpty()) {
          self->m_instances.erase(it);
          self->notify(DnsSdBrowseEventKind::lost, service);
        }
        break;
      }
      case AVAHI_BROWSER_FAILURE:
        kMdnsLog.warning(u"Browsing "_s + self->m_type + u" failed"_s,
                         avahiError(avahi_client_errno(self->m_session->client())));
        break;
      case AVAHI_BROWSER_ALL_FOR_NOW:
      case AVAHI_BROWSER_CACHE_EXHAUSTED:
        break;
    }
  }

  QFuture<void> startResolve(const DnsSdService& service) {
    if (!m_session->running()) throw DnsSdError("The Avahi daemon is not running");
    // A service that browsing has not seen is looked up on any interface and protocol; a known one
    // is asked for where it was first seen among its remaining instances.
    Instance instance{AVAHI_IF_UNSPEC, AVAHI_PROTO_UNSPEC, {}};
    if (const auto it = m_instances.constFind(service.name); it != m_instances.cend() && !it->isEmpty()) {
      instance = it->first();
    }
    auto resolver = std::make_unique<Resolver>();
    resolver->owner = this;
    resolver->done.start();
    const QByteArray domain = instance.domain.toUtf8();
    // AVAHI_PROTO_INET requests an IPv4 address even when the service was seen over IPv6. An empty
    // domain is passed as null, which selects Avahi's default domain.
    resolver->resolver = avahi_service_resolver_new(
        m_session->client(), instance.interface, instance.protocol, service.name.toUtf8().constData(),
        m_type.toUtf8().constData(), domain.isEmpty() ? nullptr : domain.constData(), AVAHI_PROTO_INET,
        AvahiLookupFlags(0), &AvahiBrowse::onResolve, resolver.get());
    // Throwing here also discards the Resolver, which has not been stored yet.
    if (!resolver->resolver) throw DnsSdError(avahiError(avahi_client_errno(m_session->client())).toStdString());
    // Taken before the move below, after which the local pointer is empty.
    QFuture<void> done = resolver->done.future();
    m_resolvers.push_back(std::move(resolver));
    return done;
  }

  // Handles the single answer of a resolver: builds the event, then frees the resolver, so later
  // changes to the service are not followed.
  static void onResolve(AvahiServiceResolver* avahiResolver, AvahiIfIndex, AvahiProtocol, AvahiResolverEvent event,
                        const char* name, const char* type, const char*, const char*, const AvahiAddress* address,
                        uint16_t port, AvahiStringList* txt, AvahiLookupResultFlags, void* userdata) {
    auto* resolver = static_cast<Resolver*>(userdata);
    AvahiBrowse* self = resolver->owner;
    DnsSdBrowseEvent result;
    result.service.name = QString::fromUtf8(name);
    result.service.type = QString::fromUtf8(type);
    if (event == AVAHI_RESOLVER_FOUND) {
      result.kind = DnsSdBrowseEventKind::resolved;
      result.service.port = port;
      result.service.txt = fromStringList(txt);
      // A service found without an IPv4 address is still reported as resolved, with hostAddresses
      // empty.
      if (address && address->proto == AVAHI_PROTO_INET) {
        char text[AVAHI_ADDRESS_STR_MAX];
        avahi_address_snprint(text, sizeof text, address);
        result.service.hostAddresses.append(QString::fromUtf8(text));
      }
    } else {
      result.kind = DnsSdBrowseEventKind::resolveFailed;
      // Read while the resolver still exists, since its client holds the error code.
      result.error = avahiError(avahi_client_errno(avahi_service_resolver_get_client(avahiResolver)));
    }
    self->notify(std::move(result));
    avahi_service_resolver_free(avahiResolver);
    resolver->resolver = nullptr;
    resolver->done.finish();
    // Comes last because it destroys the object that resolver points to; nothing may use it
    // afterwards.
    std::erase_if(self->m_resolvers, [resolver](const auto& r) { return r.get() == resolver; });
  }

  void notify(DnsSdBrowseEventKind kind, const QString& name) {
    DnsSdBrowseEvent event;
    event.kind = kind;
    event.service.name = name;
    event.service.type = m_type;
    notify(std::move(event));
  }
  void notify(DnsSdBrowseEvent event) {
    QTimer::singleShot(0, &m_context, [this, event = std::move(event)] {
      if (m_listener) m_listener(event);
    });
  }

  std::shared_ptr<AvahiSession> m_session;
  QString m_type;
  AvahiServiceBrowser* m_browser = nullptr;
  bool m_started = false;
  // Sightings by service name. A name whose last sighting goes is erased, so a key present here
  // means the service has been reported found and not yet lost.
  QHash<QString, QList<Instance>> m_instances;
  std::vector<std::unique_ptr<Resolver>> m_resolvers;
  Listener m_listener;
  QObject m_context;
};

}  // namespace

// No connection is made yet; the client is created by the first start(). Advertisements and
// browses share ownership of the session, so they may outlive the backend.
AvahiDnsSdBackend::AvahiDnsSdBackend() : m_session(std::make_shared<AvahiSession>()) {}
AvahiDnsSdBackend::~AvahiDnsSdBackend() = default;

std::unique_ptr<DnsSdAdvertisement> AvahiDnsSdBackend::prepareAdvertisement(DnsSdServiceInfo info) {
  return std::make_unique<AvahiAdvertisement>(m_session, std::move(info));
}

std::unique_ptr<DnsSdBrowse> AvahiDnsSdBackend::prepareBrowse(QString type) {
  return std::make_unique<AvahiBrowse>(m_session, std::move(type));
}

}  // namespace calvane
