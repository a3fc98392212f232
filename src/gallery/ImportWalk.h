#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace calvane {

// A file counts as a picture by its name alone: the extension, in any case, is one of the image types.
bool isPictureName(const QString& name);

struct DroppedPictures {
  QStringList paths;       // the pictures to add, in drop order and then listing order
  QList<QUrl> failedUrls;  // URIs that could not be turned into paths (paths taken before stay)
};

// The picture files that dropped URIs stand for. A folder (or a dropped link to one) is walked with
// everything below it without following the links inside it (a linked folder or file there is left
// alone); inside it, files whose own name begins with "." are skipped (hidden folders are walked), and
// the gallery folder (or a folder inside it) is never walked, so dropping a parent of the gallery does
// not duplicate every picture. A file dropped on its own is taken whenever it is a picture, hidden or
// not. Blocking file-system work: call it off the user-interface thread.
DroppedPictures collectDroppedPictures(const QList<QUrl>& urls, const QString& galleryDirectory);

}  // namespace calvane
