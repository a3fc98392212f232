/*
 * Checks how events from the server turn into an opened viewer, a notice, an error or a raised
 * window. The tests emit the route handler's signals by hand; the presenter answers through seams
 * that record each call in the fixture, and some of them also work on a real Navigator. The
 * results are read right after the emit, so the presenter has to react within it. For a finished
 * session, the open routes decide first whether the user is busy, and only then does the preview
 * setting choose between viewer and notice.
 */
#include <gtest/gtest.h>

#include "gallery/GalleryService.h"
#include "protocol/ServerNotifier.h"
#include "settings/SettingsNotifier.h"
#include "support/TestSupport.h"
#include "ui/UiTestSupport.h"
#include "ui/capture/ServerEventPresenter.h"
#include "ui/shell/Navigator.h"

namespace calvane {
namespace {

using namespace Qt::Literals::StringLiterals;

struct ViewerCall {
  QList<GalleryItem> items;
  int initialIndex = 0;
  QString heroTag;
};

struct InfoCall {
  QString text;
  std::optional<SnackBarAction> action;
};

// A presenter on a container's server, with the window played by recorders; the server's events are
// emitted by hand.
class ServerEventPresenterTest : public ::testing::Test {
 protected:
  // The seams read the fixture's members at the time of each call, so a test can flip mounted or
  // windowInFront without building a new presenter.
  ServerEventPresenterTest() {
    ServerEventSeams seams;
    seams.navigatorMounted = [this] { return mounted; };
    // Counts the call and also really pops, so a test can check either the counter or the routes
    // that are left.
    seams.popToFirstRoute = [this] {
      ++poppedToFirst;
      navigator.popToFirst();
    };
    // Asks the real navigator, so the routes a test has opened decide the answer.
    seams.userIsBusy = [this] { return navigator.holdsUserWork(); };
    seams.openImageViewer = [this](QList<GalleryItem> items, int index, QString tag) {
      viewers.append({items, index, tag});
      openViewerRoute();
    };
    seams.showError = [this](const QString& text) { errors << text; };
    seams.showInfo = [this](const QString& text, std::optional<SnackBarAction> action) {
      infos.append({text, std::move(action)});
    };
    seams.showMainWindow = [this] { ++windowShown; };
    seams.mainWindowInFront = [this] { return windowInFront; };
    presenter = std::make_unique<ServerEventPresenter>(container(), seams);
  }

  state::Container& container() { return *shell.container; }
  ServerRouteHandler& routes() { return container().read(serverProvider).routeHandler(); }

  // The fingerprint is what links this peer to its pictures: the tests create gallery items with
  // the same one.
  static FavoriteDevice sender() {
    FavoriteDevice f;
    f.id = u"id-of-peer"_s;
    f.fingerprint = u"peer-fingerprint"_s;
    f.ip = u"127.0.0.1"_s;
    f.port = 41283;
    f.alias = u"Peer"_s;
    f.pairId = u"peers-id"_s;
    return f;
  }

  ReceiveSessionState finishedSession() const {
    ReceiveSessionState session;
    session.sessionId = u"s1"_s;
    session.status = SessionStatus::finished;
    session.sender = Device::fromFavorite(sender(), u"127.0.0.1"_s);
    return session;
  }

  // The viewer as the application opens it: a dialog that holds no work of the user's.
  int openViewerRoute() {
    // A dialog counts as the user's work unless told otherwise, so the mark has to be cleared
    // after opening.
    const int id = navigator.open(RouteKind::dialog, QUrl(u"qrc:/qt/qml/Calvane/ImageViewer.qml"_s));
    navigator.setHoldsUserWork(id, false);
    return id;
  }

  void addPictureFromPeer() {
    const auto item = GalleryItem::create("a.png", QDateTime::currentDateTimeUtc(), sender().fingerprint, "Peer");
    test::run(container().read(galleryProvider).dispatch(UpsertGalleryItemAction{item}));
  }

