#pragma once

#include <QCoroTask>
#include <QObject>

#include "http/HttpRequest.h"
#include "http/HttpResponse.h"
#include "protocol/RateLimiter.h"
#include "protocol/ServerContext.h"

namespace calvane {

// The capture route: a paired peer that may capture asks for a screenshot; the answer goes out at once
// and the capture responder takes the job on the next turn. Only for a caller whose certificate is
// that of the favourite its pair id names (else 401).
class CaptureRoutes : public QObject {
  Q_OBJECT
 public:
  // `sessionLimiter` is the bucket shared with pre-upload: both open (or lead to) a receive session.
  CaptureRoutes(ServerContext context, RateLimiter& sessionLimiter, QObject* parent = nullptr);

  QCoro::Task<HttpResponse> handleCapture(HttpRequest& request);

 private:
  void log(const QString& line) const { m_context.log(line); }

  ServerContext m_context;
  RateLimiter& m_sessionLimiter;
};

}  // namespace calvane
