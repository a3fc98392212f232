#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QUrlQuery>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

namespace calvane {

enum class HttpMethod { Get, Head, Post, Put, Delete, Options, Patch, Other };

// "GET", "POST", ...; "OTHER" for methods the server has no use for.
QByteArray httpMethodName(HttpMethod method);

// Everything of a request up to its body: what a handler decides on before it reads any byte of it.
struct HttpRequestHead {
  HttpMethod method = HttpMethod::Other;
  QByteArray methodName;  // as sent, e.g. "PROPFIND" for HttpMethod::Other
  QByteArray target;      // the request target as sent, e.g. "/a/b?x=1"
  QString path;           // the target's path, percent-decoded
  QUrlQuery query;
  QList<std::pair<QByteArray, QByteArray>> headers;  // names in lower case, values as sent
  int versionMajor = 1;
  int versionMinor = 1;
  std::optional<quint64> contentLength;  // the declared length; absent for chunked or bodiless requests
  bool chunked = false;
  bool keepAlive = true;
  bool expectsContinue = false;  // "Expect: 100-continue" on HTTP/1.1
  bool upgrade = false;          // the client asked to switch protocols; the connection ends after the answer

  // The first value of a header (name compared without case), or an empty array.
  QByteArray header(QByteArrayView name) const;
  bool hasHeader(QByteArrayView name) const;
  // A query parameter, fully decoded; absent when the query does not name it.
  std::optional<QString> queryValue(const QString& name) const;
  bool hasBody() const { return chunked || contentLength.value_or(0) > 0; }
};

// What made a request unreadable; the connection answers it and closes. A request line without a
// version is Malformed; a version other than HTTP/1.x is UnsupportedVersion.
enum class HttpParseError { None, Malformed, HeaderTooLarge, UnsupportedVersion };

// The HTTP/1.1 request parser without any socket: bytes go in, the head, body pieces and the end of
// each request come out through the callbacks. It stops at the end of every request (feed consumes
// nothing more until nextMessage), so that one request is answered before the next is read, and it
// refuses a header block larger than maxHeaderBytes, counted from the request's first byte to the
// blank line that ends its headers.
class HttpRequestParser {
 public:
  static constexpr qsizetype kDefaultMaxHeaderBytes = 16 * 1024;

  explicit HttpRequestParser(qsizetype maxHeaderBytes = kDefaultMaxHeaderBytes);
  ~HttpRequestParser();
  HttpRequestParser(const HttpRequestParser&) = delete;
  HttpRequestParser& operator=(const HttpRequestParser&) = delete;

  std::function<void(HttpRequestHead&&)> onHead;
  std::function<void(QByteArrayView)> onBody;  // the body without its chunked framing
  std::function<void()> onComplete;

  // Parses as much of `data` as belongs to the current request and returns how many bytes it took.
  // After an error, and at the end of a request until nextMessage(), it takes nothing.
  qsizetype feed(QByteArrayView data);

  // A whole request has been read.
  bool atMessageEnd() const { return m_messageEnd; }
  // The head of the current request has been read (its body may be under way).
  bool headComplete() const { return m_headComplete; }
  // Some bytes of a request have arrived but its end has not.
  bool midMessage() const { return m_started && !m_messageEnd; }
  // Goes on with the next request on the same connection.
  void nextMessage();

  HttpParseError error() const { return m_error; }
  QString errorText() const { return m_errorText; }

 private:
  struct Callbacks;
  friend struct Callbacks;

  qsizetype execute(QByteArrayView data);
  void fail(HttpParseError error, QString text);
  int headersComplete();

  struct Impl;
  std::unique_ptr<Impl> d;
  qsizetype m_maxHeaderBytes;
  qsizetype m_headerBytes = 0;
  bool m_started = false;
  bool m_headComplete = false;
  bool m_messageEnd = false;
  HttpParseError m_error = HttpParseError::None;
  QString m_errorText;
};

}  // namespace calvane
