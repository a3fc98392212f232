/*
 * Turns failures into what a client is told: a HandlerError becomes a JSON answer directly, while
 * an exception is first sorted by its type into a code and a message.
 */
#include "protocol/ServerErrors.h"

namespace calvane {

HttpResponse toResponse(const HandlerError& error) {
  return jsonResponse(error.status, error.message,
                      error.code.isEmpty() ? std::nullopt : std::optional<QString>(error.code));
}

ErrorInfo errorInfoOf(const std::exception& failure) {
  if (const auto* upload = dynamic_cast<const UploadException*>(&failure))
    return ErrorInfo{upload->code(), upload->message()};
  if (dynamic_cast<const SessionInvalidException*>(&failure))
    return ErrorInfo{kCodeSessionInvalid, QStringLiteral("Server is in invalid state")};
  return ErrorInfo{kCodeWriteFailed, QString::fromUtf8(failure.what())};
}

// Rethrowing gives access to the exception object, whose type the other overload tests. A null
// pointer, or a thrown value that is no std::exception, ends at "Unknown error".
ErrorInfo errorInfoOf(std::exception_ptr failure) {
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const std::exception& e) {
    return errorInfoOf(e);
  } catch (...) {
  }
  return ErrorInfo{kCodeWriteFailed, QStringLiteral("Unknown error")};
}

}  // namespace calvane
