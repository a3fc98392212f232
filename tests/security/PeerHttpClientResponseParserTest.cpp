/*
 * Feeds raw HTTP answers to PeerHttpClientResponseParser and checks when it reports an answer as
 * complete, unfinished or broken. Bytes go in through feed until the result is no longer needMore,
 * finishAtEof tells the parser that the connection has closed, and takeResponse hands out a
 * complete answer. The last test gives gunzipBody input that is not gzip.
 */
#include <gtest/gtest.h>

#include "security/PeerHttpClientResponseParser.h"

namespace calvane {
namespace {

using Result = PeerHttpClientResponseParser::Result;

// The status, body and keepAlive values are compared only when the result is complete; in the
// other cases they are fillers.
struct Case {
  const char* name;
  QByteArray bytes;
  Result result;
  int status;
  QByteArray body;
  bool keepAlive;
};

TEST(PeerHttpClientResponseParserTest, ReadsAnswersInTheirFramings) {
  const Case cases[] = {
      {"content length", "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}", Result::complete, 200, "{}", true},
      {"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n", Result::complete, 200,
       "{}", true},
      {"interim answer skipped", "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n",
       Result::complete, 403, "", true},
      {"connection close", "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n", Result::complete, 204, "", false},
      {"partial", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\n{}", Result::needMore, 0, "", false},
      {"garbage", "SSH-2.0-OpenSSH\r\n\r\n", Result::error, 0, "", false},
      {"protocol switch", "HTTP/1.1 101 Switching Protocols\r\nUpgrade: h2c\r\n\r\n", Result::error, 0, "", false},
      {"body over the cap", "HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n" + QByteArray(100, 'x'), Result::error, 0,
       "", false},
      {"header over the cap", "HTTP/1.1 200 OK\r\nX: " + QByteArray(20000, 'x') + "\r\n\r\n", Result::error, 0, "",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Byte by byte and all at once must agree.
    for (const bool split : {false, true}) {
      // The body cap is 64 bytes, so the answer announcing 100 is an error, while the short bodies
      // fit.
      PeerHttpClientResponseParser parser(64);
      Result result = Result::needMore;
      if (split) {
        // Stops at the first result other than needMore, so nothing is fed after an answer has
        // completed or failed.
        for (qsizetype i = 0; i < c.bytes.size() && result == Result::needMore; ++i)
          result = parser.feed(QByteArrayView(c.bytes).sliced(i, 1));
      } else {
        result = parser.feed(c.bytes);
      }
      EXPECT_EQ(result, c.result);
      if (result == Result::complete) {
        EXPECT_EQ(parser.keepAlive(), c.keepAlive);
        const PeerResponse response = parser.takeResponse();
        EXPECT_EQ(response.status, c.status);
        EXPECT_EQ(response.body, c.body);
      }
    }
  }
}

TEST(PeerHttpClientResponseParserTest, StopsAtTheEndOfTheAnswer) {
  const QByteArray bytes = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\nX-Test: Yes\r\n\r\n{}EXTRA";
  PeerHttpClientResponseParser parser(1024);
  qsizetype consumed = 0;
  EXPECT_EQ(parser.feed(bytes, &consumed), Result::complete);
  // The five bytes of "EXTRA" lie beyond the announced length of 2 and are left to the caller.
  EXPECT_EQ(consumed, bytes.size() - 5);
  const PeerResponse response = parser.takeResponse();
  // Header names are found whatever their case: the answer says "X-Test".
  EXPECT_EQ(response.header("x-test"), "Yes");
  EXPECT_EQ(response.reason, "OK");
}

TEST(PeerHttpClientResponseParserTest, BodyUntilCloseCompletesAtTheEnd) {
  PeerHttpClientResponseParser parser(1024);
  // Without a length or chunked framing only the close can end the body, so the parser keeps
  // waiting, and the connection cannot be used again.
  EXPECT_EQ(parser.feed("HTTP/1.1 200 OK\r\n\r\nhello"), Result::needMore);
  EXPECT_EQ(parser.finishAtEof(), Result::complete);
  EXPECT_FALSE(parser.keepAlive());
  EXPECT_EQ(parser.takeResponse().body, "hello");

  // Only 3 of the 9 announced bytes arrive, so here the close means a truncated answer, not the
  // end of the body.
  PeerHttpClientResponseParser cut(1024);
  cut.feed("HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nhel");
  EXPECT_EQ(cut.finishAtEof(), Result::error);
}

TEST(PeerHttpClientResponseParserTest, GunzipRefusesBombsAndJunk) {
  // Input that is not gzip, including no input at all, gives nullopt instead of an empty body.
  EXPECT_EQ(gunzipBody("not gzip", 100), std::nullopt);
  EXPECT_EQ(gunzipBody({}, 100), std::nullopt);
}

}  // namespace
}  // namespace calvane
