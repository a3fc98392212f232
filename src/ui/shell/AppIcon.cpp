/*
 * Picks the icon file by pixels needed: a ratio of 1.25 needs 320, so the 512 file serves.
 */
#include "ui/shell/AppIcon.h"

namespace calvane {

QString appIconPath(double devicePixelRatio) {
  const double pixels = devicePixelRatio * 256;
  if (pixels <= 256) return QStringLiteral(":/assets/img/app_icon-256.png");
  if (pixels <= 512) return QStringLiteral(":/assets/img/app_icon-512.png");
  return QStringLiteral(":/assets/img/app_icon-1024.png");
}

}  // namespace calvane
