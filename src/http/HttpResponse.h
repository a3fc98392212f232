#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

namespace calvane {

// One answer of the server. The HTTP layer adds content-length and connection itself.
struct HttpResponse {
  int status = 200;
  QByteArray contentType;
  QByteArray body;
  QList<std::pair<QByteArray, QByteArray>> headers;  // further headers, sent as given

  bool operator==(const HttpResponse&) const = default;

  static HttpResponse text(int status, const QString& text);
  static HttpResponse json(int status, const QJsonObject& object);
};

// The one answer form of the routes: {"message": message[, "code": code]} when a message is given,
// else the data map, else {}; as UTF-8 JSON with "content-type: application/json".
HttpResponse jsonResponse(int status, const std::optional<QString>& message = std::nullopt,
                          const std::optional<QString>& code = std::nullopt,
                          const std::optional<QJsonObject>& data = std::nullopt);

// "OK", "Not Found", ...; empty for a status it does not know.
QByteArray httpReasonPhrase(int status);

// The status line and headers of a response, ending with the blank line.
QByteArray serializeResponseHead(const HttpResponse& response, qint64 contentLength, bool keepAlive);

}  // namespace calvane
