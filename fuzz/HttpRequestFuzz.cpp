// Feeds arbitrary bytes to the request parser in pieces of varying size, as a socket would, and checks
// what it reports: nothing crashes, no byte is taken twice, a header block never passes the limit, and a
// body never passes its declared length.
#include <QByteArray>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>

#include "http/HttpRequestParser.h"

using namespace calvane;

namespace {
constexpr qsizetype kMaxHeader = 1024;  // small, so that the limit is reached often
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte chooses the piece size, so the same requests are also tried split up.
  const qsizetype piece = 1 + data[0] % 64;
  const QByteArrayView input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

  HttpRequestParser parser(kMaxHeader);
  std::optional<HttpRequestHead> head;
  quint64 bodyBytes = 0;
  parser.onHead = [&](HttpRequestHead&& h) {
    (void)h.queryValue(QStringLiteral("deviceId"));
    (void)h.header("content-type");
    if (h.target.size() > kMaxHeader) std::abort();
    head = std::move(h);
    bodyBytes = 0;
  };
  parser.onBody = [&](QByteArrayView d) {
    if (!head) std::abort();
    bodyBytes += quint64(d.size());
    if (head->contentLength && bodyBytes > *head->contentLength) std::abort();
  };
  parser.onComplete = [&] {
    if (!head) std::abort();
    if (head->contentLength && bodyBytes != *head->contentLength) std::abort();
  };

  qsizetype offset = 0;
  while (offset < input.size() && parser.error() == HttpParseError::None) {
    const auto length = std::min(piece, input.size() - offset);
    const auto taken = parser.feed(input.sliced(offset, length));
    if (taken < 0 || taken > length) std::abort();
    offset += taken;
    if (parser.atMessageEnd()) {
      head.reset();
      parser.nextMessage();
    } else if (taken == 0) {
      break;
    }
  }
  return 0;
}
