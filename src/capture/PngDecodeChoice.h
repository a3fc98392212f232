#pragma once

#include <QMutex>
#include <QtGlobal>

#include <functional>

namespace calvane {

// Chooses how to decode a screenshot PNG by how fast each way has been lately: the banded decode
// (readPngBands) wins on an idle machine, the plain decoder once other work takes the cores, which
// no count of idle pool threads shows. Each way keeps an exponentially weighted average of the time
// it took per pixel; the one with the lower average is chosen, the banded one only while its gate
// (bandedDecodePays by default) allows it. Every kRetryEvery-th choice goes to the other way, so that
// its average follows the load too; until both have been timed, each is tried. Safe to use from any
// thread: a choice or a timing holds a mutex for a few instructions.
class PngDecodeChoice {
 public:
  enum class Decoder { Banded, Plain };

  // Every this many choices the slower way is tried again.
  static constexpr quint64 kRetryEvery = 16;
  // The weight of a new timing in its way's average.
  static constexpr double kWeight = 0.5;
  // Timings of smaller pictures are dropped: opening the file and setting up the decoder take most
  // of their time, which says little about the time per pixel of a screen.
  static constexpr qint64 kMinimumPixels = 256 * 256;

  struct Figures {
    double bandedNanosecondsPerPixel = 0;  // 0 while not timed
    double plainNanosecondsPerPixel = 0;
    quint64 bandedTimings = 0;
    quint64 plainTimings = 0;
  };

  // `bandedAllowed` is asked on every choice; the banded decode is never chosen while it says no.
  explicit PngDecodeChoice(std::function<bool()> bandedAllowed = {});

  // The one the picture cache and its benches share.
  static PngDecodeChoice& shared();

  Decoder choose();
  // A decode of a picture of `pixels` pixels that took `nanoseconds`.
  void record(Decoder decoder, qint64 nanoseconds, qint64 pixels);
  Figures figures() const;

 private:
  struct Average {
    double nanosecondsPerPixel = 0;
    quint64 timings = 0;
  };

  const std::function<bool()> m_bandedAllowed;
  mutable QMutex m_mutex;
  Average m_banded;
  Average m_plain;
  quint64 m_choices = 0;
};

}  // namespace calvane
