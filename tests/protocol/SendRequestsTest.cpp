/*
 * Checks two steps around a request to a peer that need no network: building the https address of
 * a route, and turning a failed request into one line of text. Inputs are made by hand and
 * compared with complete strings, so a change in parameter order, escaping or wording shows up
 * here.
 */
#include <gtest/gtest.h>

#include "common/DecodeError.h"
#include "protocol/SendRequests.h"
#include "security/PeerHttpClient.h"

namespace calvane {
namespace {

TEST(SendRequestsTest, DeviceRouteUrlKeepsTheQueryOrder) {
  Device d;
  d.ip = "192.168.1.20";
  d.port = 41283;
  EXPECT_EQ(deviceRouteUrl(ApiRoute::info, d), QStringLiteral("https://192.168.1.20:41283/tolmek/ostel/info"));
  EXPECT_EQ(deviceRouteUrl(ApiRoute::upload, d, QueryList{{"sessionId", "s"}, {"fileId", "f"}, {"token", "t"}}),
            QStringLiteral("https://192.168.1.20:41283/tolmek/ostel/upload?sessionId=s&fileId=f&token=t"));
  EXPECT_EQ(deviceRouteUrl(ApiRoute::upload, d, QueryList{{"fileId", "f"}, {"token", "t"}}),
            QStringLiteral("https://192.168.1.20:41283/tolmek/ostel/upload?fileId=f&token=t"));
  // A peer's made-up token stays one value.
  EXPECT_EQ(deviceRouteUrl(ApiRoute::upload, d, QueryList{{"token", "t&fileId=x#y"}}),
            QStringLiteral("https://192.168.1.20:41283/tolmek/ostel/upload?token=t%26fileId%3Dx%23y"));
}

TEST(SendRequestsTest, DescribesFailures) {
  // The exception's own text, "HTTP status", appears in none of the expected results: once a
  // response exists, the text comes from its status, body and reason.
  auto answer = [](int status, QByteArray body, QByteArray reason = "Test") {
    return PeerHttpError(PeerHttpError::Kind::status, "HTTP status", PeerResponse{status, reason, {}, body});
  };
  struct Case {
    const char* name;
    PeerHttpError error;
    QString text;
  };
  // The body's message wins, then a plain text body with its line end trimmed, then the reason,
  // then a fixed phrase. A code of the wrong type discards the whole body: code 7 gives "[400]
  // Test" although the message "x" is readable.
  const Case cases[] = {
      {"message", answer(409, R"({"message":"Blocked by another session"})"), "[409] Blocked by another session"},
      {"message and code", answer(403, R"({"message":"Invalid","code":"SESSION_INVALID"})"),
       "[403/SESSION_INVALID] Invalid"},
      {"plain text", answer(500, "Internal trouble\n"), "[500] Internal trouble"},
      {"numeric code", answer(400, R"({"message":"x","code":7})"), "[400] Test"},
      {"empty body", answer(404, "", "Not Found"), "[404] Not Found"},
      {"no reason either", answer(418, "", ""), "[418] Request failed"},
      {"no answer", PeerHttpError(PeerHttpError::Kind::connectTimeout, "Connection to 1.2.3.4:5 timed out after 2000 ms"),
       "Connection to 1.2.3.4:5 timed out after 2000 ms"},
  };
  for (const Case& c : cases) EXPECT_EQ(describeRequestError(c.error), c.text) << c.name;
  EXPECT_EQ(describeRequestError(DecodeError("Missing member \"sessionId\"")), "Missing member \"sessionId\"");
  // A stored exception pointer must give the same text as the exception itself.
  EXPECT_EQ(describeRequestError(std::make_exception_ptr(answer(409, R"({"message":"m"})"))), "[409] m");
}

}  // namespace
}  // namespace calvane
