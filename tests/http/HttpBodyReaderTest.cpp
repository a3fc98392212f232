/*
 * Exercises reading a request body into text under a cap of 65,536 bytes, and parsing such text as
 * a JSON object, with no server or socket involved. Each request carries a demand handler that
 * pushes one prepared chunk per call and finishes the body once the chunks run out. The tests run
 * readBodyLimited to its end and then look at both the result and the state left in the body.
 */
#include <gtest/gtest.h>

#include "http/BodyReader.h"
#include "support/TestSupport.h"

using namespace calvane;

namespace {

// A request whose body is handed over in the given chunks, without any socket.
std::unique_ptr<HttpRequest> requestWithBody(const QList<QByteArray>& chunks,
                                             std::optional<quint64> declared) {
  HttpRequestHead head;
  head.method = HttpMethod::Post;
  head.contentLength = declared;
  head.chunked = !declared;
  auto request = std::make_unique<HttpRequest>(head, QHostAddress::LocalHost, 1234, QSslCertificate());
  auto* body = &request->body();
  // The counter lives in the mutable lambda, so it carries over from one demand to the next. The
  // chunks are copied in because the handler runs after this function has returned.
  body->setDemandHandler([body, chunks, sent = qsizetype(0)]() mutable {
    if (sent < chunks.size()) {
      body->push(chunks[sent++]);
    } else {
      body->finish();
    }
  });
  return request;
}

}  // namespace

TEST(BodyReader, ReadsUpToTheCapAndRefusesOneByteMore) {
  struct Case {
    const char* name;
    QList<QByteArray> chunks;
    bool declareLength;
    bool accepted;
  };
  const QByteArray full(65'536, 'x');
  // The chunked cases split at odd places, 40,000 + 25,536 = 65,536 and 65,000 + 537 = 65,537, so
  // the cap has to hold for the sum and not for a single chunk.
  const Case cases[] = {
      {"exactly the cap, declared", {full}, true, true},
      {"exactly the cap, chunked", {full.first(40'000), full.sliced(40'000)}, false, true},
      {"one more, declared", {full + "x"}, true, false},
      {"one more, chunked", {full.first(65'000), full.sliced(65'000) + "x"}, false, false},
      {"empty", {}, false, true},
  };
  for (const auto& c : cases) {
    quint64 total = 0;
    for (const auto& chunk : c.chunks) total += chunk.size();
    auto request = requestWithBody(c.chunks, c.declareLength ? std::optional(total) : std::nullopt);
    const auto text = test::run(readBodyLimited(*request));
    EXPECT_EQ(text.has_value(), c.accepted) << c.name;
    if (text) {
      EXPECT_EQ(quint64(text->size()), total) << c.name;
    } else {
      EXPECT_TRUE(request->body().isCancelled()) << c.name;
    }
  }
}

TEST(BodyReader, ADeclaredLengthOverTheCapIsRefusedWithoutReading) {
  // Only 10 bytes would ever arrive, so a refusal can come from nothing but the declared length.
  auto request = requestWithBody({QByteArray(10, 'x')}, 65'537);
  EXPECT_FALSE(test::run(readBodyLimited(*request)).has_value());
  EXPECT_EQ(request->body().bytesRead(), 0);
  EXPECT_FALSE(request->body().wasRequested());
}

TEST(BodyReader, InvalidUtf8IsAFailureNotAMalformedBody) {
  // A byte that UTF-8 never uses, a lead byte with no continuation, and an encoded surrogate
  // (U+D800).
  const QByteArray cases[] = {"{\"a\":\"\xff\"}", "\xc3", "\xed\xa0\x80"};
  for (const auto& bytes : cases) {
    auto request = requestWithBody({bytes}, bytes.size());
    EXPECT_THROW(test::run(readBodyLimited(*request)), BodyEncodingError);
  }
  // A multi-byte character split between two chunks is fine.
  auto split = requestWithBody({"\"\xc3", "\xa9\""}, std::nullopt);
  EXPECT_EQ(test::run(readBodyLimited(*split)), QStringLiteral("\"\u00e9\""));
}

TEST(BodyReader, ParsesOnlyJsonObjects) {
  EXPECT_EQ(parseJsonObject(R"({"a":1})"), (QJsonObject{{"a", 1}}));
  for (const char* text : {"", "[1]", "\"a\"", "{", "{\"a\":1}x", "null"})
    EXPECT_FALSE(parseJsonObject(text).has_value()) << text;
}
