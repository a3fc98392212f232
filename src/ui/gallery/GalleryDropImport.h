#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <atomic>
#include <functional>
#include <memory>

#include "gallery/ImportWalk.h"
#include "state/Container.h"

namespace calvane {

class GalleryService;
class Navigator;

// A drop with more files than this asks before anything is copied.
inline constexpr int kDropConfirmThreshold = 500;

// What the drop import asks of the window around it; the defaults use the navigator, the snack bars
// and the home page. Tests replace them.
struct DropImportSeams {
  // The home page is still there (after a wait).
  std::function<bool()> shown;
  // The folder walk; by default on a worker thread.
  std::function<QCoro::Task<DroppedPictures>(QList<QUrl> urls, QString galleryDirectory)> collect;
  // "Add images to the Gallery" with the number of files; true only when confirmed.
  std::function<QCoro::Task<bool>(int count)> confirmMany;
  std::function<void(const QString&)> showInfo;
  std::function<void(const QString&)> showError;
  // Closes the pages over the home page (a pairing request's page stays) and shows the gallery tab.
  std::function<void()> showGallery;
  // The copies' progress for the window: begin gives the flag a cancel sets; done < total while they run.
  std::function<std::shared_ptr<std::atomic_bool>()> beginProgress;
  std::function<void(int done, int total)> progress;
  std::function<void(const std::shared_ptr<std::atomic_bool>&)> endProgress;
};

DropImportSeams defaultDropImportSeams(state::Container& container, Navigator& navigator);

// Files dropped on the window, whatever is open over the home page: the pictures among them (folders
// walked) are copied into the gallery off the interface thread; the notice counts the pictures that
// arrived, then the pages over the home page close and the gallery tab shows. A cancel keeps what was
// copied and says so in the same way.
QCoro::Task<> addDroppedFilesToGallery(std::shared_ptr<GalleryService> gallery, DropImportSeams seams,
                                       QList<QUrl> urls);

// Makes the shell's drop hand its files to addDroppedFilesToGallery.
void connectGalleryDropImport(state::Container& container, Navigator& navigator);

}  // namespace calvane
