/*
 * Sends pairing and capture requests to peers and reports how they ended as translated notices.
 * captureTarget() adds the favourite and the capture mode and goes through requestCapture(), which
 * may lead on to pair(); outcomes reach show(), where noticeFor() picks the text or decides on
 * silence. The coroutines hold a QPointer to the presenter and test it after a wait before they
 * touch members, because the presenter may be destroyed while they are suspended. Sent pairing
 * requests are counted by fingerprint, so overlapping requests to one device count as one open
 * state.
 */
#include "ui/devices/PeerRequestPresenter.h"

#include <QPointer>

#include "common/SnackBar.h"
#include "common/Utils.h"
#include "i18n/LocaleSettings.h"
#include "protocol/AwaitedCaptures.h"
#include "security/FavoritesNotifier.h"
#include "settings/SettingsNotifier.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

namespace {

// The device name is inserted last, so it wins over a "device" entry in `more`. The translations
// are fetched on every call, so a notice uses the language current when it is built.
QString text(const QString& key, const QString& device, const QHash<QString, QString>& more = {}) {
  QHash<QString, QString> params = more;
  params.insert(u"device"_s, device);
  return LocaleSettings::instance().currentTranslations()->text(key, params);
}

RequestNotice error(const QString& message) { return RequestNotice{message, true}; }
RequestNotice info(const QString& message) { return RequestNotice{message, false}; }

}  // namespace

PairConfirmation buildPairConfirmSheet(const Device& device) {
  const auto texts = LocaleSettings::instance().currentTranslations();
  return PairConfirmation{texts->text(u"pairWithQuestion"_s, {{u"device"_s, device.alias}}),
                          texts->text(u"pairingApprovedHint"_s), texts->text(u"sendPairingRequest"_s), false};
}

std::optional<RequestNotice> noticeFor(const RequestOutcome& outcome) {
  const QString& name = outcome.displayName;
  switch (outcome.result) {
    case RequestResult::paired: return info(text(u"pairedWith"_s, name));
    case RequestResult::declined: return error(text(u"pairingRequestDeclined"_s, name));
    case RequestResult::busy: return error(text(u"busyWithAnotherRequest"_s, name));
    case RequestResult::waitingForApproval: return info(text(u"waitingForApprovalOn"_s, name));
    // The status goes in as plain digits: 403 becomes the parameter code = "403".
    case RequestResult::answeredWithStatus:
      return error(text(u"pairingFailedWithError"_s, name, {{u"code"_s, QString::number(outcome.status)}}));
    case RequestResult::invalidResponse: return error(text(u"pairingFailedInvalidResponse"_s, name));
    case RequestResult::notPaired: return error(text(u"devicesNotPaired"_s, name));
    case RequestResult::noPermission: return error(text(u"capturePermissionMissing"_s, name));
    case RequestResult::blockedByAnotherSession: return error(text(u"blockedByAnotherSession"_s, name));
    case RequestResult::offline: return error(text(u"deviceOffline"_s, name));
    // This text comes from the outcome as it is and is not looked up in the translations.
    case RequestResult::failed: return error(outcome.errorText);
    case RequestResult::failedOnDevice: return error(name + u": "_s + outcome.errorText);
    // Silent outcomes. For needsPairing, requestCapture() goes on to pair(), which reports its own
    // result; a sent capture that brings nothing is reported later through the overdue signal.
    case RequestResult::captureSent:
    case RequestResult::needsPairing:
    case RequestResult::notSent:
    case RequestResult::abandoned: return std::nullopt;
  }
  return std::nullopt;
}

PeerRequestPresenter::PeerRequestPresenter(state::Container& container, PeerRequestSeams seams)
    : m_container(container), m_seams(std::move(seams)) {
  // Only empty seams get a default. These four are called without a test, and calling an empty
  // std::function throws; confirmPairing may stay empty because pair() tests it first.
  if (!m_seams.contextMounted) m_seams.contextMounted = [] { return snackBarHost() != nullptr; };
  if (!m_seams.showError) m_seams.showError = [](const QString& message) { showErrorSnackBar(message); };
  if (!m_seams.showInfo) m_seams.showInfo = [](const QString& message) { showInfoSnackBar(message); };
  if (!m_seams.delay) m_seams.delay = [](int ms) { return delayMillis(ms); };
  // A peer that accepted a capture and then sent nothing: the user learns that it failed.
  connect(&container.read(awaitedCapturesProvider), &AwaitedCaptures::overdue, this,
          [this](const QString&, const QString& displayName) {
            // The connection has `this` as its context, so Qt drops it with the presenter and the
            // captured pointer is valid whenever this runs.
            showNotice(error(text(u"captureFailed"_s, displayName)));
          });
}

