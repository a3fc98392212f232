// The discovery and pairing routes: info, hello, pair and notify.

#include "protocol/DiscoveryRoutes.h"

#include <QPointer>
#include <QTimer>
#include <memory>

#include "common/Log.h"
#include "http/HttpConnection.h"
#include "model/Device.h"
#include "protocol/AwaitedCaptures.h"
#include "protocol/PairingDecision.h"
#include "protocol/RouteAnswers.h"
#include "protocol/ServerDiscovery.h"
#include "security/FavoritesNotifier.h"
#include "settings/DeviceRawInfo.h"
#include "settings/SettingsNotifier.h"

namespace calvane {

using namespace routes;

namespace {

bool speaksOurProtocol(const RegisterDto& dto) { return dto.version.startsWith(QLatin1Char('S')); }

}  // namespace

DiscoveryRoutes::DiscoveryRoutes(ServerContext context, const ServerRouteOptions& options, QObject* parent)
    : QObject(parent),
      m_context(context),
      m_pairDecisionTimeout(options.pairDecisionTimeout),
      m_infoLimiter(60, std::chrono::seconds(60), options.clock),
      m_pairLimiter(10, std::chrono::seconds(60), options.clock) {}

RegisterDto DiscoveryRoutes::ownDescription(const RouteParams& params) const {
  const auto& device = m_context.container().read(deviceRawInfoProvider);
  return RegisterDto{params.alias,       device.deviceModel, device.deviceType,
                     params.fingerprint, params.port,        QString::fromLatin1(kProtocolVersion),
                     device.monitorCount};
}

FavoritesNotifier& DiscoveryRoutes::favorites() const {
  return m_context.container().read(favoritesProvider);
}
ServerDiscovery& DiscoveryRoutes::discovery() const {
  return m_context.container().read(serverDiscoveryProvider);
}

QCoro::Task<HttpResponse> DiscoveryRoutes::handleInfo(HttpRequest& request, RouteParams params) {
  const QString ip = callerIpOf(request);
  if (!m_infoLimiter.tryAcquire(ip)) co_return tooManyRequests();
  const auto deviceId = request.queryValue(QStringLiteral("deviceId"));
  if (deviceId && sameFingerprint(*deviceId, params.fingerprint)) co_return selfDiscovered();
  if (!discovery().isDiscoverable()) co_return notAvailable();

  if (request.hasQueryValue(QStringLiteral("announce"))) {
    std::optional<int> port = params.port;
    if (const auto text = request.queryValue(QStringLiteral("port"))) {
      bool ok = false;
      const int value = text->toInt(&ok);
      port = ok ? std::optional<int>(value) : std::nullopt;
    }
    log(QStringLiteral("[TCP] Received /INFO from %1:%2")
            .arg(ip, port ? QString::number(*port) : QStringLiteral("invalid")));
    if (port && *port >= 1 && *port <= 65535) {
      QTimer::singleShot(0, this,
                         [this, ip, port = *port, deviceId] { discovery().probeBack(ip, port, deviceId); });
    }
  }
  co_return data(200, ownDescription(params).toJson());
}

QCoro::Task<HttpResponse> DiscoveryRoutes::handleHello(HttpRequest& request, RouteParams params) {
  QPointer self(this);
  const QString ip = callerIpOf(request);
  auto read = co_await readJsonBody<RegisterDto>(request);
  ensureAlive(self);
  if (const auto* refused = std::get_if<HttpResponse>(&read)) co_return *refused;
  const RegisterDto dto = std::get<RegisterDto>(std::move(read));
  if (!sameFingerprint(dto.fingerprint, request.peerFingerprint())) co_return fingerprintMismatch();
  if (sameFingerprint(dto.fingerprint, params.fingerprint)) co_return selfDiscovered();
  if (!speaksOurProtocol(dto)) co_return notAllowed();
  if (!discovery().isDiscoverable()) co_return notAvailable();
  if (!dto.port || *dto.port < 1 || *dto.port > 65535) {
    co_return jsonResponse(400, QStringLiteral("Sender port is invalid"));
  }

  const Device device = Device::fromRegisterDto(dto, ip, *dto.port);
  log(QStringLiteral("[TCP] Received /HELLO from %1, %2:%3").arg(dto.alias, ip).arg(device.port));
  discovery().registerDevice(device);
  UpdateFavoriteEndpointAction update{device.fingerprint, device.alias, ip, device.port};
  co_await favorites().dispatch(std::move(update));
  ensureAlive(self);
  co_return data(200, ownDescription(params).toJson());
}

FavoriteDevice DiscoveryRoutes::pairCandidate(const PairDto& request, const QString& callerIp,
                                              const RouteParams& params) const {
  const auto& info = request.info;
  const auto existing = favorites().findByFingerprint(info.fingerprint);
  FavoriteDevice candidate;
  candidate.id = newPairId();
  candidate.fingerprint = info.fingerprint;
  candidate.ip = callerIp;
  candidate.port = info.port.value_or(params.port);
  candidate.alias = info.alias;
  candidate.editedAlias = existing ? existing->editedAlias : std::nullopt;
  candidate.deviceType = info.deviceType.value_or(DeviceType::unknown);
  candidate.deviceModel = info.deviceModel;
  candidate.pairId = request.pairId;
  candidate.allowCapture = existing ? existing->allowCapture : true;
  candidate.hideDevice = existing ? existing->hideDevice : false;
  return candidate;
}

QCoro::Task<HttpResponse> DiscoveryRoutes::handlePair(HttpRequest& request, RouteParams params) {
  QPointer self(this);
  const QString ip = callerIpOf(request);
  if (!m_pairLimiter.tryAcquire(ip)) co_return tooManyRequests();
  if (!discovery().isDiscoverable()) co_return notAvailable();
  auto read = co_await readJsonBody<PairDto>(request);
  ensureAlive(self);
  if (const auto* refused = std::get_if<HttpResponse>(&read)) co_return *refused;
  const PairDto dto = std::get<PairDto>(std::move(read));
  const RegisterDto& info = dto.info;
  if (!sameFingerprint(info.fingerprint, request.peerFingerprint())) co_return fingerprintMismatch();
  const auto& state = m_context.stateOrNull();
  if (!state) co_return notAvailable();
  if (state->pairResponseHandler) {
    co_return blockedByAnotherSession(state->pairFingerprint == info.fingerprint ? 429 : 409);
  }
  if (!speaksOurProtocol(info)) co_return notAllowed();
  if (m_context.container().read(settingsProvider).state().blockUnpaired) {
    const auto favorite = favorites().findByFingerprint(info.fingerprint);
    if (!favorite || !favorite->pairId) co_return notAvailable();
  }

  log(QStringLiteral("[TCP] Received /PAIR from %1, %2").arg(info.alias, ip));
  const auto withdrawnAnswer = [&] {
    log(QStringLiteral("[TCP] Pairing request from %1, %2 withdrawn: the requester hung up")
            .arg(info.alias, ip));
    return jsonResponse(403, QStringLiteral("Pairing request declined"));  // nobody is left to read it
  };
  // A requester that hung up while its body was being read (its last bytes and the close came
  // together) told nobody: the request is withdrawn before it takes the pairing slot or raises the page.
  if (request.isCallerGone()) co_return withdrawnAnswer();
  const auto channel = std::make_shared<DecisionChannel>();
  m_context.update([&](const ServerState& s) {
    return s.withPairResponseHandler(channel).withPairFingerprint(info.fingerprint);
  });

  // A requester that hangs up from now on has withdrawn its request: the channel closes, which takes
  // the question (the pairing page) away, and the pairing slot is free for the next device at once.
  const auto withdrawn = std::make_shared<bool>(false);
  if (auto* connection = qobject_cast<HttpConnection*>(request.connection())) {
    connect(connection, &HttpConnection::peerGone, channel.get(), [withdrawn, open = channel.get()] {
      *withdrawn = true;
      open->close();
    });
  }

  Q_EMIT pairingRequestArrived();
  const FavoriteDevice candidate = pairCandidate(dto, ip, params);

  // Holds the decision seam for as long as the question is shown, even if the container lets go of it.
  const auto decision = m_context.container().readShared(pairingDecisionProvider);
  std::exception_ptr failure;
  std::optional<bool> approved;
  try {
    if (decision->canAsk()) {
      PairingQuestion question{dto, candidate, ip};
      const auto answer = co_await decision->ask(std::move(question));
      if (answer) channel->deliver(*answer);
    }
    approved = co_await channel->take(m_pairDecisionTimeout);
  } catch (...) {
    failure = std::current_exception();
  }
  channel->close();
  ensureAlive(self);
  // Only our own request is cleared: after a restart another one may be waiting by now.
  m_context.update([&](const ServerState& s) {
    if (s.pairResponseHandler != channel) return s;
    return s.withPairResponseHandler(nullptr).withPairFingerprint(std::nullopt);
  });
  if (failure) std::rethrow_exception(failure);

  if (*withdrawn && !approved) co_return withdrawnAnswer();
  if (approved.value_or(false)) {
    log(QStringLiteral("[TCP] Approved pairing with %1, %2").arg(info.alias, ip));
    co_return data(200, PairDto{ownDescription(params), candidate.id}.toJson());
  }
  log(QStringLiteral("[TCP] Declined pairing with %1, %2").arg(info.alias, ip));
  co_return jsonResponse(403, QStringLiteral("Pairing request declined"));
}

void DiscoveryRoutes::answerPairRequest(bool decision) {
  const auto& state = m_context.stateOrNull();
  if (!state || !state->pairResponseHandler) return;
  state->pairResponseHandler->deliver(decision);
}

QCoro::Task<HttpResponse> DiscoveryRoutes::handleNotify(HttpRequest& request) {
  QPointer self(this);
  const QString ip = callerIpOf(request);
  auto read = co_await readJsonBody<NotifyDto>(request);
  ensureAlive(self);
  if (const auto* refused = std::get_if<HttpResponse>(&read)) co_return *refused;
  const NotifyDto dto = std::get<NotifyDto>(std::move(read));
  log(QStringLiteral("[TCP] Received /NOTIFY:%1 from %2").arg(dto.code).arg(ip));
  const auto favorite = m_context.pairedFavorite(dto.pairId, request.peerFingerprint());
  if (!favorite) co_return unpairedDevices();

  if (dto.code == NotifyDto::kCaptureFailed) {
    // The failure is told by the peer itself: the capture is no longer awaited.
    m_context.container().read(awaitedCapturesProvider).settle(favorite->fingerprint);
    // The peer's words go into a notice: one line of bounded length.
    constexpr qsizetype kLongestReason = 300;
    QString reason = escapeControlCharacters(dto.reason.value_or(QString()).trimmed());
    if (reason.size() > kLongestReason) reason = reason.left(kLongestReason) + QChar(0x2026);
    QTimer::singleShot(0, this,
                       [this, failed = *favorite, reason] { Q_EMIT captureFailureNotified(failed, reason); });
  }
  co_return okMessage();
}

}  // namespace calvane
