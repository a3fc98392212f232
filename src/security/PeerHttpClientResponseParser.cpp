/*
 * Turns the bytes of an answer into a PeerResponse by driving the http_parser library, and
 * inflates gzip bodies with zlib. feed() accepts pieces cut at any point; the library calls back
 * into Callbacks, which collects headers and body in the parser object and sets m_result at the
 * final answer. finishAtEof() settles what the end of the connection means. Once m_result leaves
 * needMore it stays, so one parser serves one answer.
 */
#include "security/PeerHttpClientResponseParser.h"

#include <http_parser.h>
#include <zlib.h>

namespace calvane {

struct PeerHttpClientResponseParser::State {
  http_parser parser;
  http_parser_settings settings;
};

struct PeerHttpClientResponseParser::Callbacks {
  static PeerHttpClientResponseParser& self(http_parser* p) {
    return *static_cast<PeerHttpClientResponseParser*>(p->data);
  }

  // The library may deliver a name or value in several pieces, so a header is stored only when the
  // next name starts or the block ends. Names are stored in lower case, which lookups such as
  // "content-encoding" rely on.
  static void flushHeader(PeerHttpClientResponseParser& s) {
    if (!s.m_field.isEmpty()) s.m_response.headers.append({s.m_field.toLower(), s.m_value.trimmed()});
    s.m_field.clear();
    s.m_value.clear();
    s.m_inValue = false;
  }

