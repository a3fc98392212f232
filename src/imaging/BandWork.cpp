#include "imaging/BandWork.h"

#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

#include <algorithm>
#include <atomic>
#include <memory>

namespace calvane {

void forEachBand(std::size_t count, const std::function<void(std::size_t)>& work) {
  if (count == 0) return;
  std::atomic<std::size_t> next{0};
  const auto take = [&work, &next, count] {
    for (std::size_t i = next.fetch_add(1); i < count; i = next.fetch_add(1)) work(i);
  };
  // No more helpers than indexes beside the caller's, nor than the cores beside its own.
  const int wanted = static_cast<int>(std::min<std::size_t>(count - 1, std::max(0, QThread::idealThreadCount() - 1)));
  // Shared: a helper may still be inside release() when the caller has taken the last index and returns.
  const auto finished = std::make_shared<QSemaphore>();
  int started = 0;
  // tryStart runs a helper only on a thread that is free now; a started helper always finishes.
  for (; started < wanted; ++started) {
    if (!QThreadPool::globalInstance()->tryStart([&take, finished] {
          take();
          finished->release();
        }))
      break;
  }
  take();
  finished->acquire(started);
}

}  // namespace calvane
