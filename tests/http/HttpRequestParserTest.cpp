/*
 * Exercises the incremental request parser on plain byte strings, cut into pieces of chosen sizes
 * to imitate socket reads. Recorder feeds the bytes and keeps what the three callbacks deliver:
 * heads, body bytes and the number of finished requests. The parser stops at the end of each
 * request and takes nothing more until nextMessage is called, which feedAll does on its own and
 * one test does by hand. Errors are final, so a fresh Recorder is made for each input.
 */
#include <gtest/gtest.h>

#include <QList>

#include "http/HttpRequestParser.h"

using namespace calvane;

namespace {

// Feeds bytes the way a socket would hand them over and records what the parser reports.
struct Recorder {
  HttpRequestParser parser;
  QList<HttpRequestHead> heads;
  QByteArray body;
  int completed = 0;

  // The callbacks capture this, so a Recorder must stay where it was built: a copied or moved one
  // would still report into the old object.
  explicit Recorder(qsizetype maxHeader = HttpRequestParser::kDefaultMaxHeaderBytes) : parser(maxHeader) {
    parser.onHead = [this](HttpRequestHead&& h) { heads.append(std::move(h)); };
    // The view is copied at once, since it need not outlive the call that delivers it.
    parser.onBody = [this](QByteArrayView d) { body += d.toByteArray(); };
    parser.onComplete = [this] { ++completed; };
  }
  // Feeds everything, `piece` bytes at a time, going on after each request. Returns bytes taken.
  qsizetype feedAll(const QByteArray& data, qsizetype piece = 1 << 20) {
    qsizetype offset = 0;
    while (offset < data.size() && parser.error() == HttpParseError::None) {
      // The last piece is shortened to what is left. The parser may take less than it is offered,
      // so the offset moves by what it returns and the rest is offered again.
      const auto n = parser.feed(QByteArrayView(data).sliced(offset, std::min(piece, data.size() - offset)));
      offset += n;
      // This is tested before n == 0, because standing at the end of a message is a reason to go
      // on, while taking nothing anywhere else would make the loop spin forever.
      if (parser.atMessageEnd()) {
        parser.nextMessage();
      } else if (n == 0) {
        break;
      }
    }
    return offset;
  }
};

}  // namespace

TEST(HttpRequestParser, ReadsTheHeadPathQueryAndHeaders) {
  Recorder r;
  r.feedAll("GET /tolmek/ostel/info?deviceId=ab%20c&announce HTTP/1.1\r\nHost: x\r\nX-Thing:  v1 \r\n\r\n");
  ASSERT_EQ(r.heads.size(), 1);
  const auto& h = r.heads[0];
  EXPECT_EQ(h.method, HttpMethod::Get);
  EXPECT_EQ(h.path, QStringLiteral("/tolmek/ostel/info"));
  EXPECT_EQ(h.queryValue(QStringLiteral("deviceId")), QStringLiteral("ab c"));
  // A parameter without "=" is present with an empty value, whereas the missing "port" below gives
  // no value at all.
  EXPECT_EQ(h.queryValue(QStringLiteral("announce")), QString());
  EXPECT_FALSE(h.queryValue(QStringLiteral("port")).has_value());
  // Blanks around the value are dropped, and names match in either case, here and on the next
  // line.
  EXPECT_EQ(h.header("x-thing"), "v1");
  EXPECT_EQ(h.header("HOST"), "x");
  EXPECT_TRUE(h.keepAlive);
  EXPECT_FALSE(h.hasBody());
  EXPECT_EQ(r.completed, 1);
}

