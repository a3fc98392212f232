/*
 * Builds text and JSON answers and writes the status line and headers that go before a body.
 */
#include "http/HttpResponse.h"

#include <QJsonDocument>

namespace calvane {

HttpResponse HttpResponse::text(int status, const QString& text) {
  return HttpResponse{status, "text/plain; charset=utf-8", text.toUtf8(), {}};
}

HttpResponse HttpResponse::json(int status, const QJsonObject& object) {
  return HttpResponse{status, "application/json", QJsonDocument(object).toJson(QJsonDocument::Compact), {}};
}

// A message takes precedence over data, even when it is an empty string. A code without a message
// is dropped.
HttpResponse jsonResponse(int status, const std::optional<QString>& message,
                          const std::optional<QString>& code, const std::optional<QJsonObject>& data) {
  if (message) {
    QJsonObject body{{QStringLiteral("message"), *message}};
    if (code) body.insert(QStringLiteral("code"), *code);
    return HttpResponse::json(status, body);
  }
  return HttpResponse::json(status, data.value_or(QJsonObject{}));
}

QByteArray httpReasonPhrase(int status) {
  switch (status) {
    case 100:
      return "Continue";
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 400:
      return "Bad Request";
    case 401:
      return "Unauthorized";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 405:
      return "Method Not Allowed";
    case 408:
      return "Request Timeout";
    case 409:
      return "Conflict";
    case 412:
      return "Precondition Failed";
    case 413:
      return "Payload Too Large";
    case 417:
      return "Expectation Failed";
    case 429:
      return "Too Many Requests";
    case 431:
      return "Request Header Fields Too Large";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return {};
  }
}

// The length comes from the caller; response.body is not looked at.
QByteArray serializeResponseHead(const HttpResponse& response, qint64 contentLength, bool keepAlive) {
  QByteArray head;
  head.reserve(160);
  // A status without a known phrase keeps the space after the number, which the status line syntax
  // requires: 418 gives "HTTP/1.1 418 " and the line end.
  head +=
      "HTTP/1.1 " + QByteArray::number(response.status) + ' ' + httpReasonPhrase(response.status) + "\r\n";
  if (!response.contentType.isEmpty()) head += "content-type: " + response.contentType + "\r\n";
  // The length and connection lines are added below regardless, so putting either name in
  // response.headers would send it twice.
  for (const auto& [name, value] : response.headers) head += name + ": " + value + "\r\n";
  head += "content-length: " + QByteArray::number(contentLength) + "\r\n";
  head += keepAlive ? "connection: keep-alive\r\n" : "connection: close\r\n";
  // The blank line ends the head; body bytes must follow it directly.
  head += "\r\n";
  return head;
}

}  // namespace calvane
