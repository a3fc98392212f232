#pragma once

#include <QIODevice>
#include <QImage>
#include <QSize>
#include <QString>

namespace calvane {

// The most memory one decoded picture may take, whatever its format: the toolkit's own default
// allocation limit for image readers, which stays in force beside this check.
inline constexpr int kPictureAllocationLimitMiB = 128;
inline constexpr qint64 kPictureAllocationLimitBytes = qint64(kPictureAllocationLimitMiB) * 1024 * 1024;

// What a decode gives: the picture (null when it cannot be shown), the size the file declares as it
// is shown (its orientation applied; invalid when even that cannot be read), and why it failed.
struct DecodedPicture {
  QImage image;
  QSize sourceSize;
  QString error;

  bool ok() const { return !image.isNull(); }
};

// Whether a picture of `size` pixels may be decoded: four bytes a pixel within the limit.
bool pictureSizeAllowed(QSize size);

// The size to decode a picture of `full` pixels to so that it fits `bounding` (a zero width or height
// leaves that side free); invalid for the full size. Never larger than `full`: a view that wants more
// scales up itself.
QSize fittedPictureSize(QSize full, QSize bounding);

// The one decode every reader of pictures uses (the picture cache, the editor, exports). The size the
// file declares is checked against the limit before any pixel memory is taken, for every format; a
// file that does not declare its size is refused too. The picture comes turned as its metadata says.
// With a `boundingSize`, the picture comes fitted into it: formats that can (JPEG) decode straight to
// the smaller size, the others are decoded whole and scaled smoothly.
DecodedPicture decodePicture(const QString& path, QSize boundingSize = {});
// The same from an open device (in-memory bytes through a QBuffer); the format is told by the content.
DecodedPicture decodePicture(QIODevice& device, QSize boundingSize = {});

// Whether decodePicture reads this file whole even when it is asked for a smaller size (PNG): a
// smaller picture of it may as well be scaled from the whole one, when that is at hand. False for a
// file it cannot tell.
bool decodesWholeToFit(const QString& path);

// `image` fitted into `bounding` as decodePicture fits what it decoded whole (a smooth scale; the
// image itself when it fits already or `bounding` leaves both sides free).
QImage fitDecodedPicture(const QImage& image, QSize bounding);

// Only the size the file declares, as it is shown (orientation applied), from its header: invalid
// when it cannot be read. Says nothing about the limit; decodePicture decides that.
QSize readPictureSize(const QString& path);

}  // namespace calvane
