/*
 * Applies a crop, quarter turns and flips to a picture, encodes the result as PNG or JPEG and
 * stores it in the gallery. The path's extension decides the format and whether the file keeps its
 * name. The image functions keep no state between calls; the last step writes the encoded bytes to
 * disk before it dispatches the item with a raised version, so the list does not announce an edit
 * whose file is incomplete.
 */
#include "gallery/ImageEdit.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageWriter>
#include <QSaveFile>
#include <QTransform>

#include <cmath>
#include <exception>

#include "gallery/GalleryExports.h"
#include "gallery/GalleryService.h"
#include "imaging/PictureDecode.h"
#include "imaging/PngBands.h"
#include "model/FileNaming.h"
#include "model/FileType.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

namespace {
// PNGs go through the banded encoder on every core: Qt's writer took 170-240 ms for a 1920x1080 edit
// on one. It writes RGB or straight RGBA, which is all an edit needs.
constexpr int kPngZlibLevel = 6;
constexpr int kJpegQuality = 90;

// QSaveFile collects the bytes in a temporary file and replaces `path` only in commit(), so an
// error on the way leaves an existing picture as it was.
void writeAtomically(const QString& path, const QByteArray& bytes) {
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) throw FileSystemError(file.errorString(), path);
  if (file.write(bytes) != bytes.size()) {
    file.cancelWriting();
    throw FileSystemError(file.errorString(), path);
  }
  if (!file.commit()) throw FileSystemError(file.errorString(), path);
}
}  // namespace

ImageEditTarget imageEditTarget(const QString& path) {
  const QString extension = fileExtension(path);
  if (extension == u"png"_s) return {ImageOutputFormat::png, true};
  if (extension == u"jpg"_s || extension == u"jpeg"_s) return {ImageOutputFormat::jpeg, true};
  // Any other extension would not match the JPEG bytes, so storeEditedImage gives the picture a
  // new .jpg name.
  return {ImageOutputFormat::jpeg, false};
}

// The crop is in fractions (0 to 1) of the picture as it looks after the turns and flips. A null
// source or a crop that covers no pixel gives a null image.
QImage applyImageEdit(const QImage& source, const ImageEditOperations& operations) {
  if (source.isNull()) return {};
  // Brings negative and large counts into 0..3: -1 becomes (-1 + 4) % 4 = 3, one turn
  // counter-clockwise.
  const int turns = ((operations.quarterTurns % 4) + 4) % 4;
  // The crop is taken from the source first, so the turn and the flips touch only the kept pixels:
  // the box is carried back through the flips, then through the turns (each undone counter-clockwise).
  QRectF box = operations.crop.normalized() & QRectF(0, 0, 1, 1);
  if (operations.flipHorizontally) box.moveLeft(1 - box.right());
  if (operations.flipVertically) box.moveTop(1 - box.bottom());
  // With one turn, the left half of the turned picture (0, 0, 0.5 wide, 1 high) becomes (0, 0.5, 1
  // wide, 0.5 high), the lower half of the source.
  for (int i = 0; i < turns; ++i) box = QRectF(box.top(), 1 - box.right(), box.height(), box.width());
  const int w = source.width();
  const int h = source.height();
  // The edges are rounded, not the size, so crops that share an edge neither overlap nor leave a
  // gap. QRect's second corner is inclusive, hence the -1 below: at width 101, a right edge of 0.5
  // rounds to 51 and keeps columns 0 to 50.
  const int left = static_cast<int>(std::lround(box.left() * w));
  const int top = static_cast<int>(std::lround(box.top() * h));
  const int right = static_cast<int>(std::lround(box.right() * w));
  const int bottom = static_cast<int>(std::lround(box.bottom() * h));
  const QRect pixels = QRect(QPoint(left, top), QPoint(right - 1, bottom - 1)) & source.rect();
  if (pixels.isEmpty()) return {};
  QImage out = pixels == source.rect() ? source : source.copy(pixels);
  if (turns != 0) out = out.transformed(QTransform().rotate(90.0 * turns));
  // The flips act on the already turned picture; the box above was carried back in exactly the
  // reverse order, so both must change together.
  if (operations.flipHorizontally || operations.flipVertically) {
    out = out.mirrored(operations.flipHorizontally, operations.flipVertically);
  }
  return out;
}

