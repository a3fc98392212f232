/*
 * Sends and receives the UDP multicast announcements by which devices find each other. announce()
 * builds a three-field text and sends it through a short-lived socket on each usable interface;
 * the listener holds a separate bound socket whose datagrams are parsed, filtered and passed to
 * the nearby-devices registry for probing. Listener starts and stops both go through m_exclusive,
 * and a start first takes down the old socket. Outside exit announcements, sending needs a running
 * server and a discoverable device, and so does handling what arrives. Coroutines check a QPointer
 * before they use the service after a wait.
 */
#include "discovery/MulticastService.h"

#include <QNetworkDatagram>
#include <QNetworkProxy>
#include <QStringDecoder>

#include <exception>
#include <stdexcept>

#include "common/Log.h"
#include "common/DiscoveryLogNotifier.h"
#include "discovery/NearbyDevicesService.h"
#include "protocol/ServerNotifier.h"
#include "model/WireRecords.h"
#include "security/SecurityContextNotifier.h"
#include "settings/SettingsNotifier.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

namespace {
const Logger kMulticastLog(u"Multicast"_s);

// The real sending socket. Its options are set after bind() because Qt applies multicast settings
// to a bound socket.
class UdpAnnounceSocket : public AnnounceSocket {
 public:
  void open() override {
    m_socket.setProxy(QNetworkProxy::NoProxy);
    // Port 0 lets the system choose the source port, so sending does not compete with the listener
    // for its port.
    if (!m_socket.bind(QHostAddress::AnyIPv4, 0)) throw std::runtime_error(m_socket.errorString().toStdString());
    m_socket.setSocketOption(QAbstractSocket::MulticastLoopbackOption, 0);
    // A TTL of 1 keeps the datagrams on the local network; routers do not forward them.
    m_socket.setSocketOption(QAbstractSocket::MulticastTtlOption, 1);
  }
  void setOutgoingInterface(const MulticastInterface& iface) override {
    // Thrown rather than ignored, so that announce() logs this interface and goes on with the next
    // instead of sending through the one chosen before.
    if (!iface.handle.isValid()) throw std::runtime_error("no such interface");
    m_socket.setMulticastInterface(iface.handle);
  }
  qint64 send(const QByteArray& payload, const QHostAddress& group, quint16 port) override {
    return m_socket.writeDatagram(payload, group, port);
  }
  void close() override { m_socket.close(); }

 private:
  QUdpSocket m_socket;
};
}  // namespace

QHostAddress MulticastInterface::firstNonLoopback() const {
  for (const QHostAddress& a : ipv4)
    if (!a.isLoopback()) return a;
  // The null address means "none"; isUsableInterface relies on it.
  return {};
}

MulticastSeams systemMulticastSeams() {
  MulticastSeams seams;
  seams.listInterfaces = [] {
    QList<MulticastInterface> result;
    for (const QNetworkInterface& iface : QNetworkInterface::allInterfaces()) {
      MulticastInterface entry{iface.name(), {}, iface};
      for (const QNetworkAddressEntry& address : iface.addressEntries()) {
        if (address.ip().protocol() == QAbstractSocket::IPv4Protocol) entry.ipv4 << address.ip();
      }
      // Interfaces without IPv4 are listed too, with an empty address list; isUsableInterface
      // sorts them out later.
      result << entry;
    }
    return result;
  };
  seams.createAnnounceSocket = [] { return std::make_unique<UdpAnnounceSocket>(); };
  return seams;
}

MulticastService::MulticastService(state::Container& container, MulticastSeams seams)
    : m_container(container), m_seams(std::move(seams)), m_clock(container.read(discoveryClockProvider)) {
  const MulticastSeams system = systemMulticastSeams();
  // Filled in one by one, so a caller may replace just one seam and keep the system's version of
  // the other.
  if (!m_seams.listInterfaces) m_seams.listInterfaces = system.listInterfaces;
  if (!m_seams.createAnnounceSocket) m_seams.createAnnounceSocket = system.createAnnounceSocket;
}

MulticastService::~MulticastService() = default;

void MulticastService::log(const QString& line) const { m_container.read(discoveryLogProvider).addLog(line); }

bool MulticastService::serverRuns() const { return m_container.read(serverProvider).state().has_value(); }

int MulticastService::tcpPort() const {
  const auto& server = m_container.read(serverProvider).state();
  // A running server's actual port wins over the configured one, so peers are told where they can
  // really connect.
  return server ? server->port : m_container.read(settingsProvider).state().port;
}

