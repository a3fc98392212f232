#include "common/Utils.h"

#include <QTimer>
#include <QUuid>
#include <QCoroTimer>

#include <chrono>
#include <cmath>

namespace calvane {

namespace {
// Fixed decimals, rounding halves away from zero (1.5 KB shows as 2 KB).
QString fixed(double value, int decimals) {
  const double scale = std::pow(10.0, decimals);
  const double rounded = std::round(value * scale) / scale;
  return QString::number(rounded, 'f', decimals);
}
}  // namespace

QString formatFileSize(qint64 bytes) {
  constexpr qint64 kKiB = 1024;
  constexpr qint64 kMiB = kKiB * 1024;
  constexpr qint64 kGiB = kMiB * 1024;
  if (bytes < kKiB) return QString::number(bytes) + QStringLiteral(" B");
  if (bytes < kMiB) return fixed(static_cast<double>(bytes) / kKiB, 0) + QStringLiteral(" KB");
  if (bytes < kGiB) return fixed(static_cast<double>(bytes) / kMiB, 1) + QStringLiteral(" MB");
  return fixed(static_cast<double>(bytes) / kGiB, 1) + QStringLiteral(" GB");
}

QCoro::Task<> delayMillis(int ms) {
  QTimer timer;
  timer.setSingleShot(true);
  // A coarse timer may fire up to 5 % early; a delay is at least what it says.
  timer.setTimerType(Qt::PreciseTimer);
  timer.start(std::chrono::milliseconds(ms < 0 ? 0 : ms));
  co_await timer;
}

QString compactUuid() { return QUuid::createUuid().toString(QUuid::Id128); }

}  // namespace calvane
