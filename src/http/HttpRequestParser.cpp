/*
 * Turns raw bytes into request heads, body pieces and end marks by driving http_parser. feed
 * passes bytes to execute, and the C callbacks run inside that call: they gather header fragments
 * in Impl until headersComplete builds the head and moves it to onHead, after which body bytes go
 * straight to onBody. The end of a message pauses http_parser until nextMessage lifts the pause.
 * An error is final, since nothing here resets it, and the first one recorded is the one reported.
 */
#include "http/HttpRequestParser.h"

#include <http_parser.h>

#include <QUrl>
#include <algorithm>

namespace calvane {

QByteArray httpMethodName(HttpMethod method) {
  switch (method) {
    case HttpMethod::Get:
      return "GET";
    case HttpMethod::Head:
      return "HEAD";
    case HttpMethod::Post:
      return "POST";
    case HttpMethod::Put:
      return "PUT";
    case HttpMethod::Delete:
      return "DELETE";
    case HttpMethod::Options:
      return "OPTIONS";
    case HttpMethod::Patch:
      return "PATCH";
    case HttpMethod::Other:
      break;
  }
  return "OTHER";
}

QByteArray HttpRequestHead::header(QByteArrayView name) const {
  for (const auto& [key, value] : headers)
    if (QByteArrayView(key).compare(name, Qt::CaseInsensitive) == 0) return value;
  return {};
}

bool HttpRequestHead::hasHeader(QByteArrayView name) const {
  return std::any_of(headers.begin(), headers.end(), [&](const auto& h) {
    return QByteArrayView(h.first).compare(name, Qt::CaseInsensitive) == 0;
  });
}

// Tells a parameter without a value from a missing one: "/a?x=" gives an empty string for x, "/a"
// gives nullopt.
std::optional<QString> HttpRequestHead::queryValue(const QString& name) const {
  if (!query.hasQueryItem(name)) return std::nullopt;
  return query.queryItemValue(name, QUrl::FullyDecoded);
}

namespace {

HttpMethod methodOf(unsigned int method) {
  switch (method) {
    case HTTP_GET:
      return HttpMethod::Get;
    case HTTP_HEAD:
      return HttpMethod::Head;
    case HTTP_POST:
      return HttpMethod::Post;
    case HTTP_PUT:
      return HttpMethod::Put;
    case HTTP_DELETE:
      return HttpMethod::Delete;
    case HTTP_OPTIONS:
      return HttpMethod::Options;
    case HTTP_PATCH:
      return HttpMethod::Patch;
    default:
      return HttpMethod::Other;
  }
}

}  // namespace

struct HttpRequestParser::Impl {
  http_parser parser{};
  http_parser_settings settings{};
  HttpRequestHead head;
  QByteArray field;
  QByteArray value;
  bool inValue = false;

  // Completes one header from the gathered pieces. With no name and no value pending, as in a
  // request without headers, it adds nothing, so headersComplete can call it unconditionally.
  void flushHeader() {
    if (!field.isEmpty() || inValue) head.headers.append({field.toLower(), value.trimmed()});
    field.clear();
    value.clear();
    inValue = false;
  }
};

struct HttpRequestParser::Callbacks {
  static HttpRequestParser& self(http_parser* p) { return *static_cast<HttpRequestParser*>(p->data); }

