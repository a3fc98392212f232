/*
 * Writes a picture as one PNG through a file that replaces the target only at commit, and converts
 * zlib levels to QImageWriter's compression scale.
 */
#include "imaging/ScreenshotPng.h"

#include <QSaveFile>
#include <algorithm>

#include "imaging/PngBands.h"

namespace calvane {

int pngCompressionForZlibLevel(int zlibLevel) {
  // Level 1 gives (91 + 8) / 9 = 11, and 11 * 9 / 91 is 1 again, while 10 would fall to 0.
  const int level = std::clamp(zlibLevel, 0, 9);
  // The smallest value v with v * 9 / 91 == level.
  return (level * 91 + 8) / 9;
}

bool writeScreenshotPng(const QImage& image, const QString& path, QString* error) {
  const auto fail = [error](const QString& reason) {
    if (error) *error = reason;
    return false;
  };
  if (image.isNull()) return fail(QStringLiteral("No picture to write"));
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return fail(file.errorString());
  QString reason;
  if (!writePngBands(image, kScreenshotPngZlibLevel, file, &reason)) {
    file.cancelWriting();
    return fail(reason);
  }
  if (!file.commit()) return fail(file.errorString());
  return true;
}

}  // namespace calvane
