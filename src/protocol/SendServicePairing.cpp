#include <QPointer>
#include <QUrl>

#include "common/DecodeError.h"
#include "common/Utils.h"
#include "i18n/LocaleSettings.h"
#include "protocol/SendRequests.h"
#include "protocol/SendService.h"
#include "security/FavoritesNotifier.h"
#include "security/HttpClients.h"
#include "settings/SettingsNotifier.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

namespace {

QString text(const QString& key, const QString& device, const QHash<QString, QString>& more = {}) {
  QHash<QString, QString> params = more;
  params.insert(u"device"_s, device);
  return LocaleSettings::instance().currentTranslations()->text(key, params);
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

QCoro::Task<> SendService::pair(Device device, bool confirm) {
  QPointer<SendService> self(this);
  if (confirm && mounted() && m_seams.confirmPairing) {
    const std::optional<bool> approved = co_await m_seams.confirmPairing(buildPairConfirmSheet(device));
    if (!self || !approved.value_or(false)) co_return;
  }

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
  if (describeFailure) {
    co_await onPairFailure(device, displayName, describeFailure);
    co_return;
  }
  log(u"[TCP] Sending /PAIR to "_s + device.alias + u", "_s + device.ip);
  noticeInfo(text(u"pairingRequestSentTo"_s, displayName));
  PeerCall call = co_await postToDevice(ApiRoute::pair, device, body, makeCancelHandle());
  if (!self) co_return;
  if (call.failure) {
    co_await onPairFailure(device, displayName, call.failure);
    co_return;
  }
  const std::optional<PeerResponse>& response = call.response;

  log(u"[TCP] Pairing response from "_s + device.alias + u": "_s + QString::number(response->status));
  if (response->status != 200) {
    noticeError(text(u"pairingFailedWithError"_s, displayName, {{u"code"_s, QString::number(response->status)}}));
    co_return;
  }
  PairDto answer;
  try {
    answer = PairDto::fromJson(response->jsonObject());
  } catch (const DecodeError&) {
    noticeError(text(u"pairingFailedInvalidResponse"_s, displayName));
    co_return;
  }
  if (answer.info.fingerprint.toLower() != device.fingerprint.toLower()) {
    log(u"[TCP] Pairing fingerprint mismatch from "_s + device.alias + u": expected "_s + device.fingerprint +
        u", got "_s + answer.info.fingerprint);
    noticeError(text(u"pairingFailedInvalidResponse"_s, displayName));
    co_return;
  }
  std::exception_ptr failure;
  try {
    co_await favorites().dispatch(AddOrReplaceFavoriteAction{candidate.withPairId(answer.pairId)});
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    // The pairing was approved but could not be stored: say so rather than claim success.
    log(u"[TCP] Error while pairing with "_s + device.alias + u": "_s + describeRequestError(failure));
    noticeError(describeRequestError(failure));
    co_return;
  }
  noticeInfo(text(u"pairedWith"_s, displayName));
}

QCoro::Task<> SendService::onPairFailure(Device device, QString displayName, std::exception_ptr failure) {
  QPointer<SendService> self(this);
  const QString errorText = describeRequestError(failure);
  log(u"[TCP] Error while pairing with "_s + device.alias + u": "_s + errorText);
  const PeerHttpError* http = asHttpError(failure);
  if (!http) {
    noticeError(errorText);
    co_return;
  }
  switch (answerStatus(http)) {
    case 403: noticeError(text(u"pairingRequestDeclined"_s, displayName)); co_return;
    case 409: noticeError(text(u"busyWithAnotherRequest"_s, displayName)); co_return;
    case 429: noticeInfo(text(u"waitingForApprovalOn"_s, displayName)); co_return;
    default: break;
  }
  if (http->isConnectionFailure()) {
    co_await noticeUnreachable(device, displayName, errorText);
    co_return;
  }
  noticeError(displayName + u": "_s + errorText);
}

QCoro::Task<> SendService::requestCapture(Device device, int captureMode, std::optional<FavoriteDevice> favorite,
                                          std::optional<int> monitor) {
  QPointer<SendService> self(this);
  if (!favorite || !favorite->pairId) {
    co_await pair(device, true);
    co_return;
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
    co_return;
  }
  log(u"[TCP] Sending /CAPTURE:"_s + (captureMode != 0 ? u"WINDOW"_s : u"SCREEN"_s) + u" to "_s + device.alias +
      u", "_s + device.ip);
  PeerCall call = co_await postToDevice(ApiRoute::capture, device, body, makeCancelHandle());
  if (!self) co_return;
  if (call.failure) {
    co_await onCaptureFailure(device, displayName, call.failure);
    co_return;
  }
  const std::optional<PeerResponse>& response = call.response;
  log(u"[TCP] Capture response from "_s + device.alias + u": "_s + QString::number(response->status));
}

QCoro::Task<> SendService::onCaptureFailure(Device device, QString displayName, std::exception_ptr failure) {
  QPointer<SendService> self(this);
  const QString errorText = describeRequestError(failure);
  log(u"[TCP] Error /CAPTURE "_s + device.alias + u": "_s + errorText);
  const PeerHttpError* http = asHttpError(failure);
  if (!http) co_return;
  switch (answerStatus(http)) {
    case 401:
      noticeError(text(u"devicesNotPaired"_s, displayName));
      retryPairingLater(device);  // runs on by itself; the capture is over
      co_return;
    case 403: noticeError(text(u"capturePermissionMissing"_s, displayName)); co_return;
    case 409: noticeError(text(u"blockedByAnotherSession"_s, displayName)); co_return;
    default: break;
  }
  if (http->isConnectionFailure()) {
    co_await noticeUnreachable(device, displayName, errorText);
    co_return;
  }
  noticeError(errorText);
}

QCoro::Task<> SendService::retryPairingLater(Device device) {
  QPointer<SendService> self(this);
  co_await m_seams.delay(2000);
  if (!self) co_return;
  co_await pair(device, true);
}

QCoro::Task<> SendService::captureTarget(Device device, std::optional<int> monitor) {
  QPointer<SendService> self(this);
  const std::optional<FavoriteDevice> favorite = favorites().findByFingerprint(device.fingerprint);
  co_await requestCapture(device, m_container.read(settingsProvider).state().captureMode, favorite, monitor);
  if (!self || !favorite) co_return;
  // The favourite as it stands now: the request may have paired the device meanwhile, and a copy taken
  // before it would undo that pairing.
  const std::optional<FavoriteDevice> current = favorites().findByFingerprint(device.fingerprint);
  if (!current || current->monitor == monitor) co_return;
  try {
    co_await favorites().dispatch(AddOrReplaceFavoriteAction{current->withMonitor(monitor)});
  } catch (const std::exception& e) {
    if (self) log(u"[TCP] Could not remember the monitor of "_s + device.alias + u": "_s + QString::fromUtf8(e.what()));
  }
}

QCoro::Task<> SendService::sendNotify(QString notice, QString pairId, Device target) {
  QPointer<SendService> self(this);
  const NotifyDto body{pairId, NotifyDto::kCaptureFailed, notice};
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

QCoro::Task<> SendService::noticeUnreachable(Device device, QString displayName, QString errorText) {
  QPointer<SendService> self(this);
  const bool answers = co_await stillAnswers(device);
  if (!self) co_return;
  noticeError(answers ? errorText : text(u"deviceOffline"_s, displayName));
}

}  // namespace calvane
