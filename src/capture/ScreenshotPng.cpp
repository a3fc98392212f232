#include "capture/ScreenshotPng.h"

#include <QImageWriter>
#include <QSaveFile>
#include <algorithm>

namespace calvane {

int pngCompressionForZlibLevel(int zlibLevel) {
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
  QImageWriter writer(&file, "png");
  writer.setCompression(pngCompressionForZlibLevel(kScreenshotPngZlibLevel));
  if (!writer.write(image)) {
    file.cancelWriting();
    return fail(writer.errorString());
  }
  if (!file.commit()) return fail(file.errorString());
  return true;
}

}  // namespace calvane
