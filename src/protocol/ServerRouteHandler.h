#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

#include "http/HttpRequest.h"
#include "http/HttpResponse.h"
#include "model/FavoriteDevice.h"
#include "protocol/CaptureRoutes.h"
#include "protocol/DiscoveryRoutes.h"
#include "protocol/RateLimiter.h"
#include "protocol/ReceiveRoutes.h"
#include "protocol/ReceiveSessionState.h"
#include "protocol/RouteOptions.h"
#include "protocol/ServerContext.h"

namespace calvane {

// Owns the server's route groups (discovery and pairing, capture, receive) and serves the
// single-instance route; what the groups report comes out of its signals. It lives as long as the
// server's notifier, so the receive group's serial queue and every rate-limit bucket carry over from one
// start to the next; the receive session and its watchdog end with every stop.
//
// Identity: the server asks every caller for a certificate without requiring one; each group checks
// the certificate its routes need.
class ServerRouteHandler : public QObject {
  Q_OBJECT
 public:
  ServerRouteHandler(ServerContext context, ServerRouteOptions options = {}, QObject* parent = nullptr);
  ~ServerRouteHandler() override;

  DiscoveryRoutes& discoveryRoutes() { return m_discovery; }
  CaptureRoutes& captureRoutes() { return m_capture; }
  ReceiveRoutes& receiveRoutes() { return m_receive; }

  // The single-instance route: 200 {} to a loopback caller with the show token (the window comes
  // forward), 403 {} otherwise.
  QCoro::Task<HttpResponse> handleShow(HttpRequest& request);

  // The user's decision on the waiting pairing request; only the first one counts.
  void answerPairRequest(bool decision) { m_discovery.answerPairRequest(decision); }

  // Ends the receive session (only the one with this id, when given).
  QCoro::Task<> endSession(std::optional<QString> sessionId = std::nullopt) {
    return m_receive.endSession(std::move(sessionId));
  }
  void startWatchdog(const QString& sessionId) { m_receive.startWatchdog(sessionId); }
  ReceiveWatchdog& watchdog() { return m_receive.watchdog(); }
  void afterSessionStep(const std::optional<ReceiveSessionState>& finishedSession) {
    m_receive.afterSessionStep(finishedSession);
  }

  RateLimiter& infoLimiter() { return m_discovery.infoLimiter(); }
  RateLimiter& pairLimiter() { return m_discovery.pairLimiter(); }
  RateLimiter& captureLimiter() { return m_sessionLimiter; }

  // What happened at the routes, for whoever shows it. Each is emitted on the event loop's turn after
  // the answer went out, except pairingRequestArrived, which comes before the question is asked.
 Q_SIGNALS:
  // A receive session ended with every file done and is gone from the state; the pictures that went
  // through are in the gallery.
  void receiveSessionFinished(const calvane::ReceiveSessionState& session);
  // A paired peer told us that the capture we asked it for failed, and why when it said so (one line,
  // bounded in length; empty when it did not say).
  void captureFailureNotified(const calvane::FavoriteDevice& favorite, const QString& reason);
  // A pairing request waits for this installation's answer.
  void pairingRequestArrived();
  // Another start of the application on this computer asked this one to come forward (the show route).
  void showRequested();

 private:
  ServerContext m_context;
  // One bucket for capture and pre-upload, the requests that lead to a receive session.
  RateLimiter m_sessionLimiter;
  DiscoveryRoutes m_discovery;
  CaptureRoutes m_capture;
  ReceiveRoutes m_receive;
};

}  // namespace calvane
