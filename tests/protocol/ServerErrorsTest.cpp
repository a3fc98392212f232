/*
 * Checks the two halves of error reporting: a caught failure is turned into a code and a message,
 * and an answer is turned into a status with a JSON body. Both tests walk a table and name the row
 * on a mismatch.
 */
#include <gtest/gtest.h>

#include <QJsonDocument>

#include "protocol/ServerErrors.h"

using namespace calvane;

TEST(ServerErrors, FailuresBecomeCodesAndMessages) {
  struct Case {
    const char* name;
    // An exception_ptr can carry anything that can be thrown, which lets the last row hold a plain
    // int that has no what() text to report.
    std::exception_ptr failure;
    ErrorInfo expected;
  };
  // Upload and session failures keep their own codes; other failures fall back to WRITE_FAILED,
  // with the exception's text when there is one.
  const Case cases[] = {
      {"upload",
       std::make_exception_ptr(UploadException(kCodeSizeMismatch, "Size mismatch: expected 3, got 2")),
       {"SIZE_MISMATCH", "Size mismatch: expected 3, got 2"}},
      {"session",
       std::make_exception_ptr(SessionInvalidException()),
       {"SESSION_INVALID", "Server is in invalid state"}},
      {"other",
       std::make_exception_ptr(std::runtime_error("No space left on device")),
       {"WRITE_FAILED", "No space left on device"}},
      {"not an exception", std::make_exception_ptr(42), {"WRITE_FAILED", "Unknown error"}},
  };
  for (const auto& c : cases) EXPECT_EQ(errorInfoOf(c.failure), c.expected) << c.name;
}

TEST(ServerErrors, AnswersAreJsonInTheOneErrorForm) {
  struct Case {
    const char* name;
    HttpResponse response;
    int status;
    QByteArray body;
  };
  // Bodies are compared byte for byte. QJsonObject keeps its keys sorted, so "code" comes before
  // "message". An absent message or code leaves its key out, and an empty code in a HandlerError
  // counts as absent.
  const Case cases[] = {
      {"message", jsonResponse(429, "Too many requests"), 429, R"({"message":"Too many requests"})"},
      {"message and code", jsonResponse(400, "Missing parameters", "BAD_REQUEST"), 400,
       R"({"code":"BAD_REQUEST","message":"Missing parameters"})"},
      {"empty", jsonResponse(200), 200, "{}"},
      {"data", jsonResponse(200, std::nullopt, std::nullopt, QJsonObject{{"sessionId", "s1"}}), 200,
       R"({"sessionId":"s1"})"},
      {"handler error", toResponse(HandlerError{403, "Invalid token", "TOKEN_INVALID"}), 403,
       R"({"code":"TOKEN_INVALID","message":"Invalid token"})"},
      {"handler error without code", toResponse(HandlerError{409, "Blocked by another session", ""}), 409,
       R"({"message":"Blocked by another session"})"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.response.status, c.status) << c.name;
    EXPECT_EQ(c.response.contentType, "application/json") << c.name;
    EXPECT_EQ(c.response.body, c.body) << c.name;
  }
}
