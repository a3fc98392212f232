/*
 * Brings pictures dropped on the window into the gallery and tells the user how it went.
 * connectGalleryDropImport() installs the handler; each drop gets its own seams and runs
 * addDroppedFilesToGallery(), which collects the pictures, asks about large drops, copies, and
 * then reports. The home page may go away during a wait, so shown() is asked again before a dialog
 * or a notice follows. One shared flag carries a cancel from the progress display to the copying
 * and to the final notice.
 */
#include "ui/gallery/GalleryDropImport.h"

#include <QCoroFuture>
#include <QElapsedTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>

#include "capture/EventLoopLateness.h"
#include "common/Log.h"
#include "common/SnackBar.h"
#include "gallery/GalleryService.h"
#include "i18n/LocaleSettings.h"
#include "ui/shell/HomeTab.h"
#include "ui/shell/Navigator.h"
#include "ui/shell/ShellServices.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

namespace {

const Logger kLog(u"HomePage"_s);

QString catalogText(const QString& key, const QVariantMap& params = {}) {
  QHash<QString, QString> values;
  for (auto it = params.cbegin(); it != params.cend(); ++it) values.insert(it.key(), it.value().toString());
  return LocaleSettings::instance().currentTranslations()->text(key, values);
}

QString pluralText(const QString& key, int n) {
  return LocaleSettings::instance().currentTranslations()->plural(key, n);
}

// The arguments are taken by value so that the coroutine frame owns them while the walk runs.
QCoro::Task<DroppedPictures> collectOnWorker(QList<QUrl> urls, QString galleryDirectory) {
  // A named future: g++ 12 destroys a lambda temporary inside the co_await twice.
  auto future = QtConcurrent::run(collectDroppedPictures, urls, galleryDirectory);
  // Suspends rather than blocks, so the event loop keeps running during the walk.
  co_return co_await future;
}

QCoro::Task<bool> confirmManyDialog(Navigator* navigator, int count) {
  QVariantMap properties;
  properties.insert(u"titleText"_s, catalogText(u"addImagesToGallery"_s));
  properties.insert(u"message"_s, catalogText(u"filesToAdd"_s, {{u"n"_s, QString::number(count)}}));
  const auto result = co_await navigator->push(RouteKind::dialog, QUrl(u"qrc:/qt/qml/Calvane/ConfirmDialog.qml"_s),
                                               properties);
  // A dialog that closes without a result counts as a refusal.
  co_return result && result->toBool();
}

}  // namespace

DropImportSeams defaultDropImportSeams(state::Container& container, Navigator& navigator) {
  // The lambdas below keep these pointers, so the container and the navigator must outlive every
  // copy of the seams.
  state::Container* c = &container;
  Navigator* nav = &navigator;
  DropImportSeams seams;
  seams.shown = [nav] { return nav->isShown(0); };
  seams.collect = [](QList<QUrl> urls, QString folder) { return collectOnWorker(std::move(urls), std::move(folder)); };
  seams.confirmMany = [nav](int count) { return confirmManyDialog(nav, count); };
  seams.showInfo = [](const QString& text) { showInfoSnackBar(text); };
  seams.showError = [](const QString& text) { showErrorSnackBar(text); };
  seams.showGallery = [c, nav] {
    nav->popToFirst();
    dispatchSetHomeTab(c->read(homeTabProvider), SetHomeTabAction{HomeTab::gallery});
  };
  ShellServices* shell = &container.read(shellServicesProvider);
  seams.beginProgress = [shell] { return shell->beginImport(); };
  seams.progress = [shell](int done, int total) { shell->setImportProgress(done, total); };
  // The flag handed out by beginProgress comes back here, so the shell is told which import has
  // ended.
  seams.endProgress = [shell](const std::shared_ptr<std::atomic_bool>& flag) { shell->endImport(flag); };
  return seams;
}

