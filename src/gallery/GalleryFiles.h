#pragma once

#include <QString>

#include "model/GalleryItem.h"

namespace calvane {

// The full path of the item's file: the gallery folder joined with its fileName. Empty when the name
// leads outside the folder (an absolute path, another drive, "..", an empty name, a link whose target
// lies outside): what such a stored name points at is never read, deleted, renamed or overwritten.
QString getGalleryItemPath(const QString& galleryDirectory, const GalleryItem& item);
// The same for a bare name.
QString resolveGalleryFileName(const QString& galleryDirectory, const QString& fileName);

// Puts a regular file at `destination`. With `move` it is renamed; when the rename fails (another
// drive, for example) it is copied and the source stays where it was. Without `move` it is copied.
// Throws FileSystemError when the source is no regular file or the copy fails.
void moveGalleryFile(const QString& source, const QString& destination, bool move);

}  // namespace calvane
