// Feeds arbitrary bytes to the one picture decode, whole and fitted to a thumbnail, in every format
// the image readers know (the content says which), and checks what it promises: a picture is only
// handed out within the limit and within the box it was asked to fit, a failure says why, and a
// declared size over the limit is never decoded.
#include <QBuffer>
#include <QByteArray>
#include <QCoreApplication>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "imaging/PictureDecode.h"

using namespace calvane;

namespace {

void check(bool holds) {
  if (!holds) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  // The readers of most formats are plugins, found through the application's library paths.
  static QCoreApplication app(*argc, *argv);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  QByteArray bytes = QByteArray::fromRawData(reinterpret_cast<const char*>(data), qsizetype(size));
  // The length's last bit picks the request, so that every seed stays a plain file of its format.
  const QSize bounding = size % 2 ? QSize(64, 64) : QSize();
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::ReadOnly);
  const DecodedPicture decoded = decodePicture(buffer, bounding);
  if (!decoded.ok()) {
    check(!decoded.error.isEmpty());
    return 0;
  }
  check(decoded.error.isEmpty());
  check(pictureSizeAllowed(decoded.sourceSize));
  check(pictureSizeAllowed(decoded.image.size()));
  if (bounding.isValid())
    check(decoded.image.width() <= bounding.width() && decoded.image.height() <= bounding.height());
  return 0;
}
