#include "ui/gallery/GalleryShare.h"

#include <stdexcept>

#include "gallery/GalleryExports.h"
#include "platform/PictureExport.h"

namespace calvane {

std::shared_ptr<GalleryExports> defaultGalleryExports() {
  auto exports = std::make_shared<GalleryExports>();
  exports->shareFiles = [](QStringList paths, QRect) -> QCoro::Task<ShareOutcome> {
    const ExportResult result = sharePictures(systemExportSeams(), paths);
    if (result.kind != ExportResult::Kind::done) throw std::runtime_error(result.error.toStdString());
    // Neither platform build offers a share sheet that takes files: they went onto the clipboard.
    co_return ShareOutcome::copiedToClipboard;
  };
  return exports;
}

}  // namespace calvane