// The service, the seams and the list are held by value, so they last through every suspension
// whatever the caller does with its own copies.
QCoro::Task<> addDroppedFilesToGallery(std::shared_ptr<GalleryService> gallery, DropImportSeams seams,
                                       QList<QUrl> urls) {
  // How long the interface waited at worst while the drop was walked and copied: the log tells whether
  // an import held up the window.
  EventLoopLateness lateness;
  QElapsedTimer clock;
  clock.start();
  const DroppedPictures dropped = co_await seams.collect(urls, gallery->galleryDirectory());
  // Unreadable entries are only logged; the remaining pictures are still imported.
  for (const QUrl& url : dropped.failedUrls) kLog.warning(u"Could not process dropped URI "_s + url.toString());
  if (!seams.shown()) co_return;
  if (dropped.paths.isEmpty()) {
    kLog.warning(u"No picture among the dropped files"_s);
    seams.showError(catalogText(u"failedToAddImagesToGallery"_s));
    co_return;
  }
  const int offered = static_cast<int>(dropped.paths.size());
  // The limit itself does not ask: 500 pictures are copied at once, 501 need a confirmation.
  if (offered > kDropConfirmThreshold) {
    const bool confirmed = co_await seams.confirmMany(offered);
    if (!confirmed || !seams.shown()) co_return;
  }
  int added = 0;
  // Without a progress seam a local flag takes its place, so the action and the checks below need
  // no null test.
  const std::shared_ptr<std::atomic_bool> cancelled =
      seams.beginProgress ? seams.beginProgress() : std::make_shared<std::atomic_bool>(false);
  // A long import shows the gallery (and the progress over it) once its first pictures have landed,
  // rather than leaving the user before a page that shows none of it.
  const auto galleryShown = std::make_shared<bool>(false);
  try {
    AddGalleryFilesAction action(gallery->galleryDirectory(), dropped.paths, false);
    action.cancelled = cancelled;
    // Captures copies, since the action is moved into the service and must not depend on this
    // function's variables.
    action.progress = [seams, galleryShown](int done, int total) {
      if (seams.progress) seams.progress(done, total);
      // The last report never opens the gallery here. A single picture, reported as 1 of 1, leaves
      // that to the end of the function; 1 of 3 opens it at once, and the flag stops 2 of 3 from
      // doing it again.
      if (done < total && !*galleryShown && seams.shown()) {
        *galleryShown = true;
        seams.showGallery();
      }
    };
    added = co_await gallery->dispatchCounted(std::move(action));
  } catch (const std::exception& error) {
    // Ends the progress on the failure path; the co_return below keeps the call after the block
    // from ending it twice.
    if (seams.endProgress) seams.endProgress(cancelled);
    kLog.warning(u"Could not add dropped images to the gallery"_s, QString::fromUtf8(error.what()));
    if (seams.shown()) seams.showError(catalogText(u"failedToAddImagesToGallery"_s));
    co_return;
  }
  // Comes before the shown() test, so the progress ends even when the home page has gone.
  if (seams.endProgress) seams.endProgress(cancelled);
  // Each arg() fills the lowest-numbered marker left, so the calls must stay in the order of %1 to
  // %5.
  kLog.fine(u"Dropped pictures added: %1 of %2 in %3 ms%4; the event loop waited at most %5 ms"_s.arg(added)
                .arg(offered)
                .arg(clock.elapsed())
                .arg(cancelled->load() ? u" (cancelled)"_s : QString())
                .arg(lateness.longestMs()));
  if (!seams.shown()) co_return;
  if (added == 0) {
    // Cancelled before the first picture landed: nothing was asked to be told.
    if (!cancelled->load()) seams.showError(catalogText(u"failedToAddImagesToGallery"_s));
    co_return;
  }
  // One picture has a text of its own; higher counts go through the plural lookup, which receives
  // the number.
  seams.showInfo(added == 1 ? catalogText(u"imageAddedToGallery"_s) : pluralText(u"imagesAddedToGallery"_s, added));
  // Once only: what the user opened while a long import ran stays open.
  if (!*galleryShown) seams.showGallery();
}

void connectGalleryDropImport(state::Container& container, Navigator& navigator) {
  state::Container* c = &container;
  Navigator* nav = &navigator;
  // This lambda is not a coroutine: it hands values and references to one and returns its task, so
  // its own captures need not outlive the call. Service and seams are fetched anew for each drop.
  container.read(shellServicesProvider).importDroppedFiles = [c, nav](QList<QUrl> urls) {
    return addDroppedFilesToGallery(c->readShared(galleryProvider), defaultDropImportSeams(*c, *nav),
                                    std::move(urls));
  };
}

}  // namespace calvane
