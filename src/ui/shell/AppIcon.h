#pragma once

#include <QString>

namespace calvane {

// The application icon for a device pixel ratio: the smallest of 256, 512 and 1024 pixels that the
// 256-point icon needs.
QString appIconPath(double devicePixelRatio);

}  // namespace calvane
