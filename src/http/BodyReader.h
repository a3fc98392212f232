#pragma once

#include <QCoroTask>
#include <QJsonObject>
#include <QString>
#include <optional>
#include <stdexcept>

#include "http/HttpRequest.h"

namespace calvane {

// The largest JSON request body the routes accept.
inline constexpr qint64 kMaxJsonBodyBytes = 65'536;

// The body was not valid UTF-8: a failure of the request (the HTTP layer answers 500), not a
// malformed body.
class BodyEncodingError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The whole body as text, or nothing when it is larger than `cap`: a declared length above the cap is
// refused without reading, and a body without one stops being read as soon as it passes the cap.
// Throws BodyEncodingError for bytes that are not UTF-8, HttpBodyError when the body cannot be read.
QCoro::Task<std::optional<QString>> readBodyLimited(HttpRequest& request, qint64 cap = kMaxJsonBodyBytes);

// The text as a JSON object, or nothing when it is not one.
std::optional<QJsonObject> parseJsonObject(const QString& text);

}  // namespace calvane
