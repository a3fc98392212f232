/*
 * Turns four signals of the server's route handler into windows, pages and notices. The
 * constructor first fills the seams its caller left empty, then connects the signals; from there
 * the show methods reach the interface only through the seams. A finished session ends either in
 * the viewer at once or in a notice whose action opens that same viewer later. Both ways go
 * through openReceivedPreview(), which reads the gallery only when it runs.
 */
#include "ui/capture/ServerEventPresenter.h"

#include <QPointer>

#include "common/Platform.h"
#include "gallery/GalleryService.h"
#include "i18n/LocaleSettings.h"
#include "platform/WindowManager.h"
#include "protocol/ServerNotifier.h"
#include "settings/SettingsNotifier.h"
#include "ui/shell/Navigator.h"
#include "ui/viewer/ImageViewerController.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

namespace {

// Only empty seams get a default, so a test can replace one and keep the rest.
ServerEventSeams withDefaults(state::Container& container, ServerEventSeams seams) {
  state::Container* c = &container;  // outlives every value it holds
  if (!seams.navigatorMounted)
    seams.navigatorMounted = [] { return Navigator::instance().attached() && snackBarHost() != nullptr; };
  if (!seams.popToFirstRoute) seams.popToFirstRoute = [] { Navigator::instance().popToFirst(); };
  if (!seams.userIsBusy) seams.userIsBusy = [] { return Navigator::instance().holdsUserWork(); };
  if (!seams.openImageViewer) {
    seams.openImageViewer = [c](QList<GalleryItem> items, int initialIndex, QString heroTag) {
      openImageViewerDetached(*c, std::move(items), initialIndex, std::move(heroTag));
    };
  }
  if (!seams.showError) seams.showError = [](const QString& text) { showErrorSnackBar(text); };
  if (!seams.showInfo) {
    seams.showInfo = [](const QString& text, std::optional<SnackBarAction> action) {
      showInfoSnackBar(text, std::nullopt, std::move(action));
    };
  }
  if (!seams.showMainWindow) {
    seams.showMainWindow = [c] {
      // Without a window manager in the container this does nothing.
      if (c->exists(windowManagerProvider)) showMainWindow(*c);
    };
  }
  if (!seams.mainWindowInFront) {
    seams.mainWindowInFront = [c] {
      // No window manager counts as being in front, so a pairing request then asks for no window.
      if (!c->exists(windowManagerProvider)) return true;
      auto& window = c->read(windowManagerProvider);
      return window.isVisible() && !window.isMinimized() && window.isFocused();
    };
  }
  return seams;
}

}  // namespace

ServerEventPresenter::ServerEventPresenter(state::Container& container, ServerEventSeams seams)
    : m_container(container), m_seams(withDefaults(container, std::move(seams))) {
  // Each connection has this presenter as its context object, so Qt drops it when the presenter is
  // destroyed and no lambda runs on a dead one.
  auto& routes = container.read(serverProvider).routeHandler();
  connect(&routes, &ServerRouteHandler::receiveSessionFinished, this,
          [this](const ReceiveSessionState& session) { showFinishedSession(session); });
  connect(&routes, &ServerRouteHandler::captureFailureNotified, this,
          [this](const FavoriteDevice& favorite, const QString& reason) {
            showCaptureFailure(favorite, reason);
          });
  connect(&routes, &ServerRouteHandler::pairingRequestArrived, this, [this] { showForPairingRequest(); });
  connect(&routes, &ServerRouteHandler::showRequested, this, [this] { showForShowRequest(); });
}

void ServerEventPresenter::showFinishedSession(const ReceiveSessionState& session) {
  if (!m_seams.navigatorMounted()) return;
  const QString fingerprint = session.sender.fingerprint;
  // Asked before popToFirstRoute(), which would close the very dialog or editor this check
  // protects.
  if (m_seams.userIsBusy()) {
    showAddedNotice(fingerprint);
    return;
  }
  // The pages close with previews off too; that setting only decides between viewer and notice.
  m_seams.popToFirstRoute();
  if (m_container.read(settingsProvider).state().previewCaptures) {
    openReceivedPreview(fingerprint);
    return;
  }
  showAddedNotice(fingerprint);
}

void ServerEventPresenter::showAddedNotice(const QString& fingerprint) {
  const auto texts = LocaleSettings::instance().currentTranslations();
  // The action can be pressed long after this call, so it holds a guarded pointer and does nothing
  // once the presenter is gone.
  QPointer<ServerEventPresenter> self(this);
  m_seams.showInfo(texts->text(u"screenshotAddedToGallery"_s),
                   SnackBarAction{texts->text(u"open"_s), [self, fingerprint] {
                                    // The action carries the fingerprint, not the pictures, so one
                                    // deleted before the press is left out.
                                    if (self) self->openReceivedPreview(fingerprint);
                                  }});
}

void ServerEventPresenter::openReceivedPreview(const QString& senderFingerprint) {
  QList<GalleryItem> items;
  for (const auto& item : m_container.read(galleryProvider).state()) {
    // This takes every picture of the sender, not just those of the last session, in gallery
    // order; index 0 below is thus the first match in that order.
    if (!item.whenDeleted && item.fingerprint == senderFingerprint) items.append(item);
  }
  m_seams.openImageViewer(items, 0, senderFingerprint);
}

void ServerEventPresenter::showCaptureFailure(const FavoriteDevice& favorite, const QString& reason) {
  if (!m_seams.navigatorMounted()) return;
  QString text = LocaleSettings::instance().currentTranslations()->text(
      u"captureFailed"_s, {{u"device"_s, favorite.displayName()}});
  // The capturer's own words, as it sent them: the user learns what to mend over there.
  if (!reason.isEmpty()) text += u" ("_s + reason + u")"_s;
  m_seams.showError(text);
}

void ServerEventPresenter::showForPairingRequest() {
  // The front check spares a window already in use; showForShowRequest() has no such condition.
  if (isDesktop() && !m_seams.mainWindowInFront()) m_seams.showMainWindow();
}

void ServerEventPresenter::showForShowRequest() { m_seams.showMainWindow(); }

}  // namespace calvane