TEST(HttpRequestParser, DeliversBodiesWhateverThePieces) {
  struct Case {
    const char* name;
    QByteArray request;
    QByteArray body;
    std::optional<quint64> contentLength;
    bool chunked;
  };
  const Case cases[] = {
      {"content-length", "POST /a HTTP/1.1\r\nContent-Length: 5\r\n\r\nhello", "hello", 5, false},
      {"chunked", "POST /a HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nhel\r\n2\r\nlo\r\n0\r\n\r\n",
       "hello", std::nullopt, true},
      {"empty", "POST /a HTTP/1.1\r\nContent-Length: 0\r\n\r\n", "", 0, false},
  };
  for (const auto& c : cases) {
    // One byte at a time splits every line ending and chunk size line, 7 cuts at uneven places,
    // and 4096 hands each of these requests over whole.
    for (qsizetype piece : {qsizetype(1), qsizetype(7), qsizetype(4096)}) {
      Recorder r;
      r.feedAll(c.request, piece);
      ASSERT_EQ(r.heads.size(), 1) << c.name;
      EXPECT_EQ(r.body, c.body) << c.name << " piece " << piece;
      // An explicit length of 0 has to stay distinct from no length, which is what the chunked
      // case expects.
      EXPECT_EQ(r.heads[0].contentLength, c.contentLength) << c.name;
      EXPECT_EQ(r.heads[0].chunked, c.chunked) << c.name;
      EXPECT_EQ(r.completed, 1) << c.name;
      EXPECT_EQ(r.parser.error(), HttpParseError::None) << c.name;
    }
  }
}

TEST(HttpRequestParser, StopsAtTheEndOfEachRequestUntilTold) {
  Recorder r;
  const QByteArray two = "POST /a HTTP/1.1\r\nContent-Length: 2\r\n\r\nhiGET /b HTTP/1.1\r\n\r\n";
  // Both requests are offered at once, yet only the first is taken: the count returned is the
  // offset of "GET".
  const auto first = r.parser.feed(two);
  EXPECT_EQ(first, two.indexOf("GET"));
  EXPECT_TRUE(r.parser.atMessageEnd());
  // Until nextMessage is called the parser takes 0 bytes, so the caller keeps the rest and has to
  // offer it again.
  EXPECT_EQ(r.parser.feed(QByteArrayView(two).sliced(first)), 0);
  r.parser.nextMessage();
  EXPECT_EQ(r.parser.feed(QByteArrayView(two).sliced(first)), two.size() - first);
  ASSERT_EQ(r.heads.size(), 2);
  EXPECT_EQ(r.heads[1].path, QStringLiteral("/b"));
}

TEST(HttpRequestParser, KeepAliveExpectContinueAndUpgradeFlags) {
  struct Case {
    const char* name;
    QByteArray request;
    bool keepAlive, expectsContinue, upgrade;
  };
  // Without a Connection header, 1.1 stays open and 1.0 closes. The Expect value matches in either
  // case but counts only on 1.1, as the "expect on 1.0" row shows.
  const Case cases[] = {
      {"1.1 default", "GET / HTTP/1.1\r\n\r\n", true, false, false},
      {"1.1 close", "GET / HTTP/1.1\r\nConnection: close\r\n\r\n", false, false, false},
      {"1.0 default", "GET / HTTP/1.0\r\n\r\n", false, false, false},
      {"1.0 keep-alive", "GET / HTTP/1.0\r\nConnection: keep-alive\r\n\r\n", true, false, false},
      {"expect", "POST / HTTP/1.1\r\nExpect: 100-Continue\r\nContent-Length: 1\r\n\r\n", true, true, false},
      {"expect on 1.0", "POST / HTTP/1.0\r\nExpect: 100-continue\r\nContent-Length: 1\r\n\r\n", false, false,
       false},
      {"upgrade", "GET / HTTP/1.1\r\nConnection: Upgrade\r\nUpgrade: websocket\r\n\r\n", true, false, true},
  };
  for (const auto& c : cases) {
    Recorder r;
    r.feedAll(c.request);
    ASSERT_EQ(r.heads.size(), 1) << c.name;
    EXPECT_EQ(r.heads[0].keepAlive, c.keepAlive) << c.name;
    EXPECT_EQ(r.heads[0].expectsContinue, c.expectsContinue) << c.name;
    EXPECT_EQ(r.heads[0].upgrade, c.upgrade) << c.name;
  }
}

