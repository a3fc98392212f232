/*
 * Checks that the HTTPS listener answers by calling it over loopback as a client. The probe
 * carries our own fingerprint as deviceId, and the answer that counts as success is an HTTP error
 * status, so readiness is decided in an exception handler. A failed attempt overwrites the failure
 * text, and the last one ends up in the ServerReadinessError.
 */
#include <QUrl>
#include <QUrlQuery>
#include <memory>

#include "common/Utils.h"
#include "protocol/ApiRoute.h"
#include "protocol/ServerNotifier.h"
#include "security/PeerHttpClient.h"
#include "security/TlsFingerprintCache.h"

namespace calvane {

QCoro::Task<> waitUntilServerReady(QString ownFingerprint, int port, StoredSecurityContext identity,
                                   int tries, std::chrono::milliseconds delay,
                                   std::chrono::milliseconds connectTimeout) {
  QUrl url(routeUrl(ApiRoute::info, QStringLiteral("127.0.0.1"), port));
  QUrlQuery query;
  query.addQueryItem(QStringLiteral("deviceId"), ownFingerprint);
  url.setQuery(query);
  const QString probe = url.toString();

  QString lastFailure;
  for (int attempt = 1; attempt <= tries; ++attempt) {
    // A fresh client each time, which accepts only our own certificate at that address.
    auto fingerprints = std::make_shared<TlsFingerprintCache>();
    fingerprints->expectFingerprint(ownFingerprint, QStringLiteral("127.0.0.1"), port);
    auto client = createPeerHttpClient(connectTimeout, identity, fingerprints);
    bool ready = false;
    try {
      const PeerResponse response = co_await client->get(url);
      // A normal return is not a success either: ready stays false and the status is kept for the
      // final error.
      lastFailure =
          QStringLiteral("Unexpected HTTPS readiness response: %1 (%2)").arg(response.status).arg(probe);
    } catch (const PeerHttpError& error) {
      if (error.kind() == PeerHttpError::Kind::status && error.response()) {
        ready = error.response()->status == 412;
        lastFailure = QStringLiteral("Unexpected HTTPS readiness response: %1 (%2)")
                          .arg(error.response()->status)
                          .arg(probe);
      } else {
        lastFailure = error.message();
      }
    } catch (const std::exception& error) {
      lastFailure = QString::fromUtf8(error.what());
    }
    client->closeIdleConnections();
    client.reset();
    if (ready) co_return;
    // C++ forbids co_await inside a catch block, so the wait comes after the handlers. The last
    // attempt is not followed by one: 20 tries at 50 ms wait at most 19 times, 950 ms besides the
    // probes themselves.
    if (attempt < tries) co_await delayMillis(int(delay.count()));
  }
  // With tries below 1 the loop is skipped and nothing follows the colon.
  throw ServerReadinessError(QStringLiteral("HTTPS server did not become ready: ") + lastFailure, probe);
}

}  // namespace calvane
