#pragma once

#include <QIODevice>
#include <QImage>
#include <QString>

namespace calvane {

// A PNG encoder for screenshots that keeps every core busy: the rows are split into bands, each band
// is filtered (Sub on every row) and deflated on a thread of the pool, and the bands join into one
// zlib stream (every band but the last ends on a byte boundary with a sync flush; the Adler-32 sums are
// combined). The file is a plain PNG that any decoder reads: 8-bit RGB, or 8-bit RGBA (straight alpha)
// when the picture has an alpha channel, with the picture's own pixels. The pad byte of an RGB32
// picture is never read, so a screen grab may hand its pixels over as the display server left them.
//
// Writes `image` to `device` at zlib level `zlibLevel` (0 to 9). False with the reason in `error` when
// the picture is empty or the device refused the bytes.
bool writePngBands(const QImage& image, int zlibLevel, QIODevice& device, QString* error = nullptr);

// The same into memory; empty when the picture is empty.
QByteArray encodePngBands(const QImage& image, int zlibLevel);

}  // namespace calvane
