#include <QPointer>
#include <QUrl>

#include "common/DecodeError.h"
#include "common/Utils.h"
#include "protocol/AwaitedCaptures.h"
#include "protocol/SendRequests.h"
#include "protocol/SendService.h"
#include "security/FavoritesNotifier.h"
#include "security/HttpClients.h"
#include "settings/SettingsNotifier.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

namespace {

RequestOutcome outcome(RequestResult result, const QString& displayName, int status = 0,
                       const QString& errorText = {}) {
  return RequestOutcome{result, displayName, status, errorText};
}

const PeerHttpError* asHttpError(const std::exception_ptr& failure) {
  try {
    std::rethrow_exception(failure);
  } catch (const PeerHttpError& e) {
    // The exception object lives as long as `failure` holds it.
    return &e;
  } catch (...) {
    return nullptr;
  }
}

int answerStatus(const PeerHttpError* error) {
  return error && error->response() ? error->response()->status : 0;
}

}  // namespace

QCoro::Task<bool> SendService::stillAnswers(const Device& device) {
  if (!m_seams.recheckDevice) co_return true;
  co_return co_await m_seams.recheckDevice(device);
}

QCoro::Task<RequestOutcome> SendService::pair(Device device, std::function<void(const QString&)> requestSent) {
  QPointer<SendService> self(this);
  const std::optional<FavoriteDevice> existing = favorites().findByFingerprint(device.fingerprint);
  const QString displayName = existing ? existing->displayName() : device.alias;
  const QString pairId = newPairId();
  FavoriteDevice candidate;
  candidate.id = pairId;
  candidate.fingerprint = device.fingerprint;
  candidate.ip = device.ip;
  candidate.port = device.port;
  candidate.alias = existing ? existing->alias : device.alias;
  candidate.editedAlias = existing ? existing->editedAlias : std::nullopt;
  candidate.deviceType = device.deviceType;
  candidate.deviceModel = device.deviceModel;
  candidate.allowCapture = existing ? existing->allowCapture : true;
  candidate.hideDevice = existing ? existing->hideDevice : false;

  QJsonObject body;
  std::exception_ptr describeFailure;
  try {
    body = PairDto{m_seams.thisDevice(), pairId}.toJson();
  } catch (...) {
    describeFailure = std::current_exception();
  }
  if (describeFailure) co_return co_await pairFailure(device, displayName, describeFailure);
  log(u"[TCP] Sending /PAIR to "_s + device.alias + u", "_s + device.ip);
  if (requestSent) requestSent(displayName);
  PeerCall call = co_await postToDevice(ApiRoute::pair, device, body, makeCancelHandle());
  if (!self) co_return outcome(RequestResult::abandoned, displayName);
  if (call.failure) co_return co_await pairFailure(device, displayName, call.failure);
  const std::optional<PeerResponse>& response = call.response;

  log(u"[TCP] Pairing response from "_s + device.alias + u": "_s + QString::number(response->status));
  if (response->status != 200)
    co_return outcome(RequestResult::answeredWithStatus, displayName, response->status);
  PairDto answer;
  try {
    answer = PairDto::fromJson(response->jsonObject());
  } catch (const DecodeError&) {
    co_return outcome(RequestResult::invalidResponse, displayName);
  }
  if (answer.info.fingerprint.toLower() != device.fingerprint.toLower()) {
    log(u"[TCP] Pairing fingerprint mismatch from "_s + device.alias + u": expected "_s + device.fingerprint +
        u", got "_s + answer.info.fingerprint);
    co_return outcome(RequestResult::invalidResponse, displayName);
  }
  std::exception_ptr failure;
  try {
    AddOrReplaceFavoriteAction store{candidate.withPairId(answer.pairId)};
    co_await favorites().dispatch(std::move(store));
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return outcome(RequestResult::abandoned, displayName);
  if (failure) {
    // The pairing was approved but could not be stored: say so rather than claim success.
    log(u"[TCP] Error while pairing with "_s + device.alias + u": "_s + describeRequestError(failure));
    co_return outcome(RequestResult::failed, displayName, 0, describeRequestError(failure));
  }
  co_return outcome(RequestResult::paired, displayName);
}

QCoro::Task<RequestOutcome> SendService::pairFailure(Device device, QString displayName,
                                                     std::exception_ptr failure) {
  const QString errorText = describeRequestError(failure);
  log(u"[TCP] Error while pairing with "_s + device.alias + u": "_s + errorText);
  const PeerHttpError* http = asHttpError(failure);
  if (!http) co_return outcome(RequestResult::failed, displayName, 0, errorText);
  const int status = answerStatus(http);
  switch (status) {
    case 403: co_return outcome(RequestResult::declined, displayName, status);
    case 409: co_return outcome(RequestResult::busy, displayName, status);
    case 429: co_return outcome(RequestResult::waitingForApproval, displayName, status);
    default: break;
  }
  if (http->isConnectionFailure()) co_return co_await unreachable(device, displayName, errorText);
  co_return outcome(RequestResult::failedOnDevice, displayName, status, errorText);
}

QCoro::Task<RequestOutcome> SendService::requestCapture(Device device, int captureMode,
                                                        std::optional<FavoriteDevice> favorite,
                                                        std::optional<int> monitor) {
  QPointer<SendService> self(this);
  if (!favorite || !favorite->pairId) {
    const QString name = favorite ? favorite->displayName() : device.alias;
    co_return outcome(RequestResult::needsPairing, name);
  }
  const QString displayName = favorite->displayName();
  QJsonObject body;
  try {
    CaptureDto capture;
    capture.pairId = *favorite->pairId;
    capture.captureId = compactUuid();
    capture.captureMode = captureMode;
    capture.monitor = monitor;
    capture.includeCursor = m_container.read(settingsProvider).state().includeCursor;
    body = capture.toJson();
  } catch (const std::exception& e) {
    log(u"[TCP] Error /CAPTURE "_s + device.alias + u": "_s + describeRequestError(e));
    co_return outcome(RequestResult::notSent, displayName);
  }
  log(u"[TCP] Sending /CAPTURE:"_s + (captureMode != 0 ? u"WINDOW"_s : u"SCREEN"_s) + u" to "_s + device.alias +
      u", "_s + device.ip);
  // The picture comes later, as an upload to our server; if it never does, the user is told. Awaited
  // from before the request leaves: the peer's pre-upload may overtake its answer.
  const auto awaited = m_container.readShared(awaitedCapturesProvider);
  awaited->expect(device.fingerprint, displayName);
  PeerCall call = co_await postToDevice(ApiRoute::capture, device, body, makeCancelHandle());
  if (!self || call.failure) awaited->settle(device.fingerprint);
  if (!self) co_return outcome(RequestResult::abandoned, displayName);
  if (call.failure) co_return co_await captureFailure(device, displayName, call.failure);
  const std::optional<PeerResponse>& response = call.response;
  log(u"[TCP] Capture response from "_s + device.alias + u": "_s + QString::number(response->status));
  co_return outcome(RequestResult::captureSent, displayName, response->status);
}

QCoro::Task<RequestOutcome> SendService::captureFailure(Device device, QString displayName,
                                                        std::exception_ptr failure) {
  const QString errorText = describeRequestError(failure);
  log(u"[TCP] Error /CAPTURE "_s + device.alias + u": "_s + errorText);
  const PeerHttpError* http = asHttpError(failure);
  if (!http) co_return outcome(RequestResult::notSent, displayName, 0, errorText);
  const int status = answerStatus(http);
  switch (status) {
    case 401: co_return outcome(RequestResult::notPaired, displayName, status);
    case 403: co_return outcome(RequestResult::noPermission, displayName, status);
    case 409: co_return outcome(RequestResult::blockedByAnotherSession, displayName, status);
    default: break;
  }
  if (http->isConnectionFailure()) co_return co_await unreachable(device, displayName, errorText);
  co_return outcome(RequestResult::failed, displayName, status, errorText);
}

QCoro::Task<> SendService::rememberMonitor(Device device, std::optional<int> monitor) {
  QPointer<SendService> self(this);
  // The favourite as it stands now: the request may have paired the device meanwhile, and a copy taken
  // before it would undo that pairing.
  const std::optional<FavoriteDevice> current = favorites().findByFingerprint(device.fingerprint);
  if (!current || current->monitor == monitor) co_return;
  try {
    AddOrReplaceFavoriteAction store{current->withMonitor(monitor)};
    co_await favorites().dispatch(std::move(store));
  } catch (const std::exception& e) {
    if (self) log(u"[TCP] Could not remember the monitor of "_s + device.alias + u": "_s + QString::fromUtf8(e.what()));
  }
}

QCoro::Task<> SendService::sendNotify(QString notice, QString pairId, Device target,
                                      std::optional<QString> reason) {
  QPointer<SendService> self(this);
  const NotifyDto body{pairId, NotifyDto::kCaptureFailed, notice, std::move(reason)};
  log(u"[TCP] Sending /NOTIFY:"_s + QString::number(body.code) + u" to "_s + target.alias + u", "_s + target.ip);
  PeerCall call = co_await postToDevice(ApiRoute::notify, target, body.toJson(), makeCancelHandle());
  if (self && call.failure) log(u"[TCP] Error /NOTIFY "_s + target.alias + u": "_s + describeRequestError(call.failure));
}

QCoro::Task<SendService::PeerCall> SendService::postToDevice(ApiRoute route, Device device, QJsonObject body,
                                                            CancelHandle cancel) {
  PeerCall call;
  try {
    expectPeerFingerprint(device);
    call.response = co_await clients().longClient().postJson(QUrl(deviceRouteUrl(route, device)), body, cancel);
  } catch (...) {
    call.failure = std::current_exception();
  }
  co_return call;
}

QCoro::Task<RequestOutcome> SendService::unreachable(Device device, QString displayName, QString errorText) {
  QPointer<SendService> self(this);
  const bool answers = co_await stillAnswers(device);
  if (!self) co_return outcome(RequestResult::abandoned, displayName);
  co_return answers ? outcome(RequestResult::failed, displayName, 0, errorText)
                    : outcome(RequestResult::offline, displayName, 0, errorText);
}

}  // namespace calvane
