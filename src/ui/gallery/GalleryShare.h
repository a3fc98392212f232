#pragma once

#include <QCoroTask>
#include <QRect>
#include <QStringList>

#include <functional>
#include <memory>

#include "state/Container.h"

namespace calvane {

// What sharing did with the pictures: handed to the system's share sheet, put on the clipboard as files
// (where the platform has no share sheet), or dismissed by the user.
enum class ShareOutcome { shared, copiedToClipboard, dismissed };

// How the gallery page shares its selection; tests replace it through galleryExportsProvider.
struct GalleryExports {
  // Throws with a readable message when the files cannot be handed on. `origin` is where the share
  // button stands on the screen (where a share sheet points from).
  std::function<QCoro::Task<ShareOutcome>(QStringList paths, QRect origin)> shareFiles;
};

// The platform's share of the picture exports (sharePictures with the system's seams).
std::shared_ptr<GalleryExports> defaultGalleryExports();

inline const state::Provider<GalleryExports> galleryExportsProvider{
    "galleryExportsProvider", [](state::Container&) { return defaultGalleryExports(); }};

}  // namespace calvane
