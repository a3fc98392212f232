#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "common/SnackBar.h"
#include "model/FavoriteDevice.h"
#include "model/GalleryItem.h"
#include "protocol/ReceiveSessionState.h"
#include "state/Container.h"

namespace calvane {

// What the presenter needs of the window, each replaceable in tests. The defaults are the
// application's navigator, viewer, snack bars and main window.
struct ServerEventSeams {
  // The navigator is mounted: notices, pages and the viewer can be shown.
  std::function<bool()> navigatorMounted;
  // Closes every page above the navigator's first one.
  std::function<void()> popToFirstRoute;
  // A dialog, a sheet or the editor is open: the user is in the middle of something.
  std::function<bool()> userIsBusy;
  // The full-screen viewer on these items, from `initialIndex`, with the hero tag.
  std::function<void(QList<GalleryItem> items, int initialIndex, QString heroTag)> openImageViewer;
  std::function<void(const QString&)> showError;
  std::function<void(const QString&, std::optional<SnackBarAction>)> showInfo;
  // Restores, shows and focuses the main window.
  std::function<void()> showMainWindow;
  // The main window is visible, not minimised and focused.
  std::function<bool()> mainWindowInFront;
};

// Shows what the server's routes report (ServerRouteHandler's signals): a finished receive session
// closes the pages above the first one and opens the viewer on the sender's pictures, or with
// previews off shows "Screenshot added to Gallery" with an "Open" action. While a dialog, a sheet or
// the editor is open it only shows that notice: a peer's picture never closes the user's answer or
// edit (a peer sending every quarter second would otherwise leave no dialog answerable). A peer's report of a failed
// capture becomes an error notice; a pairing request brings a window that is not in front forward, and
// so does another start of the application. Nothing is shown while the navigator is not mounted.
class ServerEventPresenter : public QObject {
 public:
  explicit ServerEventPresenter(state::Container& container, ServerEventSeams seams = {});

  void showFinishedSession(const ReceiveSessionState& session);
  void showCaptureFailure(const FavoriteDevice& favorite, const QString& reason);
  void showForPairingRequest();
  void showForShowRequest();
  // The viewer on the sender's pictures that are not in the trash, read now.
  void openReceivedPreview(const QString& senderFingerprint);

 private:
  void showAddedNotice(const QString& senderFingerprint);

  state::Container& m_container;
  ServerEventSeams m_seams;
};

inline const state::Provider<ServerEventPresenter> serverEventPresenterProvider{
    "serverEventPresenterProvider",
    [](state::Container& c) { return std::make_shared<ServerEventPresenter>(c); }};

}  // namespace calvane