bool PeerRequestPresenter::mounted() const { return m_seams.contextMounted(); }

void PeerRequestPresenter::showNotice(const RequestNotice& notice) const {
  // A notice that finds no context is dropped, not kept for later.
  if (!mounted()) return;
  if (notice.error) {
    m_seams.showError(notice.text);
  } else {
    m_seams.showInfo(notice.text);
  }
}

void PeerRequestPresenter::show(const RequestOutcome& outcome) const {
  if (const auto notice = noticeFor(outcome)) showNotice(*notice);
}

QCoro::Task<> PeerRequestPresenter::pair(Device device, bool confirm) {
  QPointer<PeerRequestPresenter> self(this);
  if (confirm && mounted() && m_seams.confirmPairing) {
    const std::optional<bool> approved = co_await m_seams.confirmPairing(buildPairConfirmSheet(device));
    // `self` is tested first because the sheet may outlast the presenter. An answer without a
    // value counts as a refusal.
    if (!self || !approved.value_or(false)) co_return;
  }
  // Shared ownership keeps the service alive in the coroutine frame while its request is awaited.
  const auto sender = m_container.readShared(sendServiceProvider);
  // Copied now because `device` is moved into the request below, while the fingerprint is still
  // needed afterwards.
  const QString fingerprint = device.fingerprint;
  // On the heap because the callback handed to the service and this coroutine both need the same
  // flag.
  const auto sent = std::make_shared<bool>(false);
  std::function<void(const QString&)> requestSent = [self, fingerprint, sent](const QString& displayName) {
    if (!self) return;
    *sent = true;
    self->setPairingOpen(fingerprint, true);
    self->showNotice(info(text(u"pairingRequestSentTo"_s, displayName)));
  };
  const RequestOutcome outcome = co_await sender->pair(std::move(device), std::move(requestSent));
  if (!self) co_return;
  // Closes only what the callback opened. If a first request waits (count 1) and a second one
  // fails before it is sent, an unconditional close would bring the count to 0 and end the first
  // one's wait.
  if (*sent) setPairingOpen(fingerprint, false);
  show(outcome);
}

void PeerRequestPresenter::setPairingOpen(const QString& fingerprint, bool open) {
  // Counted: a second request to the same device (answered at once) must not end the first one's wait.
  const bool wasOpen = isPairingOpen(fingerprint);
  // operator[] starts an unknown fingerprint at 0. Two requests count 0, 1, 2; the first answer
  // leaves 1 and no signal, the second reaches 0, removes the entry and emits. `count` refers into
  // the hash and must not be used after the removal.
  int& count = m_openPairings[fingerprint];
  count += open ? 1 : -1;
  if (count <= 0) m_openPairings.remove(fingerprint);
  if (wasOpen != isPairingOpen(fingerprint)) Q_EMIT openPairingsChanged();
}

QCoro::Task<> PeerRequestPresenter::requestCapture(Device device, int captureMode,
                                                   std::optional<FavoriteDevice> favorite,
                                                   std::optional<int> monitor) {
  QPointer<PeerRequestPresenter> self(this);
  const auto sender = m_container.readShared(sendServiceProvider);
  // `device` is passed without a move because both follow-ups below still need it.
  const RequestOutcome outcome = co_await sender->requestCapture(device, captureMode, favorite, monitor);
  if (!self) co_return;
  if (outcome.result == RequestResult::needsPairing) {
    co_await pair(std::move(device), true);
    co_return;
  }
  show(outcome);
  // The task is not awaited, so the caller gets control back without the delay and the pairing;
  // captureTarget() can store the monitor meanwhile.
  if (outcome.result == RequestResult::notPaired) retryPairingLater(std::move(device));  // runs on by itself
}

QCoro::Task<> PeerRequestPresenter::retryPairingLater(Device device) {
  QPointer<PeerRequestPresenter> self(this);
  co_await m_seams.delay(2000);
  if (!self) co_return;
  co_await pair(std::move(device), true);
}

QCoro::Task<> PeerRequestPresenter::captureTarget(Device device, std::optional<int> monitor) {
  QPointer<PeerRequestPresenter> self(this);
  // Looked up before the request, so this state of the favourites decides below, even if the list
  // changes while the capture runs.
  const std::optional<FavoriteDevice> favorite =
      m_container.read(favoritesProvider).findByFingerprint(device.fingerprint);
  const int mode = m_container.read(settingsProvider).state().captureMode;
  co_await requestCapture(device, mode, favorite, monitor);
  if (!self || !favorite) co_return;
  // Reached after refused and failed captures too, since the outcome is not looked at. The
  // container is a member reference, hence the test of `self` first.
  co_await m_container.read(sendServiceProvider).rememberMonitor(std::move(device), monitor);
}

}  // namespace calvane
