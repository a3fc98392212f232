#pragma once

#include <QImage>
#include <QString>

namespace calvane {

// The zlib level of every screenshot written here. The encode sits on the path from a capture request to
// the picture on the requester's side; on a 1920x1080 desktop level 1 took 41 ms against 56 ms for the
// default level (6) and 258 ms for level 9, at about the same size (283 KiB, default 312 KiB).
inline constexpr int kScreenshotPngZlibLevel = 1;

// The value to give QImageWriter::setCompression for a zlib level. Qt 6's PNG writer reads that value on a
// 0..100 scale and takes the level as value * 9 / 91, so the obvious setCompression(1) still writes
// level 0: stored blocks, an uncompressed 6 MB file for one screen.
int pngCompressionForZlibLevel(int zlibLevel);

// Writes `image` as PNG at `path` with kScreenshotPngZlibLevel through the banded encoder (PngBands.h;
// QImageWriter at the same level took 58-64 ms for a 1920x1080 screen on one core). The file appears
// complete or not at all (written beside it, then renamed). False with the reason in `error` when it could not be written.
bool writeScreenshotPng(const QImage& image, const QString& path, QString* error = nullptr);

}  // namespace calvane