int MulticastService::multicastPort() const {
  const auto& settings = m_container.read(settingsProvider).state();
  // The fallback is the configured port, not the running server's.
  return settings.multicastPort.value_or(settings.port);
}

quint16 MulticastService::listenerPort() const { return m_socket ? m_socket->localPort() : 0; }

QByteArray MulticastService::buildAnnouncement(bool exit) const {
  const QString fingerprint = m_container.read(securityContextProvider).state().certificateHash;
  // The last field is either the TCP port or the word "exit". handleDatagram splits at "|" and
  // expects this same order, so the two have to change together.
  const QString last = exit ? u"exit"_s : QString::number(tcpPort());
  return (QString::fromLatin1(kProtocolVersion) + u"|"_s + fingerprint + u"|"_s + last).toUtf8();
}

bool MulticastService::isUsableInterface(const MulticastInterface& iface) {
  const QString name = iface.name.toLower();
  // Interfaces with these name prefixes are left out even when they have a usable address. The
  // name was lowered first, so case does not matter.
  if (name.startsWith(u"awdl"_s) || name.startsWith(u"llw"_s)) return false;
  return !iface.firstNonLoopback().isNull();
}

QList<MulticastInterface> MulticastService::usableInterfaces() {
  const auto now = m_clock.now();
  // An interface that comes up is noticed only when the cache has expired or
  // invalidateInterfaceCache() was called. An empty result is cached just the same.
  if (m_interfaceCache && m_interfaceCacheAt &&
      microsBetween(*m_interfaceCacheAt, now) < secondsInMicros(kInterfaceCacheSeconds)) {
    return *m_interfaceCache;
  }
  QList<MulticastInterface> usable;
  for (const MulticastInterface& iface : m_seams.listInterfaces())
    if (isUsableInterface(iface)) usable << iface;
  m_interfaceCache = usable;
  m_interfaceCacheAt = now;
  return usable;
}

void MulticastService::invalidateInterfaceCache() {
  m_interfaceCache.reset();
  m_interfaceCacheAt.reset();
}

// An exit announcement skips both the discoverable and server checks and the spacing; force skips
// the spacing only. A burst repeats the datagram with pauses in between.
QCoro::Task<> MulticastService::announce(bool burst, bool exit, bool force) {
  QPointer self(this);
  if (!exit) {
    const bool discoverable =
        !m_container.exists(nearbyDevicesProvider) || m_container.read(nearbyDevicesProvider).discoverable();
    if (!discoverable || !serverRuns()) co_return;
  }
  if (!exit && !force && m_lastAnnounce &&
      microsBetween(*m_lastAnnounce, m_clock.now()) < secondsInMicros(kAnnounceSpacingSeconds)) {
    co_return;
  }
  std::unique_ptr<AnnounceSocket> socket;
  try {
    const auto& settings = m_container.read(settingsProvider).state();
    const QString groupText = settings.multicastGroup;
    const int port = multicastPort();
    const int tcp = tcpPort();
    socket = m_seams.createAnnounceSocket();
    socket->open();
    const QByteArray payload = buildAnnouncement(exit);
    const QHostAddress group(groupText);
    if (group.isNull()) throw std::runtime_error("Invalid multicast group: " + groupText.toStdString());
    // An exit is sent once, even when a burst was asked for.
    const int cycles = exit || !burst ? 1 : kBurstCycles;
    const QList<MulticastInterface> interfaces = usableInterfaces();
    QStringList via;
    // Noted before the first datagram, so that an unforced call during a burst's pauses is held
    // back by the spacing. It counts even if the sends fail, while an exit leaves the time alone.
    if (!exit) m_lastAnnounce = m_clock.now();
    for (int cycle = 0; cycle < cycles; ++cycle) {
      bool sent = false;
      for (const MulticastInterface& iface : interfaces) {
        // Caught per interface, so one that fails does not keep the others from being served.
        try {
          socket->setOutgoingInterface(iface);
          // Only a fully accepted datagram counts; -1 or a short count leaves sent as it was.
          if (socket->send(payload, group, static_cast<quint16>(port)) == payload.size()) {
            if (!via.contains(iface.name)) via << iface.name;
            sent = true;
          }
        } catch (...) {
          kMulticastLog.warning(u"Failed to send multicast on "_s + iface.name, exceptionText(std::current_exception()));
        }
      }
      // When no interface worked in this cycle, one send is tried without choosing an interface
      // first. With an empty interface list this is the only send.
      if (!sent && socket->send(payload, group, static_cast<quint16>(port)) == payload.size()) {
        if (!via.contains(u"default route"_s)) via << u"default route"_s;
      }
      if (cycle + 1 < cycles) {
        // The callable is copied into the frame because m_clock may be destroyed with the service
        // during the pause. No pause follows the last cycle.
        auto sleep = m_clock.sleep;
        co_await sleep(kBurstPauseMs);
        if (!self) {
          // The socket belongs to this frame and can still be closed; the discovery log is reached
          // through the service and cannot be used any more.
          socket->close();
          co_return;
        }
      }
    }
    const QString viaText = via.isEmpty() ? u"no interface"_s : via.join(u", "_s);
    const QString destination = groupText + u":"_s + QString::number(port);
    if (exit) {
      log(u"[UDP] Exit announcement to "_s + destination + u" via "_s + viaText);
    } else {
      log(u"[UDP] Announcement to "_s + destination + u"; TCP endpoint "_s + QString::number(tcp) + u" via "_s +
          viaText);
    }
  } catch (...) {
    const QString error = exceptionText(std::current_exception());
    kMulticastLog.warning(u"Failed to send multicast announcement"_s, error);
    if (self) log(u"[UDP] Announcement failed: "_s + error);
  }
  // Null when creating the socket was what failed.
  if (socket) socket->close();
}