  // Also discards what trailers of a preceding chunked message left in the buffers, so they cannot
  // leak into the next head.
  static int messageBegin(http_parser* p) {
    auto& s = self(p);
    s.d->head = HttpRequestHead{};
    s.d->field.clear();
    s.d->value.clear();
    s.d->inValue = false;
    return 0;
  }
  static int url(http_parser* p, const char* at, size_t length) {
    auto& s = self(p);
    s.d->head.target.append(at, qsizetype(length));
    // The parser marks a request line that ends right after its target as HTTP/0.9 and would then
    // wait for headers that such a client never sends.
    if (p->http_major == 0 && p->http_minor == 9) {
      s.fail(HttpParseError::Malformed, QStringLiteral("request line without HTTP version"));
      return -1;
    }
    return 0;
  }
  // http_parser may split a name or a value wherever the input was split, so both are appended to.
  // A name piece that follows a value marks the start of a new header: "Ho", "st", "exam", "ple"
  // become host: example once the next name or the end of the headers arrives.
  static int headerField(http_parser* p, const char* at, size_t length) {
    auto& d = *self(p).d;
    if (d.inValue) d.flushHeader();
    d.field.append(at, qsizetype(length));
    return 0;
  }
  static int headerValue(http_parser* p, const char* at, size_t length) {
    auto& d = *self(p).d;
    d.inValue = true;
    d.value.append(at, qsizetype(length));
    return 0;
  }
  static int headersComplete(http_parser* p) { return self(p).headersComplete(); }
  static int body(http_parser* p, const char* at, size_t length) {
    auto& s = self(p);
    // The view points into the data given to feed, so a receiver that keeps the bytes beyond this
    // call must copy them.
    if (s.onBody) s.onBody(QByteArrayView(at, qsizetype(length)));
    return 0;
  }
  static int messageComplete(http_parser* p) {
    auto& s = self(p);
    // Set before onComplete runs, so that the callback already sees atMessageEnd() as true.
    s.m_messageEnd = true;
    // Pausing here makes http_parser_execute return right after this request's last byte.
    http_parser_pause(p, 1);
    if (s.onComplete) s.onComplete();
    return 0;
  }
};

HttpRequestParser::HttpRequestParser(qsizetype maxHeaderBytes)
    : d(std::make_unique<Impl>()), m_maxHeaderBytes(maxHeaderBytes) {
  http_parser_init(&d->parser, HTTP_REQUEST);
  // The callbacks find their way back through this pointer, which stays valid because the class
  // cannot be copied.
  d->parser.data = this;
  http_parser_settings_init(&d->settings);
  d->settings.on_message_begin = &Callbacks::messageBegin;
  d->settings.on_url = &Callbacks::url;
  d->settings.on_header_field = &Callbacks::headerField;
  d->settings.on_header_value = &Callbacks::headerValue;
  d->settings.on_headers_complete = &Callbacks::headersComplete;
  d->settings.on_body = &Callbacks::body;
  d->settings.on_message_complete = &Callbacks::messageComplete;
}

// Defined here, where Impl is a complete type, as unique_ptr needs it to delete one.
HttpRequestParser::~HttpRequestParser() = default;

// Keeps the first error: a callback records its specific reason and returns -1, and execute then
// leaves that text in place of http_parser's general one.
void HttpRequestParser::fail(HttpParseError error, QString text) {
  if (m_error != HttpParseError::None) return;
  m_error = error;
  m_errorText = std::move(text);
}

int HttpRequestParser::headersComplete() {
  auto& d = *this->d;
  // The last header has no following name to trigger its flush.
  d.flushHeader();
  m_headComplete = true;
  auto& head = d.head;
  const auto& p = d.parser;
  head.method = methodOf(p.method);
  head.methodName = http_method_str(static_cast<http_method>(p.method));
  head.versionMajor = p.http_major;
  head.versionMinor = p.http_minor;
  if (p.http_major != 1) {
    fail(HttpParseError::UnsupportedVersion,
         QStringLiteral("HTTP/%1.%2 is not supported").arg(p.http_major).arg(p.http_minor));
    return -1;
  }
  head.chunked = (p.flags & F_CHUNKED) != 0;
  // Taken now, before the body, because http_parser counts content_length down as body bytes
  // arrive.
  if ((p.flags & F_CONTENTLENGTH) != 0 && !head.chunked) head.contentLength = p.content_length;
  head.keepAlive = http_should_keep_alive(&p) != 0;
  head.upgrade = p.upgrade != 0;
  head.expectsContinue = (p.http_major > 1 || (p.http_major == 1 && p.http_minor >= 1)) &&
                         head.header("expect").trimmed().compare("100-continue", Qt::CaseInsensitive) == 0;

  http_parser_url url;
  http_parser_url_init(&url);
  if (head.target.isEmpty() || http_parser_parse_url(head.target.constData(), size_t(head.target.size()),
                                                     p.method == HTTP_CONNECT, &url) != 0) {
    fail(HttpParseError::Malformed, QStringLiteral("invalid request target"));
    return -1;
  }
  // Cuts a component out of the target by offset and length, or gives an empty array when it is
  // absent. For "/a/b?x=1" the path is 4 bytes at 0 and the query 3 bytes at 5.
  auto part = [&](int field) {
    if ((url.field_set & (1 << field)) == 0) return QByteArray();
    return head.target.mid(url.field_data[field].off, url.field_data[field].len);
  };
  // Decoding follows the split, so an encoded question mark stays in the path: "/a%3Fb?x=1" gives
  // the path "/a?b" and the query "x=1".
  head.path = QUrl::fromPercentEncoding(part(UF_PATH));
  head.query = QUrlQuery(QString::fromUtf8(part(UF_QUERY)));

  if (onHead) onHead(std::move(head));
  // The parser keeps no copy: the head belongs to whoever took it.
  head = HttpRequestHead{};
  return 0;
}

qsizetype HttpRequestParser::execute(QByteArrayView data) {
  const auto consumed =
      qsizetype(http_parser_execute(&d->parser, &d->settings, data.data(), size_t(data.size())));
  const auto err = HTTP_PARSER_ERRNO(&d->parser);
  // A pause is the normal end of a message, not a failure.
  if (err == HPE_OK || err == HPE_PAUSED) return consumed;
  if (m_error == HttpParseError::None) {
    fail(err == HPE_HEADER_OVERFLOW ? HttpParseError::HeaderTooLarge : HttpParseError::Malformed,
         QString::fromLatin1(http_errno_description(err)));
  }
  return consumed;
}

qsizetype HttpRequestParser::feed(QByteArrayView data) {
  qsizetype total = 0;
  while (total < data.size() && m_error == HttpParseError::None && !m_messageEnd) {
    auto rest = data.sliced(total);
    if (!m_headComplete) {
      // Hand the parser no more than the header allowance, so an endless header block is refused
      // after exactly maxHeaderBytes whatever the size of the pieces it arrives in.
      const auto allowance = m_maxHeaderBytes - m_headerBytes;
      if (allowance <= 0) {
        fail(HttpParseError::HeaderTooLarge, QStringLiteral("header block too large"));
        break;
      }
      rest = rest.first(std::min(rest.size(), allowance));
    }
    // Noted before execute, which may complete the head. Body bytes in the same slice are then
    // counted too, but harmlessly, as the limit is not checked once the head is complete.
    const bool wasInHead = !m_headComplete;
    const auto consumed = execute(rest);
    if (consumed > 0) m_started = true;
    if (wasInHead) m_headerBytes += consumed;
    total += consumed;
    // Without progress the loop would spin forever on the same bytes.
    if (consumed == 0 && !m_messageEnd) break;
  }
  // Refuses at once when the allowance is used up, without waiting for another byte. With a limit
  // of 16384, a head whose blank line ends at byte 16384 passes, and one still unfinished there
  // fails.
  if (m_error == HttpParseError::None && !m_headComplete && m_headerBytes >= m_maxHeaderBytes)
    fail(HttpParseError::HeaderTooLarge, QStringLiteral("header block too large"));
  return total;
}

// Call it at the end of a message. It resets the counters here but not http_parser's position, so
// in mid-body the two would disagree about what comes next.
void HttpRequestParser::nextMessage() {
  if (m_error != HttpParseError::None) return;
  http_parser_pause(&d->parser, 0);
  m_headerBytes = 0;
  m_started = false;
  m_headComplete = false;
  m_messageEnd = false;
}

}  // namespace calvane
