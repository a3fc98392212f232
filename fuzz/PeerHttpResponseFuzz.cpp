// Feeds arbitrary bytes, as a peer's server could send them, to the client's answer parser in pieces of
// varying size, and hands what completes to what the client does with an answer: the JSON body, the
// error text of a refused request, and gzip inflation. Nothing may crash, no piece may be taken beyond
// its length, and no body may pass the client's bound.
#include <QByteArray>
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/DecodeError.h"
#include "protocol/SendRequests.h"
#include "security/PeerHttpClient.h"
#include "security/PeerHttpClientResponseParser.h"

using namespace calvane;

namespace {
constexpr qint64 kMaxBody = 4096;  // small, so that the bound is reached often
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // The first byte chooses the piece size and whether the connection ends after the input.
  const qsizetype piece = 1 + (data[0] & 0x3f);
  const bool closeAtEnd = (data[0] & 0x40) != 0;
  const QByteArrayView input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

  PeerHttpClientResponseParser parser(kMaxBody, 1024);
  PeerHttpClientResponseParser::Result result = PeerHttpClientResponseParser::Result::needMore;
  for (qsizetype at = 0; at < input.size() && result == PeerHttpClientResponseParser::Result::needMore;) {
    const QByteArrayView chunk = input.sliced(at, std::min(piece, input.size() - at));
    qsizetype consumed = -1;
    result = parser.feed(chunk, &consumed);
    if (consumed < 0 || consumed > chunk.size()) std::abort();
    if (result == PeerHttpClientResponseParser::Result::needMore && consumed != chunk.size()) std::abort();
    at += consumed;
    if (consumed == 0 && result == PeerHttpClientResponseParser::Result::needMore) break;
  }
  if (result == PeerHttpClientResponseParser::Result::needMore && closeAtEnd) result = parser.finishAtEof();
  if (result != PeerHttpClientResponseParser::Result::complete) return 0;

  PeerResponse response = parser.takeResponse();
  if (response.body.size() > kMaxBody) std::abort();
  try {
    (void)response.jsonObject();
  } catch (const DecodeError&) {
  }
  (void)describeRequestError(PeerHttpError(PeerHttpError::Kind::status, QStringLiteral("refused"), response));
  (void)gunzipBody(response.body, kMaxBody);
  return 0;
}