// An alpha channel alone proves nothing, as every pixel may still be opaque; the scan stops at the
// first one that is not.
bool hasTransparentPixels(const QImage& image) {
  if (image.isNull() || !image.hasAlphaChannel()) return false;
  // Both formats keep alpha in the same byte of a 32-bit pixel, so premultiplied images can be
  // read without a conversion.
  const QImage argb = image.format() == QImage::Format_ARGB32 || image.format() == QImage::Format_ARGB32_Premultiplied
                          ? image
                          : image.convertToFormat(QImage::Format_ARGB32);
  for (int y = 0; y < argb.height(); ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
    for (int x = 0; x < argb.width(); ++x) {
      if (qAlpha(row[x]) != 255) return true;
    }
  }
  return false;
}

bool hasTransparentPixels(const QString& path) {
  return hasTransparentPixels(decodePicture(path).image);
}

// Gives empty bytes for a null image or when the JPEG writer fails. `opaque` matters for PNG only.
QByteArray encodeEditedImage(const QImage& image, bool opaque, ImageOutputFormat format) {
  if (image.isNull()) return {};
  // JPEG has no alpha; an opaque PNG is written without one, so every pixel reads 255.
  const bool dropAlpha = opaque || format == ImageOutputFormat::jpeg;
  const QImage pixels = dropAlpha ? image.convertToFormat(QImage::Format_RGB32)
                                  : image.convertToFormat(QImage::Format_ARGB32);
  if (format == ImageOutputFormat::png) return encodePngBands(pixels, kPngZlibLevel);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(kJpegQuality);
  if (!writer.write(pixels)) return {};
  return bytes;
}

// The version rises even when the name stays, so an item edited in place still differs from its
// predecessor.
GalleryItem editedGalleryItem(const GalleryItem& item, const std::optional<QString>& newFileName) {
  const GalleryItem renamed = newFileName ? item.withFileName(*newFileName) : item;
  return renamed.withVersion(item.version + 1);
}

// The shared pointer and the other arguments are taken by value, so they live in the coroutine
// until the dispatch has finished.
QCoro::Task<GalleryItem> storeEditedImage(std::shared_ptr<GalleryService> gallery, GalleryItem item,
                                          QByteArray encoded, ImageEditTarget target) {
  const QString path = gallery->itemPath(item);
  if (path.isEmpty()) throw FileSystemError(u"The picture lies outside the gallery folder"_s, item.fileName);
  if (target.keepsName) {
    writeAtomically(path, encoded);
    const GalleryItem edited = editedGalleryItem(item, std::nullopt);
    UpsertGalleryItemAction action(edited);
    co_await gallery->dispatch(action);
    co_return edited;
  }
  const QFileInfo old(path);
  // The new file goes beside the old one: "a.webp" becomes "a.jpg", or another free name when that
  // is taken.
  const QString newPath = uniqueFilePath(old.absolutePath(), joinNameAndExtension(old.completeBaseName(), u"jpg"_s));
  writeAtomically(newPath, encoded);
  // The item keeps pointing at its old file until the new one is complete.
  const QString relative = QDir(gallery->galleryDirectory()).relativeFilePath(newPath);
  const GalleryItem edited = editedGalleryItem(item, relative);
  try {
    UpsertGalleryItemAction action(edited);
    co_await gallery->dispatch(action);
  } catch (...) {
    // Without its record the new file would be a stray copy, which repairGalleryFolder would later
    // list as a separate picture.
    QFile::remove(newPath);
    throw;
  }
  // The old file goes only after the stored record points at the new one.
  QFile::remove(path);
  co_return edited;
}

}  // namespace calvane