QCoro::Task<> MulticastService::startListener() {
  co_await m_exclusive.run([this]() -> QCoro::Task<> { return doStartListener(); });
}

QCoro::Task<bool> MulticastService::stopListener() {
  co_return co_await m_exclusive.run([this] { return doStopListener(); });
}

QCoro::Task<> MulticastService::waitForListenerOperations() {
  co_await m_exclusive.run([] {});
}

QCoro::Task<> MulticastService::doStartListener() {
  if (m_container.exists(nearbyDevicesProvider) && !m_container.read(nearbyDevicesProvider).discoverable()) co_return;
  // Called directly instead of through stopListener(), since this already runs inside m_exclusive.
  // The old socket goes before the new bind, so after a failed bind nothing is listening.
  const bool wasRunning = doStopListener();
  const QString group = m_container.read(settingsProvider).state().multicastGroup;
  const int port = multicastPort();
  auto bound = bindAndJoin(group, static_cast<quint16>(port));
  // bindAndJoin has already logged the reason.
  if (!bound) co_return;
  try {
    m_socket = std::move(bound->socket);
    QObject::connect(m_socket.get(), &QUdpSocket::readyRead, this, &MulticastService::onReadyRead);
    QObject::connect(m_socket.get(), &QAbstractSocket::errorOccurred, this, &MulticastService::onListenerError);
    m_listening = true;
    log(u"[UDP] "_s + (wasRunning ? u"Restarting"_s : u"Starting"_s) + u" multicast listener on "_s +
        QString::number(port) + u" via "_s + (bound->joined.isEmpty() ? u"no interface"_s : bound->joined.join(u", "_s)));
  } catch (...) {
    const QString error = exceptionText(std::current_exception());
    m_socket.reset();
    m_listening = false;
    kMulticastLog.warning(u"Failed to start multicast listener"_s, error);
    log(u"[UDP] Listener startup failed: "_s + error);
  }
  co_return;
}

std::optional<MulticastService::Bound> MulticastService::bindAndJoin(const QString& groupText, quint16 port) {
  Bound bound;
  bound.socket = std::make_unique<QUdpSocket>();
  bound.socket->setProxy(QNetworkProxy::NoProxy);
  QList<MulticastInterface> interfaces;
  try {
    // Sharing lets other sockets on this machine bind the same port.
    if (!bound.socket->bind(QHostAddress::AnyIPv4, port,
                            QAbstractSocket::ShareAddress | QAbstractSocket::ReuseAddressHint)) {
      throw std::runtime_error(bound.socket->errorString().toStdString());
    }
    interfaces = usableInterfaces();
  } catch (...) {
    bound.socket->close();
    kMulticastLog.warning(u"Failed to bind socket"_s, exceptionText(std::current_exception()));
    return std::nullopt;
  }
  const QHostAddress group(groupText);
  for (const MulticastInterface& iface : interfaces) {
    // A failed join is only logged. With an invalid group text every join fails, yet the bound
    // socket is still returned and the start is logged with "no interface".
    const bool joined = !group.isNull() && iface.handle.isValid() && bound.socket->joinMulticastGroup(group, iface.handle);
    if (joined) {
      bound.joined << iface.name;
    } else {
      kMulticastLog.warning(u"Failed to join multicast on "_s + iface.name,
                            group.isNull() ? u"Invalid multicast group: "_s + groupText : bound.socket->errorString());
    }
  }
  if (bound.joined.isEmpty()) kMulticastLog.warning(u"No network interfaces joined multicast group "_s + groupText);
  // Set on the receiving socket as well, because platforms differ in which side decides about
  // loopback. Own datagrams that still arrive are dropped by fingerprint in handleDatagram.
  bound.socket->setSocketOption(QAbstractSocket::MulticastLoopbackOption, 0);
  bound.socket->setSocketOption(QAbstractSocket::MulticastTtlOption, 1);
  return bound;
}

