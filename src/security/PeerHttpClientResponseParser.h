#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <memory>
#include <optional>

#include "security/PeerHttpClient.h"

namespace calvane {

// Reads one HTTP/1.x answer from the bytes of a connection, without any socket. Interim answers (1xx)
// are skipped; the parser stops at the end of the final answer, so bytes after it are left unread. The
// header block and the body are bounded: a peer cannot make the client hold more than it allows.
class PeerHttpClientResponseParser {
 public:
  static constexpr qsizetype kMaxHeaderBytes = 16 * 1024;

  enum class Result { needMore, complete, error };

  explicit PeerHttpClientResponseParser(qint64 maxBodyBytes, qsizetype maxHeaderBytes = kMaxHeaderBytes);
  ~PeerHttpClientResponseParser();
  PeerHttpClientResponseParser(const PeerHttpClientResponseParser&) = delete;
  PeerHttpClientResponseParser& operator=(const PeerHttpClientResponseParser&) = delete;

  // Parses what belongs to the answer; `consumed` tells how many bytes of `data` it took.
  Result feed(QByteArrayView data, qsizetype* consumed = nullptr);
  // The connection ended: completes an answer whose body runs to the end of the connection.
  Result finishAtEof();

  Result result() const { return m_result; }
  // Some byte of an answer has arrived.
  bool started() const { return m_started; }
  // The connection may carry another request after this answer.
  bool keepAlive() const { return m_keepAlive; }
  const QString& errorText() const { return m_errorText; }
  // The final answer, once complete.
  PeerResponse takeResponse() { return std::move(m_response); }

 private:
  struct Callbacks;
  friend struct Callbacks;
  Result fail(const QString& text);

  struct State;
  std::unique_ptr<State> m_state;
  qint64 m_maxBodyBytes;
  qsizetype m_maxHeaderBytes;
  qsizetype m_headerBytes = 0;
  bool m_headersDone = false;
  bool m_started = false;
  bool m_keepAlive = false;
  Result m_result = Result::needMore;
  QString m_errorText;
  PeerResponse m_response;
  QByteArray m_field;
  QByteArray m_value;
  bool m_inValue = false;
};

// The gzip body inflated, or nullopt when it is no gzip stream or inflates to more than maxBytes.
std::optional<QByteArray> gunzipBody(const QByteArray& body, qint64 maxBytes);

}  // namespace calvane
