#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QHostAddress>
#include <QList>
#include <QNetworkInterface>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUdpSocket>

#include <functional>
#include <memory>
#include <optional>

#include "discovery/DiscoveryClock.h"
#include "common/SerialQueue.h"
#include "state/Container.h"

namespace calvane {

// One network interface as multicast sees it.
struct MulticastInterface {
  QString name;
  QList<QHostAddress> ipv4;  // its IPv4 addresses
  QNetworkInterface handle;  // the system's own (invalid in tests)

  // The first IPv4 address that is not loopback; null when none.
  QHostAddress firstNonLoopback() const;
};

// The socket of one announcement (a seam: tests record what would go out).
class AnnounceSocket {
 public:
  virtual ~AnnounceSocket() = default;
  // Binds any IPv4 address on a free port, multicast loopback off, TTL 1. Throws on failure.
  virtual void open() = 0;
  // The outgoing interface for the next sends (IP_MULTICAST_IF). Throws when refused.
  virtual void setOutgoingInterface(const MulticastInterface& iface) = 0;
  // Bytes the socket accepted, or -1.
  virtual qint64 send(const QByteArray& payload, const QHostAddress& group, quint16 port) = 0;
  virtual void close() = 0;
};

struct MulticastSeams {
  // This computer's interfaces with their IPv4 addresses, in the system's order.
  std::function<QList<MulticastInterface>()> listInterfaces;
  std::function<std::unique_ptr<AnnounceSocket>()> createAnnounceSocket;
};

// UDP announcements to the multicast group ("S10|<fingerprint>|<port>" and the "exit" form) and the
// listener that hears those of other installations. Nothing heard is trusted: a sighting only records
// presence and starts an HTTPS probe of the sender.
class MulticastService : public QObject {
  Q_OBJECT
 public:
  static constexpr int kAnnounceSpacingSeconds = 10;
  static constexpr int kBurstCycles = 3;
  static constexpr int kBurstPauseMs = 120;
  static constexpr int kInterfaceCacheSeconds = 5;

  explicit MulticastService(state::Container& container, MulticastSeams seams = {});
  ~MulticastService() override;

  // Never fails; an exit announcement skips the discoverable, server and spacing checks.
  QCoro::Task<> announce(bool burst = false, bool exit = false, bool force = false);
  QByteArray buildAnnouncement(bool exit) const;
  QList<MulticastInterface> usableInterfaces();
  void invalidateInterfaceCache();
  static bool isUsableInterface(const MulticastInterface& iface);

  // Serialised one after another: a start always removes a running listener first.
  QCoro::Task<> startListener();
  QCoro::Task<bool> stopListener();
  // Completes when every listener operation queued before it has finished.
  QCoro::Task<> waitForListenerOperations();

  bool isListening() const { return m_listening; }
  // The port the listener is bound to, 0 when none.
  quint16 listenerPort() const;
  // One received datagram; the sender's address as text.
  QCoro::Task<> handleDatagram(QByteArray datagram, QString senderIp);

 private:
  struct Bound {
    QStringList joined;
    std::unique_ptr<QUdpSocket> socket;
  };
  QCoro::Task<> doStartListener();
  bool doStopListener();
  std::optional<Bound> bindAndJoin(const QString& group, quint16 port);
  void onReadyRead();
  void onListenerError();
  // The multicast port: "multicast_port", else "port".
  int multicastPort() const;
  int tcpPort() const;
  bool serverRuns() const;
  void log(const QString& line) const;

  state::Container& m_container;
  MulticastSeams m_seams;
  DiscoveryClock m_clock;
  bool m_listening = false;
  std::unique_ptr<QUdpSocket> m_socket;
  std::optional<QList<MulticastInterface>> m_interfaceCache;
  std::optional<DiscoveryClock::TimePoint> m_interfaceCacheAt;
  std::optional<DiscoveryClock::TimePoint> m_lastAnnounce;
  SerialQueue m_exclusive;
};

// QNetworkInterface's list and a QUdpSocket per announcement.
MulticastSeams systemMulticastSeams();

inline const state::Provider<MulticastService> multicastProvider{
    "multicastProvider", [](state::Container& c) { return std::make_shared<MulticastService>(c); }};

}  // namespace calvane
