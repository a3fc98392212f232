#pragma once

#include <QCoroTask>
#include <QObject>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "model/Device.h"
#include "model/FavoriteDevice.h"
#include "protocol/SendService.h"
#include "state/Container.h"

namespace calvane {

// What the confirmation sheet of a pairing request shows; the screen that shows it answers true for
// its button and false or nothing for anything else.
struct PairConfirmation {
  QString title;  // "Pair with {device}?" with the device's own alias
  QString text;
  QString buttonLabel;
  bool errorStyle = false;
  bool operator==(const PairConfirmation&) const = default;
};
PairConfirmation buildPairConfirmSheet(const Device& device);

// The notice that tells how a request ended, in the current language; nothing when there is nothing
// to tell.
struct RequestNotice {
  QString text;
  bool error = true;
  bool operator==(const RequestNotice&) const = default;
};
std::optional<RequestNotice> noticeFor(const RequestOutcome& outcome);

// What the presenter needs of the window, each replaceable in tests. Every notice text is plain text (it
// may hold a peer's name): hosts must never interpret it as markup.
struct PeerRequestSeams {
  // Whether notices and sheets can be shown. Default: a snack-bar host is installed.
  std::function<bool()> contextMounted;
  // Shows the pairing sheet and gives its answer. Without one, requests go ahead without a sheet, as
  // they do while no context is mounted.
  std::function<QCoro::Task<std::optional<bool>>(PairConfirmation)> confirmPairing;
  std::function<void(const QString&)> showError;  // default: showErrorSnackBar
  std::function<void(const QString&)> showInfo;   // default: showInfoSnackBar
  // Waits before the pairing request that follows a capture refused for want of a pairing.
  std::function<QCoro::Task<>(int ms)> delay;
};

// The user's pairing and capture requests to peers: the confirmation sheet before a pairing request,
// the send service's request, and the notice for its outcome. A capture refused for want of a pairing
// is followed by a pairing request 2 s later; one for a device that was never paired becomes a pairing
// request at once. None of them throws.
//
// A pairing request that has been sent stays open until its answer or its failure comes (the peer's
// user may take minutes): isPairingOpen() tells so for a device, so screens can show that it waits.
class PeerRequestPresenter : public QObject {
  Q_OBJECT
 public:
  explicit PeerRequestPresenter(state::Container& container, PeerRequestSeams seams = {});

  // Whether a pairing request to the device with this fingerprint waits for its answer.
  bool isPairingOpen(const QString& fingerprint) const { return m_openPairings.value(fingerprint) > 0; }

  void setConfirmPairing(std::function<QCoro::Task<std::optional<bool>>(PairConfirmation)> confirm) {
    m_seams.confirmPairing = std::move(confirm);
  }

  QCoro::Task<> pair(Device device, bool confirm = true);
  QCoro::Task<> requestCapture(Device device, int captureMode, std::optional<FavoriteDevice> favorite,
                               std::optional<int> monitor);
  // The capture operation of the capture page's device list: requests the capture with the setting's
  // mode, then remembers the chosen monitor in the device's favourite, whatever the outcome.
  QCoro::Task<> captureTarget(Device device, std::optional<int> monitor);

 Q_SIGNALS:
  void openPairingsChanged();

 private:
  QCoro::Task<> retryPairingLater(Device device);
  void setPairingOpen(const QString& fingerprint, bool open);
  bool mounted() const;
  // The check is made at the moment of showing: a context that went away meanwhile gets nothing.
  void show(const RequestOutcome& outcome) const;
  void showNotice(const RequestNotice& notice) const;

  state::Container& m_container;
  PeerRequestSeams m_seams;
  QHash<QString, int> m_openPairings;  // requests under way, by fingerprint
};

inline const state::Provider<PeerRequestPresenter> peerRequestPresenterProvider{
    "peerRequestPresenterProvider",
    [](state::Container& c) { return std::make_shared<PeerRequestPresenter>(c); }};

}  // namespace calvane
