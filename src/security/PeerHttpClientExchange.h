#pragma once

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <optional>

#include "security/PeerHttpClient.h"
#include "security/PeerHttpClientResponseParser.h"

namespace calvane {

class PeerHttpClientConnection;

// One request of the peer client from start to answer: waits for a connection, checks the peer's
// fingerprint against the cache right before its first byte goes out, writes the head, streams the body
// paced on what the socket still holds, and reads the answer. Ends exactly once with finished().
class PeerHttpClientExchange : public QObject {
  Q_OBJECT
 public:
  // Unsent bytes (plain and encrypted) the socket may hold before the body waits.
  static constexpr qint64 kHighWaterBytes = 1024 * 1024;

  PeerHttpClientExchange(PeerHttpClient* client, PeerRequest request);
  ~PeerHttpClientExchange() override;

  // May end the exchange at once (a bad request, a cancelled token).
  void start();
  bool isDone() const { return m_done; }
  const QString& host() const { return m_host; }
  int port() const { return m_port; }
  const QString& key() const { return m_key; }

  // The outcome once done: an answer of 200..299, or the error.
  std::optional<PeerResponse>& response() { return m_response; }
  std::optional<PeerHttpError>& error() { return m_error; }

  // From the client: the connection this request runs on (fresh ones may still be connecting).
  void attach(PeerHttpClientConnection* connection);
  void fail(PeerHttpError::Kind kind, const QString& message);

 Q_SIGNALS:
  void finished();

 private:
  void begin();
  void pump();
  qint64 unsentSocketBytes() const;
  void checkAllSent();
  void onBytesLeft();
  void onReadyRead();
  void onConnectionClosed();
  void complete();
  void end(bool reusable);

  QPointer<PeerHttpClient> m_client;
  PeerRequest m_request;
  QString m_host;
  int m_port = 0;
  QString m_key;
  QByteArray m_head;
  QPointer<PeerHttpClientConnection> m_connection;
  PeerHttpClientResponseParser m_parser;
  QTimer m_sendTimer;
  QTimer m_receiveTimer;
  qint64 m_bodySize = 0;
  qint64 m_bodyHandedOver = 0;  // body bytes written to the socket
  qint64 m_totalHandedOver = 0;  // head and body bytes written to the socket
  qint64 m_plainWritten = 0;  // head and body bytes the socket reported written
  qint64 m_lastProgress = -1;
  bool m_writing = false;
  bool m_allSent = false;
  bool m_done = false;
  std::optional<PeerResponse> m_response;
  std::optional<PeerHttpError> m_error;
};

}  // namespace calvane
