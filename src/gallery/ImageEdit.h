#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QImage>
#include <QRectF>
#include <QString>

#include <memory>
#include <optional>

#include "model/GalleryItem.h"

namespace calvane {

class GalleryService;

enum class ImageOutputFormat { png, jpeg };

// What an edit writes for a picture file: PNG and JPEG files keep their name and format; every other
// file (WebP, HEIC, no extension) becomes a JPEG under a new ".jpg" name.
struct ImageEditTarget {
  ImageOutputFormat format = ImageOutputFormat::jpeg;
  bool keepsName = true;
  bool operator==(const ImageEditTarget&) const = default;
};
ImageEditTarget imageEditTarget(const QString& path);

// The user's edit, in the order it is applied: quarter turns clockwise, then the flips (on the turned
// picture's axes), then the crop, as a fraction of the turned and flipped picture (0..1 on each axis).
struct ImageEditOperations {
  int quarterTurns = 0;
  bool flipHorizontally = false;
  bool flipVertically = false;
  QRectF crop{0, 0, 1, 1};
  bool operator==(const ImageEditOperations&) const = default;
};
// The edited picture; a null image when the source is null or the crop holds no pixel.
QImage applyImageEdit(const QImage& source, const ImageEditOperations& operations);

// Whether any pixel of the picture is not fully opaque. Every pixel counts: a single transparent one
// anywhere is enough. Pictures without an alpha channel are opaque.
bool hasTransparentPixels(const QImage& image);
// The same for a file; a file that cannot be decoded counts as opaque.
bool hasTransparentPixels(const QString& path);

// The file bytes of the edited picture: PNG at zlib level 6, or JPEG at quality 90 (never transparent).
// With `opaque` every pixel's alpha becomes 255. Empty when the picture cannot be encoded.
QByteArray encodeEditedImage(const QImage& image, bool opaque, ImageOutputFormat format);

// The item after a saved edit: the new name when one is given, and the version raised by one.
GalleryItem editedGalleryItem(const GalleryItem& item, const std::optional<QString>& newFileName);

// Puts the encoded edit in place and stores the item's new version. A kept name is overwritten
// atomically (a failed write leaves the old picture). A new name (a ".jpg" beside the old file, the
// first free one) is written first, the item is stored, and only then the old file is removed: a
// failure on the way leaves the old picture and its item as they were. Gives the stored item. Throws
// FileSystemError (the item's name does not resolve inside the gallery folder, a write, a rename) or
// the store's own failure.
QCoro::Task<GalleryItem> storeEditedImage(std::shared_ptr<GalleryService> gallery, GalleryItem item,
                                          QByteArray encoded, ImageEditTarget target);

}  // namespace calvane