  test::ShellFixture shell;
  Navigator navigator;
  std::unique_ptr<ServerEventPresenter> presenter;
  bool mounted = true;
  bool windowInFront = true;
  int windowShown = 0;
  int poppedToFirst = 0;
  QList<ViewerCall> viewers;
  QStringList errors;
  QList<InfoCall> infos;
};

TEST_F(ServerEventPresenterTest, AFinishedSessionOpensTheViewerOrShowsANotice) {
  auto& gallery = container().read(galleryProvider);
  const auto fromPeer = GalleryItem::create("a.png", QDateTime::currentDateTimeUtc(), sender().fingerprint, "Peer");
  const auto trashed = GalleryItem::create("b.png", QDateTime::currentDateTimeUtc(), sender().fingerprint, "Peer")
                           .withWhenDeleted(QDateTime::currentDateTimeUtc());
  const auto local = GalleryItem::create("c.png", QDateTime::currentDateTimeUtc());
  // Only the last item may reach the viewer: the first has no sender and the second is in the
  // trash.
  for (const auto& item : {local, trashed, fromPeer}) test::run(gallery.dispatch(UpsertGalleryItemAction{item}));

  ReceiveSessionState session;
  session.sessionId = u"s1"_s;
  session.status = SessionStatus::finished;
  session.sender = Device::fromFavorite(sender(), u"127.0.0.1"_s);

  Q_EMIT routes().receiveSessionFinished(session);
  ASSERT_EQ(viewers.size(), 1);
  EXPECT_EQ(poppedToFirst, 1);
  EXPECT_EQ(viewers[0].items, QList<GalleryItem>{fromPeer});
  EXPECT_EQ(viewers[0].heroTag, sender().fingerprint);

  test::run(container().read(settingsProvider).setPreviewCaptures(false));
  Q_EMIT routes().receiveSessionFinished(session);
  ASSERT_EQ(infos.size(), 1);
  EXPECT_EQ(infos[0].text, u"Screenshot added to Gallery"_s);
  ASSERT_TRUE(infos[0].action);
  EXPECT_EQ(infos[0].action->label, u"Open"_s);
  EXPECT_EQ(viewers.size(), 1);
  // Runs the notice's action by hand, as pressing its button would; it opens the viewer although
  // previews are off.
  infos[0].action->onPressed();
  EXPECT_EQ(viewers.size(), 2);

  mounted = false;
  Q_EMIT routes().receiveSessionFinished(session);
  EXPECT_EQ(infos.size(), 1) << "without a navigator nothing is shown";
  // One pop for each of the two receipts that came while the navigator was mounted; the third adds
  // none.
  EXPECT_EQ(poppedToFirst, 2);
}

// What was open when the picture arrived, and whether the receipt may close it.
struct OpenRoutes {
  const char* name;
  // In opening order, so the last entry is the topmost route.
  std::vector<std::pair<RouteKind, const char*>> routes;
  // True when the routes must still be open after the receipt, false when it closes them.
  bool left;
};

TEST_F(ServerEventPresenterTest, AReceiptLeavesADialogASheetOrTheEditorOpenAndShowsItsNotice) {
  addPictureFromPeer();
  // A dialog or sheet holds the user's work at any depth, so one beneath a page still keeps the
  // whole stack open. The viewer alone does not count, but the editor above it does.
  const std::vector<OpenRoutes> cases{
      {"the confirmation of Empty trash", {{RouteKind::dialog, "ConfirmDialog.qml"}}, true},
      {"a sheet", {{RouteKind::sheet, "QuickOptionsSheet.qml"}}, true},
      {"the editor over the viewer", {{RouteKind::dialog, "ImageViewer.qml"}, {RouteKind::dialog, "ImageEditor.qml"}}, true},
      {"a dialog under a page", {{RouteKind::dialog, "NearbyDevicesDialog.qml"}, {RouteKind::page, "AboutPage.qml"}}, true},
      {"only pages", {{RouteKind::page, "SettingsPage.qml"}, {RouteKind::page, "NetworkLogPage.qml"}}, false},
      {"the viewer over a page", {{RouteKind::page, "SettingsPage.qml"}, {RouteKind::dialog, "ImageViewer.qml"}}, false},
  };
  // Six cases under both settings make twelve rounds. The setting may change the outcome only
  // where the routes are closed; over the user's work a notice is due either way.
  for (const bool preview : {true, false}) {
    test::run(container().read(settingsProvider).setPreviewCaptures(preview));
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (preview ? ", preview on" : ", preview off"));
      // The navigator and the recorders live through all rounds, so each one starts by clearing
      // what the last left behind.
      navigator.popToFirst();
      viewers.clear();
      infos.clear();
      std::vector<int> ids;
      std::optional<QVariant> answer;
      for (const auto& [kind, file] : c.routes) {
        // The viewer has to go through the helper; opened like the other routes, it would count as
        // the user's work.
        if (QLatin1String(file) == "ImageViewer.qml"_L1) {
          ids.push_back(openViewerRoute());
          continue;
        }
        ids.push_back(navigator.open(kind, QUrl(u"qrc:/qt/qml/Calvane/"_s + QLatin1String(file)), {},
                                     [&answer](std::optional<QVariant> result) { answer = result; }));
      }

      Q_EMIT routes().receiveSessionFinished(finishedSession());

      for (const int id : ids) EXPECT_EQ(navigator.isShown(id), c.left);
      if (c.left) {
        EXPECT_TRUE(viewers.isEmpty()) << "no viewer opens over the user's work";
        ASSERT_EQ(infos.size(), 1);
        EXPECT_EQ(infos[0].text, u"Screenshot added to Gallery"_s);
        ASSERT_TRUE(infos[0].action);
        // The topmost route still takes its answer.
        answer.reset();
        // Closes only the top route and hands true to its callback. The answer was reset just
        // before, so a value found now comes from this pop and not from the receipt.
        ASSERT_TRUE(navigator.pop(true));
        ASSERT_TRUE(answer);
        EXPECT_TRUE(answer->toBool());
        infos[0].action->onPressed();
        EXPECT_EQ(viewers.size(), 1) << "the notice's action opens the sender's pictures";
      } else {
        // With nothing to protect, exactly one of the two appears: the viewer with previews on,
        // the notice with them off.
        EXPECT_EQ(viewers.size(), preview ? 1 : 0);
        EXPECT_EQ(infos.size(), preview ? 0 : 1);
      }
    }
  }
}

