#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>

namespace calvane {

// A quick reader for the plainest PNGs, the kind every screenshot is: 8-bit RGB or RGBA, not
// interlaced, and no chunk but IHDR, IDAT and IEND. It inflates all rows in one call, then undoes
// their filters into the picture in bands on the pool's threads. Both lie in memory that is kept for
// the next picture of about their size (PrefaultedMemory.h): on a machine where a page's first touch
// is dear, a screen's worth of fresh pages cost more than the whole decode. It gives the same picture
// as Qt's reader: Format_RGB32 for RGB, Format_ARGB32 for RGBA.
//
// A null image means "not read here", and the caller decodes the file with Qt's reader: another
// kind of PNG, a size other than `expected` (what the header said to the caller, already checked
// against the limit), a damaged chunk or stream. So whatever is wrong with a file is said, and a
// damaged file is shown, exactly as Qt's reader does. Beside the picture it takes the inflated rows
// (a byte a pixel less than the picture, and one a row more) and the compressed bytes, nothing else.
QImage readPlainPng(const QByteArray& file, QSize expected);

}  // namespace calvane
