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

// Decodes a PNG whose IDAT chunks each hold a band deflated on its own, the rows split among them as
// writePngBands splits them, on the calling thread and whichever pool threads are idle: RGB32 for RGB,
// ARGB32 for RGBA. A null image for any other PNG (one IDAT, chunks cut across deflate blocks, a band
// whose first row is filtered against the band above, palettes, other depths, interlacing, colour or
// gamma chunks) or for a broken one: the caller then decodes it the ordinary way. What it gives is
// checked against the stream's Adler-32, so a PNG that merely looks banded is never shown wrong.
QImage readPngBands(const QByteArray& png);

// Whether readPngBands beats a plain decode now: one thread of it does about three times the work of
// a plain decoder's, so it pays only with at least three pool threads idle beside the caller. A busy
// pool (thumbnails, an encode) or a small machine decodes the plain way.
bool bandedDecodePays();

}  // namespace calvane