TEST_F(ServerEventPresenterTest, AReportedCaptureFailureIsAnErrorNotice) {
  // An empty reason leaves the brackets out of the message; a reason given is added in them, as
  // the next emit shows.
  Q_EMIT routes().captureFailureNotified(sender().withEditedAlias(u"Office PC"_s), QString());
  EXPECT_EQ(errors, QStringList{u"Office PC: Screen capture failed"_s});
  Q_EMIT routes().captureFailureNotified(sender().withEditedAlias(u"Office PC"_s), u"No screenshot portal"_s);
  // value() gives an empty string when there is no second error, so the check fails instead of
  // reading past the end.
  EXPECT_EQ(errors.value(1), u"Office PC: Screen capture failed (No screenshot portal)"_s);
  mounted = false;
  Q_EMIT routes().captureFailureNotified(sender(), QString());
  // Without a mounted navigator the failure is dropped, and the count stays at two.
  EXPECT_EQ(errors.size(), 2);
}

TEST_F(ServerEventPresenterTest, TheWindowComesForwardForAPairingRequestAndTheShowRoute) {
  Q_EMIT routes().pairingRequestArrived();
  EXPECT_EQ(windowShown, 0) << "a window in front is left alone";
  windowInFront = false;
  Q_EMIT routes().pairingRequestArrived();
  EXPECT_EQ(windowShown, 1) << "the window comes forward for the question";
  // The window is in front again, yet the count must still rise: unlike a pairing request, a show
  // request raises it regardless.
  windowInFront = true;
  Q_EMIT routes().showRequested();
  EXPECT_EQ(windowShown, 2);
}

}  // namespace
}  // namespace calvane
