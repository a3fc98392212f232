#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QObject>
#include <QString>
#include <optional>
#include <stdexcept>
#include <variant>

#include "common/DecodeError.h"
#include "http/BodyReader.h"
#include "http/HttpResponse.h"

namespace calvane::routes {

// The answers that several routes share, worded as peers expect them.
inline HttpResponse tooManyRequests() { return jsonResponse(429, QStringLiteral("Too many requests")); }
inline HttpResponse bodyTooLarge() { return jsonResponse(413, QStringLiteral("Request body too large")); }
inline HttpResponse bodyMalformed() { return jsonResponse(400, QStringLiteral("Request body malformed")); }
inline HttpResponse notAvailable() { return jsonResponse(404, QStringLiteral("Not available")); }
inline HttpResponse selfDiscovered() { return jsonResponse(412, QStringLiteral("Self-discovered")); }
inline HttpResponse notAllowed() { return jsonResponse(405, QStringLiteral("Not allowed")); }
inline HttpResponse blockedByAnotherSession(int status = 409) {
  return jsonResponse(status, QStringLiteral("Blocked by another session"));
}
inline HttpResponse unpairedDevices() { return jsonResponse(401, QStringLiteral("Unpaired devices")); }
inline HttpResponse noPermission() { return jsonResponse(403, QStringLiteral("No permission")); }
// The caller claims an identity that the certificate it presented does not prove.
inline HttpResponse fingerprintMismatch() {
  return jsonResponse(403, QStringLiteral("Certificate does not match fingerprint"));
}
inline HttpResponse okMessage() { return jsonResponse(200, QStringLiteral("OK")); }
inline HttpResponse emptyOk() { return jsonResponse(200); }
inline HttpResponse data(int status, const QJsonObject& object) {
  return jsonResponse(status, std::nullopt, std::nullopt, object);
}

// A body as the record, or nothing when it is no JSON object or does not decode.
template <class Dto>
std::optional<Dto> decodeBody(const QString& text) {
  const auto json = parseJsonObject(text);
  if (!json) return std::nullopt;
  try {
    return Dto::fromJson(*json);
  } catch (const DecodeError&) {
    return std::nullopt;
  }
}

// The JSON body as the record, or the answer that refuses it: 413 "Request body too large" past the
// cap, 400 "Request body malformed" when it does not decode. Bytes that are not UTF-8 throw (500).
template <class Dto>
QCoro::Task<std::variant<Dto, HttpResponse>> readJsonBody(HttpRequest& request) {
  using Result = std::variant<Dto, HttpResponse>;
  const auto body = co_await readBodyLimited(request);
  if (!body) co_return Result(bodyTooLarge());
  auto dto = decodeBody<Dto>(*body);
  if (!dto) co_return Result(bodyMalformed());
  co_return Result(std::move(*dto));
}

// After a wait in a route: the route handler went away with the container (the application is
// ending), so nothing of it may be touched; the HTTP layer answers 500.
inline void ensureAlive(const QObject* handler) {
  if (!handler) throw std::runtime_error("The server's route handler is gone");
}

// Fingerprints are compared in lower case: a claim against what a certificate proves.
inline bool sameFingerprint(const QString& a, const QString& b) {
  return !a.isEmpty() && a.compare(b, Qt::CaseInsensitive) == 0;
}

}  // namespace calvane::routes
