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

// The exports the gallery page uses. The share sheet belongs to the exports logic; until the platform
// provides one, the files go on the clipboard as files (a file manager or a chat window pastes them).
struct GalleryExports {
  // Throws with a readable message when the files cannot be handed on. `origin` is where the share
  // button stands on the screen (where a share sheet points from).
  std::function<QCoro::Task<ShareOutcome>(QStringList paths, QRect origin)> shareFiles;
};

// Files on the clipboard as text/uri-list and in the file managers' copy format.
void copyFilesToClipboard(const QStringList& paths);

std::shared_ptr<GalleryExports> defaultGalleryExports();

inline const state::Provider<GalleryExports> galleryExportsProvider{
    "galleryExportsProvider", [](state::Container&) { return defaultGalleryExports(); }};

}  // namespace calvane
