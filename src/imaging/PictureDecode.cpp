#include "imaging/PictureDecode.h"

#include <QBuffer>
#include <QFile>
#include <QImageReader>
#include <algorithm>
#include <functional>

#include "imaging/PngPlainRead.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

namespace {

constexpr qint64 kBytesPerPixel = 4;

bool turnsSideways(const QImageReader& reader) {
  return reader.transformation().testFlag(QImageIOHandler::TransformationRotate90);
}

// The declared size as stored in the file, or an invalid size with the reason in `error`.
QSize declaredSize(QImageReader& reader, QString* error) {
  const QSize size = reader.size();
  if (size.isValid() && !size.isEmpty()) return size;
  // canRead() names a missing file or an unknown format; a reader that can read but will not say
  // how large the picture is could take any amount of memory, so it is refused all the same.
  if (!reader.canRead() && reader.error() != QImageReader::UnknownError) {
    *error = reader.errorString();
  } else {
    *error = u"The picture's header gives no size it can be read at"_s;
  }
  return {};
}

bool scalesAfterDecode(QImageReader& reader) { return reader.format() == "png"; }

// The whole file, for the quick reader of plain PNGs, when it holds at most `mostBytes`; nothing when
// it is larger or cannot be had cheaply.
using WholeFile = std::function<QByteArray(qint64 mostBytes)>;

// The largest a PNG of `pixels` can plausibly be: its rows stored uncompressed, with room for the
// chunks around them. Larger files are no screenshots and go to Qt's reader without being read into
// memory first.
qint64 largestPlausiblePng(QSize pixels) {
  const qint64 raw = (qint64(pixels.width()) * 4 + 1) * pixels.height();
  return raw + raw / 64 + 65536;
}

DecodedPicture decodeWith(QImageReader& reader, QSize boundingSize, const WholeFile& wholeFile = {}) {
  // The readers' own limit is process-wide and can be lifted (QT_IMAGEIO_MAXALLOC, any caller): it is
  // put back before each decode. Written only when it differs, so decodes on many threads at once
  // only read it.
  if (QImageReader::allocationLimit() != kPictureAllocationLimitMiB) {
    QImageReader::setAllocationLimit(kPictureAllocationLimitMiB);
  }
  reader.setAutoTransform(true);
  DecodedPicture out;
  const QSize stored = declaredSize(reader, &out.error);
  if (!stored.isValid()) return out;
  const bool sideways = turnsSideways(reader);
  out.sourceSize = sideways ? stored.transposed() : stored;
  if (!pictureSizeAllowed(stored)) {
    out.error =
        u"The picture declares %1x%2 pixels, more than the %3 MiB a picture may take"_s.arg(stored.width())
            .arg(stored.height())
            .arg(kPictureAllocationLimitMiB);
    return out;
  }
  const QSize target = fittedPictureSize(out.sourceSize, boundingSize);
  // Qt's PNG reader scales only after its full decode, and more slowly than a smooth scale of the
  // decoded picture (a 1920x1080 screenshot to 500 wide: 60 ms against 33 + 5); a JPEG decodes
  // straight to a fraction of its size. The reader scales before it turns the picture.
  const bool scaleAfter = scalesAfterDecode(reader);
  if (target.isValid() && !scaleAfter) reader.setScaledSize(sideways ? target.transposed() : target);
  QImage image;
  // A screenshot's PNG goes through the quick reader; whatever that does not read, Qt's reader reads
  // (or refuses) as it would any other file.
  if (scaleAfter && wholeFile) image = readPlainPng(wholeFile(largestPlausiblePng(stored)), stored);
  if (image.isNull()) image = reader.read();
  if (image.isNull()) {
    out.error = reader.errorString();
    return out;
  }
  // A reader that gave more than its header said (a frame larger than the screen it declared) is not
  // believed either.
  if (!pictureSizeAllowed(image.size())) {
    out.error =
        u"The picture holds %1x%2 pixels, more than the %3 MiB a picture may take"_s.arg(image.width())
            .arg(image.height())
            .arg(kPictureAllocationLimitMiB);
    return out;
  }
  // Fitted by what was decoded, not by the header: a GIF's frame may declare less than its screen.
  out.image = fitDecodedPicture(image, boundingSize);
  return out;
}

}  // namespace

bool pictureSizeAllowed(QSize size) {
  if (!size.isValid() || size.isEmpty()) return false;
  return qint64(size.width()) * size.height() * kBytesPerPixel <= kPictureAllocationLimitBytes;
}

QSize fittedPictureSize(QSize full, QSize bounding) {
  if (!full.isValid() || full.isEmpty() || !bounding.isValid() ||
      (bounding.width() <= 0 && bounding.height() <= 0)) {
    return {};
  }
  QSize target;
  if (bounding.width() > 0 && bounding.height() > 0) {
    target = full.scaled(bounding, Qt::KeepAspectRatio);
  } else if (bounding.width() > 0) {
    target = QSize(bounding.width(),
                   int(std::max<qint64>(1, qint64(full.height()) * bounding.width() / full.width())));
  } else {
    target = QSize(int(std::max<qint64>(1, qint64(full.width()) * bounding.height() / full.height())),
                   bounding.height());
  }
  target = target.expandedTo(QSize(1, 1)).boundedTo(full);
  return target != full ? target : QSize();
}

bool decodesWholeToFit(const QString& path) {
  QImageReader reader(path);
  return scalesAfterDecode(reader);
}

QImage fitDecodedPicture(const QImage& image, QSize bounding) {
  const QSize fit = fittedPictureSize(image.size(), bounding);
  return fit.isValid() ? image.scaled(fit, Qt::IgnoreAspectRatio, Qt::SmoothTransformation) : image;
}

DecodedPicture decodePicture(const QString& path, QSize boundingSize) {
  QImageReader reader(path);
  return decodeWith(reader, boundingSize, [&path](qint64 mostBytes) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() <= 0 || file.size() > mostBytes) return QByteArray();
    return file.readAll();
  });
}

DecodedPicture decodePicture(QIODevice& device, QSize boundingSize) {
  // Bytes already in memory are read in place.
  const auto* buffer = qobject_cast<QBuffer*>(&device);
  const qint64 start = device.pos();
  QImageReader reader(&device);
  if (!buffer) return decodeWith(reader, boundingSize);
  return decodeWith(reader, boundingSize, [buffer, start](qint64 mostBytes) {
    const QByteArray& all = buffer->data();
    if (start < 0 || start >= all.size() || all.size() - start > mostBytes) return QByteArray();
    return QByteArray::fromRawData(all.constData() + start, all.size() - start);
  });
}

QSize readPictureSize(const QString& path) {
  QImageReader reader(path);
  reader.setAutoTransform(true);
  QString error;
  const QSize stored = declaredSize(reader, &error);
  if (!stored.isValid()) return {};
  return turnsSideways(reader) ? stored.transposed() : stored;
}

}  // namespace calvane