TEST(HttpRequestParser, RefusesAHeaderBlockOverTheLimitExactly) {
  // "GET / HTTP/1.1\r\n" + "X: " + padding + "\r\n" + "\r\n" adds up to `total` bytes.
  const auto requestOf = [](qsizetype total) {
    const QByteArray start = "GET / HTTP/1.1\r\nX: ";
    // The 4 bytes are the two line endings after the padding. For a total of 1024, the start takes
    // 19 bytes and the padding 1001: 19 + 1001 + 4 = 1024.
    return start + QByteArray(total - start.size() - 4, 'a') + "\r\n\r\n";
  };
  // The limit must fall on the same byte however the input is cut, so both sizes are tried with
  // small, medium and undivided pieces.
  for (qsizetype piece : {qsizetype(1), qsizetype(1000), qsizetype(1 << 20)}) {
    Recorder fits(1024);
    fits.feedAll(requestOf(1024), piece);
    EXPECT_EQ(fits.parser.error(), HttpParseError::None) << piece;
    EXPECT_EQ(fits.heads.size(), 1);

    Recorder over(1024);
    over.feedAll(requestOf(1025), piece);
    EXPECT_EQ(over.parser.error(), HttpParseError::HeaderTooLarge) << piece;
    EXPECT_TRUE(over.heads.isEmpty());
  }
  // A header block that never ends is refused once the limit is reached.
  Recorder endless(1024);
  // There is no line ending after the 5,000 bytes, so the parser cannot wait for the end of the
  // block before it counts.
  endless.feedAll("GET / HTTP/1.1\r\n" + QByteArray(5000, 'a'));
  EXPECT_EQ(endless.parser.error(), HttpParseError::HeaderTooLarge);
}

TEST(HttpRequestParser, RefusesMalformedRequests) {
  // The faults sit at different depths: in the request line, in a header, between headers that
  // contradict each other, and in the chunk framing after a complete header block.
  const QByteArray cases[] = {
      "BREW / HTTP/1.1\r\n\r\n",
      "GET / HTTP/9.x\r\n\r\n",
      "GET /\x01 HTTP/1.1\r\n\r\n",
      "GET / HTTP/1.1\r\nBad Header\r\n\r\n",
      "POST / HTTP/1.1\r\nContent-Length: 12a\r\n\r\n",
      "POST / HTTP/1.1\r\nContent-Length: 1\r\nContent-Length: 2\r\n\r\nab",
      "POST / HTTP/1.1\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n",
      "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
      // No version: refused at the end of the request line, not left waiting for headers.
      "GET /json\r\n",
      "GET /json\r\n\r\n",
  };
  for (const auto& request : cases) {
    for (qsizetype piece : {qsizetype(1) << 20, qsizetype(1)}) {
      Recorder r;
      r.feedAll(request, piece);
      EXPECT_EQ(r.parser.error(), HttpParseError::Malformed) << request.toStdString() << piece;
      // The number of heads is not checked, because a bad chunk size shows up only after a valid
      // header block. What must hold for all the rows is that no request counts as completed.
      EXPECT_EQ(r.completed, 0) << request.toStdString();
      // After an error nothing more is taken.
      EXPECT_EQ(r.parser.feed("GET / HTTP/1.1\r\n\r\n"), 0);
    }
  }
}

TEST(HttpRequestParser, TakesOnlyHttp1Versions) {
  struct Case {
    QByteArray request;
    HttpParseError error;
  };
  // A well-formed but unknown version has its own error, which differs from the Malformed that
  // "HTTP/9.x" gets above.
  const Case cases[] = {
      {"GET / HTTP/1.0\r\n\r\n", HttpParseError::None},
      {"GET / HTTP/1.1\r\n\r\n", HttpParseError::None},
      {"GET / HTTP/9.9\r\n\r\n", HttpParseError::UnsupportedVersion},
      {"GET / HTTP/2.0\r\n\r\n", HttpParseError::UnsupportedVersion},
      {"GET / HTTP/0.9\r\n\r\n", HttpParseError::UnsupportedVersion},
  };
  for (const auto& c : cases) {
    Recorder r;
    r.feedAll(c.request);
    EXPECT_EQ(r.parser.error(), c.error) << c.request.toStdString();
    // An unsupported version is refused before the head is reported, so onHead never sees such a
    // request.
    EXPECT_EQ(r.heads.size(), c.error == HttpParseError::None ? 1 : 0) << c.request.toStdString();
  }
}
