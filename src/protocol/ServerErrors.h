#pragma once

#include <QString>
#include <exception>
#include <stdexcept>

#include "http/HttpResponse.h"

namespace calvane {

// Wire codes of the error bodies.
inline const QString kCodeBadRequest = QStringLiteral("BAD_REQUEST");
inline const QString kCodeSessionInvalid = QStringLiteral("SESSION_INVALID");
inline const QString kCodeTokenInvalid = QStringLiteral("TOKEN_INVALID");
inline const QString kCodeSizeMismatch = QStringLiteral("SIZE_MISMATCH");
inline const QString kCodeWriteFailed = QStringLiteral("WRITE_FAILED");

// An error answer that a step decided on: the route answers it as it stands.
struct HandlerError {
  int status = 500;
  QString message;
  QString code;
  bool operator==(const HandlerError&) const = default;
};

// The JSON error answer of a HandlerError: {"message", "code"} (no "code" member when it is empty).
HttpResponse toResponse(const HandlerError& error);

// A failed upload with its wire code.
class UploadException : public std::runtime_error {
 public:
  UploadException(QString code, QString message)
      : std::runtime_error(message.toStdString()), m_code(std::move(code)), m_message(std::move(message)) {}
  const QString& code() const { return m_code; }
  const QString& message() const { return m_message; }

 private:
  QString m_code;
  QString m_message;
};

// The receive session vanished, was replaced or stopped sending while a file was being written.
class SessionInvalidException : public std::runtime_error {
 public:
  SessionInvalidException() : std::runtime_error("Server is in invalid state") {}
};

// What a failed upload answers.
struct ErrorInfo {
  QString code;
  QString message;
  bool operator==(const ErrorInfo&) const = default;
};

// UploadException: its code and message; SessionInvalidException: "SESSION_INVALID" with "Server is in
// invalid state"; anything else: "WRITE_FAILED" with the failure's text.
ErrorInfo errorInfoOf(std::exception_ptr failure);
ErrorInfo errorInfoOf(const std::exception& failure);

}  // namespace calvane