bool MulticastService::doStopListener() {
  const bool wasRunning = m_listening || m_socket;
  m_listening = false;
  if (m_socket) {
    // Disconnected before close(), so that closing cannot call back into onReadyRead or
    // onListenerError.
    QObject::disconnect(m_socket.get(), nullptr, this, nullptr);
    m_socket->close();
    // Deleted from the event loop: this may run inside one of the socket's own signals.
    m_socket.release()->deleteLater();
  }
  return wasRunning;
}

void MulticastService::onReadyRead() {
  QUdpSocket* socket = m_socket.get();
  if (!socket) return;
  // handleDatagram runs at once up to its first wait and may lead to the listener being stopped or
  // replaced. The comparison ends the loop then; the old object is still valid because its
  // deletion waits for the event loop.
  while (socket == m_socket.get() && socket->hasPendingDatagrams()) {
    const QNetworkDatagram datagram = socket->receiveDatagram();
    if (!datagram.isValid()) {
      if (socket == m_socket.get()) {
        kMulticastLog.warning(u"Failed to read multicast datagram"_s, socket->errorString());
      }
      break;
    }
    QHostAddress sender = datagram.senderAddress();
    bool isV4 = false;
    const quint32 v4 = sender.toIPv4Address(&isV4);
    const QString senderIp = isV4 ? QHostAddress(v4).toString() : sender.toString();
    handleDatagram(datagram.data(), senderIp);
  }
}

void MulticastService::onListenerError() {
  // The error is only reported; the socket stays open and in place.
  if (!m_socket) return;
  const QString error = m_socket->errorString();
  kMulticastLog.warning(u"Multicast listener failed"_s, error);
  log(u"[UDP] Listener failed: "_s + error);
}

// Takes its arguments by value because the caller does not wait for it. Failures end in the log
// here, since nobody awaits the task.
QCoro::Task<> MulticastService::handleDatagram(QByteArray datagram, QString ip) {
  QPointer self(this);
  try {
    // Stateless makes a sequence cut off at the end of the datagram count as an error instead of
    // being held for more input.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(datagram);
    if (decoder.hasError()) throw std::runtime_error("Malformed UTF-8 in multicast datagram");
    const QStringList fields = text.split(QLatin1Char('|'));
    // Further fields are ignored, so "S10|abc|5000|x" is read like "S10|abc|5000".
    if (fields.size() < 3) co_return;
    if (!fields[0].startsWith(QLatin1Char('S'))) co_return;
    const QString fingerprint = fields[1];
    if (fingerprint == m_container.read(securityContextProvider).state().certificateHash) co_return;
    auto& nearby = m_container.read(nearbyDevicesProvider);
    if (!nearby.discoverable() || !serverRuns()) co_return;
    // Tested before the number is parsed, as "exit" would otherwise be reported as an invalid
    // port. The line is logged only when removeDevice reports a removal.
    if (fields[2] == u"exit"_s) {
      if (nearby.removeDevice(ip, fingerprint)) log(u"[UDP] Exit announcement from "_s + ip);
      co_return;
    }
    bool ok = false;
    const int port = fields[2].toInt(&ok);
    // toInt ignores outer whitespace, so " 5000" would pass as 5000; the comparison with the
    // trimmed text refuses it.
    if (!ok || port < 1 || port > 65535 || fields[2].trimmed() != fields[2]) {
      log(u"[UDP] Announcement from "_s + ip + u" with invalid TCP port "_s + fields[2]);
      co_return;
    }
    log(u"[UDP] Announcement from "_s + ip + u"; TCP endpoint "_s + ip + u":"_s + QString::number(port));
    // Marked before the probe, so the announcement counts as a UDP sighting whether or not the
    // endpoint answers.
    nearby.markUdpPresence(fingerprint);
    QPointer<NearbyDevicesService> registry(&nearby);
    co_await registry->probeEndpoint(ip, port, fingerprint);
  } catch (...) {
    // The service may have been destroyed during the probe, in which case the error is dropped.
    if (self) log(u"[UDP] "_s + exceptionText(std::current_exception()));
  }
}

}  // namespace calvane