  static int onMessageBegin(http_parser* p) {
    auto& s = self(p);
    // Runs again for the answer after an interim one, so nothing of a 100 Continue leaks into the
    // final response.
    s.m_response = PeerResponse{};
    s.m_field.clear();
    s.m_value.clear();
    s.m_inValue = false;
    s.m_headersDone = false;
    return 0;
  }
  static int onStatus(http_parser* p, const char* at, size_t length) {
    self(p).m_response.reason.append(at, static_cast<qsizetype>(length));
    return 0;
  }
  static int onHeaderField(http_parser* p, const char* at, size_t length) {
    auto& s = self(p);
    if (s.m_inValue) flushHeader(s);
    s.m_field.append(at, static_cast<qsizetype>(length));
    return 0;
  }
  static int onHeaderValue(http_parser* p, const char* at, size_t length) {
    auto& s = self(p);
    s.m_inValue = true;
    s.m_value.append(at, static_cast<qsizetype>(length));
    return 0;
  }
  static int onHeadersComplete(http_parser* p) {
    auto& s = self(p);
    // No further name follows the last header, so it must be stored here.
    flushHeader(s);
    s.m_response.status = static_cast<int>(p->status_code);
    s.m_headersDone = true;
    // 101 would hand the connection to another protocol; this client never asks for that.
    if (p->status_code == 101 || p->upgrade) return -1;
    return 0;
  }
  static int onBody(http_parser* p, const char* at, size_t length) {
    auto& s = self(p);
    // Tested before appending, so the limit is never passed: with 100 allowed and 90 held, 10 more
    // fit and 11 stop the parse with HPE_CB_body.
    if (s.m_response.body.size() + static_cast<qint64>(length) > s.m_maxBodyBytes) return -1;
    s.m_response.body.append(at, static_cast<qsizetype>(length));
    return 0;
  }
  static int onMessageComplete(http_parser* p) {
    auto& s = self(p);
    if (s.m_response.status >= 100 && s.m_response.status < 200) {
      // An interim answer (e.g. 100 Continue): the final one follows on the same connection.
      s.m_headerBytes = 0;
      return 0;
    }
    s.m_keepAlive = http_should_keep_alive(p) != 0;
    s.m_result = Result::complete;
    // Pausing makes the library return right after this answer, leaving the bytes behind it
    // uncounted.
    http_parser_pause(p, 1);
    return 0;
  }
};

PeerHttpClientResponseParser::PeerHttpClientResponseParser(qint64 maxBodyBytes, qsizetype maxHeaderBytes)
    : m_state(std::make_unique<State>()), m_maxBodyBytes(maxBodyBytes), m_maxHeaderBytes(maxHeaderBytes) {
  http_parser_init(&m_state->parser, HTTP_RESPONSE);
  // The library holds this address for the callbacks, so the object must stay where it was built.
  m_state->parser.data = this;
  http_parser_settings_init(&m_state->settings);
  m_state->settings.on_message_begin = &Callbacks::onMessageBegin;
  m_state->settings.on_status = &Callbacks::onStatus;
  m_state->settings.on_header_field = &Callbacks::onHeaderField;
  m_state->settings.on_header_value = &Callbacks::onHeaderValue;
  m_state->settings.on_headers_complete = &Callbacks::onHeadersComplete;
  m_state->settings.on_body = &Callbacks::onBody;
  m_state->settings.on_message_complete = &Callbacks::onMessageComplete;
}

// Defined here because unique_ptr needs the complete State to delete it.
PeerHttpClientResponseParser::~PeerHttpClientResponseParser() = default;

PeerHttpClientResponseParser::Result PeerHttpClientResponseParser::fail(const QString& text) {
  m_result = Result::error;
  m_errorText = text;
  return m_result;
}

PeerHttpClientResponseParser::Result PeerHttpClientResponseParser::feed(QByteArrayView data, qsizetype* consumed) {
  if (consumed) *consumed = 0;
  if (m_result != Result::needMore || data.isEmpty()) return m_result;
  m_started = true;
  // Parse the header block in slices no larger than what is still allowed, so an endless header is
  // refused as soon as it passes the limit, whatever the size of the reads.
  qsizetype offset = 0;
  while (offset < data.size() && m_result == Result::needMore) {
    qsizetype slice = data.size() - offset;
    // The extra byte lets the count pass the limit: with 16,384 allowed and 16,000 counted, up to
    // 385 bytes are parsed. Without it the slice would be 0 at exactly the limit, which the
    // library takes as the end of the connection.
    if (!m_headersDone) slice = std::min(slice, m_maxHeaderBytes - m_headerBytes + 1);
    const size_t parsed =
        http_parser_execute(&m_state->parser, &m_state->settings, data.data() + offset, static_cast<size_t>(slice));
    const auto error = HTTP_PARSER_ERRNO(&m_state->parser);
    const bool headersWereDone = m_headersDone;
    offset += static_cast<qsizetype>(parsed);
    // Must come before the error test, as the pause that marks completion also shows up as an
    // error code.
    if (m_result == Result::complete) break;
    if (error != HPE_OK) {
      if (error == HPE_CB_body) return fail(QStringLiteral("Answer body larger than %1 bytes").arg(m_maxBodyBytes));
      if (error == HPE_CB_headers_complete) return fail(QStringLiteral("Unexpected protocol switch"));
      return fail(QStringLiteral("Malformed answer: ") + QString::fromLatin1(http_errno_description(error)));
    }
    if (!headersWereDone && !m_headersDone) {
      // Reached only while the header block is still open after the slice.
      m_headerBytes += static_cast<qsizetype>(parsed);
      if (m_headerBytes > m_maxHeaderBytes) return fail(QStringLiteral("Answer header too large"));
    }
    if (parsed == 0) break;
  }
  if (consumed) *consumed = offset;
  return m_result;
}

PeerHttpClientResponseParser::Result PeerHttpClientResponseParser::finishAtEof() {
  if (m_result != Result::needMore) return m_result;
  if (!m_started) return fail(QStringLiteral("Connection closed without an answer"));
  // A length of zero tells the library that the input has ended. A body that runs to the end then
  // completes through onMessageComplete(); a cut-off answer, or an interim one alone, leaves
  // m_result at needMore and fails below.
  http_parser_execute(&m_state->parser, &m_state->settings, nullptr, 0);
  if (m_result == Result::complete) {
    m_keepAlive = false;
    return m_result;
  }
  return fail(QStringLiteral("Connection closed before the answer was complete"));
}

std::optional<QByteArray> gunzipBody(const QByteArray& body, qint64 maxBytes) {
  z_stream stream{};
  // 16 + MAX_WBITS: a gzip wrapper, not a raw zlib stream.
  if (inflateInit2(&stream, 16 + MAX_WBITS) != Z_OK) return std::nullopt;
  QByteArray out;
  char buffer[16 * 1024];
  stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(body.constData()));
  stream.avail_in = static_cast<uInt>(body.size());
  int status = Z_OK;
  while (status != Z_STREAM_END) {
    stream.next_out = reinterpret_cast<Bytef*>(buffer);
    stream.avail_out = sizeof(buffer);
    status = inflate(&stream, Z_NO_FLUSH);
    // An empty body ends here too: inflate() makes no progress and returns Z_BUF_ERROR.
    if (status != Z_OK && status != Z_STREAM_END) break;
    out.append(buffer, static_cast<qsizetype>(sizeof(buffer) - stream.avail_out));
    // Checked after each block, so a small body that inflates enormously is dropped at most 16 KiB
    // past the limit.
    if (out.size() > maxBytes) {
      status = Z_DATA_ERROR;
      break;
    }
    if (status == Z_OK && stream.avail_in == 0 && stream.avail_out != 0) break;  // truncated stream
  }
  inflateEnd(&stream);
  // Only a stream that reached its end counts; partial output is discarded.
  if (status != Z_STREAM_END) return std::nullopt;
  return out;
}

}  // namespace calvane
