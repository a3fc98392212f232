#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>

#include "http/HttpRequest.h"
#include "http/HttpResponse.h"
#include "model/FavoriteDevice.h"
#include "model/WireRecords.h"
#include "protocol/RateLimiter.h"
#include "protocol/RouteOptions.h"
#include "protocol/ServerContext.h"

namespace calvane {

class FavoritesNotifier;
class ServerDiscovery;

// The discovery and pairing routes: info, hello, pair and notify. hello and pair act only for a caller
// whose certificate's fingerprint is the one it claims (else 403); notify only for a caller whose
// certificate is that of the favourite its pair id names (else 401).
class DiscoveryRoutes : public QObject {
  Q_OBJECT
 public:
  DiscoveryRoutes(ServerContext context, const ServerRouteOptions& options, QObject* parent = nullptr);

  QCoro::Task<HttpResponse> handleInfo(HttpRequest& request, RouteParams params);
  QCoro::Task<HttpResponse> handleHello(HttpRequest& request, RouteParams params);
  QCoro::Task<HttpResponse> handlePair(HttpRequest& request, RouteParams params);
  QCoro::Task<HttpResponse> handleNotify(HttpRequest& request);

  // The user's decision on the waiting pairing request; only the first one counts.
  void answerPairRequest(bool decision);

  RateLimiter& infoLimiter() { return m_infoLimiter; }
  RateLimiter& pairLimiter() { return m_pairLimiter; }

 Q_SIGNALS:
  // A paired peer told us that the capture we asked it for failed (emitted on the next turn).
  void captureFailureNotified(const calvane::FavoriteDevice& favorite, const QString& reason);
  // A pairing request waits for this installation's answer (emitted before the question is asked).
  void pairingRequestArrived();

 private:
  RegisterDto ownDescription(const RouteParams& params) const;
  FavoriteDevice pairCandidate(const PairDto& request, const QString& callerIp,
                               const RouteParams& params) const;
  void log(const QString& line) const { m_context.log(line); }
  FavoritesNotifier& favorites() const;
  ServerDiscovery& discovery() const;

  ServerContext m_context;
  std::chrono::milliseconds m_pairDecisionTimeout;
  RateLimiter m_infoLimiter;
  RateLimiter m_pairLimiter;
};

}  // namespace calvane
