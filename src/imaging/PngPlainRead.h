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

// The size of screen a coming picture is readied for before any was read: the commonest.
inline constexpr QSize kCommonScreenSize(1920, 1080);

// Readies the memory a plain RGB PNG is read into, its rows and its picture, and lets it go to be
// kept: a read of such a picture soon after finds its pages in place. For a screenshot that may come
// soon (on a machine where fresh pages are dear, the first one's decode took 15-25 ms more than the
// later ones'), of the size of the last one read here, or kCommonScreenSize. It holds no more than
// the kept memory holds anyway.
void readyPlainPngMemory();

}  // namespace calvane
