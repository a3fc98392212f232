#pragma once

#include <QCoroTask>
#include <QStringList>

namespace calvane {

class GalleryService;

struct GalleryFolderRepair {
  QStringList removedTemporaryFiles;  // paths
  QStringList recordedPictures;       // names relative to the gallery folder
};

// Makes the gallery folder and its records agree at start, before any upload can run. Temporary
// upload files (hidden, ending ".uploading") belong to uploads that a crash cut short and can never
// finish: they are removed. A picture without a record only ever reached its final name whole (uploads,
// captures and imports move or copy complete files into place, then record them), so it is recorded,
// not removed: the user sees it and can delete it, where a removal could never be undone. Empty and
// hidden files and files that are no pictures are left alone. Each step is logged.
QCoro::Task<GalleryFolderRepair> repairGalleryFolder(GalleryService& gallery);

}  // namespace calvane
