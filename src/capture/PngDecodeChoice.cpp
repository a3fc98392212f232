#include "capture/PngDecodeChoice.h"

#include <QMutexLocker>

#include <algorithm>
#include <utility>

#include "capture/PngBands.h"

namespace calvane {

PngDecodeChoice::PngDecodeChoice(std::function<bool()> bandedAllowed)
    : m_bandedAllowed(bandedAllowed ? std::move(bandedAllowed) : std::function<bool()>(&bandedDecodePays)) {}

PngDecodeChoice& PngDecodeChoice::shared() {
  static PngDecodeChoice choice;
  return choice;
}

PngDecodeChoice::Decoder PngDecodeChoice::choose() {
  // Asked outside the lock: the gate looks at the pool, which has a lock of its own.
  const bool bandedAllowed = m_bandedAllowed();
  QMutexLocker lock(&m_mutex);
  const quint64 choice = m_choices++;
  if (!bandedAllowed) return Decoder::Plain;
  if (m_banded.timings == 0) return Decoder::Banded;
  if (m_plain.timings == 0) return Decoder::Plain;
  const Decoder faster = m_banded.nanosecondsPerPixel < m_plain.nanosecondsPerPixel ? Decoder::Banded : Decoder::Plain;
  const Decoder slower = faster == Decoder::Banded ? Decoder::Plain : Decoder::Banded;
  return choice % kRetryEvery == kRetryEvery - 1 ? slower : faster;
}

void PngDecodeChoice::record(Decoder decoder, qint64 nanoseconds, qint64 pixels) {
  if (pixels < kMinimumPixels) return;
  const double perPixel = static_cast<double>(std::max<qint64>(0, nanoseconds)) / static_cast<double>(pixels);
  QMutexLocker lock(&m_mutex);
  Average& average = decoder == Decoder::Banded ? m_banded : m_plain;
  average.nanosecondsPerPixel =
      average.timings == 0 ? perPixel : average.nanosecondsPerPixel + kWeight * (perPixel - average.nanosecondsPerPixel);
  ++average.timings;
}

PngDecodeChoice::Figures PngDecodeChoice::figures() const {
  QMutexLocker lock(&m_mutex);
  return {m_banded.nanosecondsPerPixel, m_plain.nanosecondsPerPixel, m_banded.timings, m_plain.timings};
}

}  // namespace calvane
