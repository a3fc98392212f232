// The screenshot encoder against Qt's PNG writer at the same zlib level, and the decode every reader of
// pictures uses, on one frame: the PNG named by CALVANE_BENCH_FRAME (the capture road's bench hands
// over a picture that A received), else a drawn 1920x1080 desktop. Each encode reports its size in
// bytes; the last line prints the size ratio (goal <= 1.3). The decodes (Qt's reader alone, then
// decodePicture whole and as a 500 px thumbnail) also run under load, argument 1: every thread of the
// pool busy with other work, 2: every core busy with spinning threads of another kind.
#include <benchmark/benchmark.h>

#include <QBuffer>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QPainter>
#include <QThread>
#include <QThreadPool>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>
#include <vector>

#include "imaging/PngBands.h"
#include "imaging/ScreenshotPng.h"
#include "imaging/PictureDecode.h"

namespace {

using namespace calvane;

QImage drawnDesktop() {
  QImage image(1920, 1080, QImage::Format_RGB32);
  image.fill(QColor(70, 130, 180));
  QPainter painter(&image);
  for (int i = 0; i < 3; ++i) {
    const QRect window(200 + i * 300, 120 + i * 150, 900, 500);
    painter.fillRect(window, QColor(250, 250, 250));
    painter.fillRect(window.adjusted(0, 0, 0, -470), QColor(40, 40, 60));
    painter.setPen(Qt::black);
    for (int y = window.top() + 50; y < window.bottom(); y += 16)
      painter.drawText(window.left() + 8, y, QStringLiteral("%1 The quick brown fox jumps over the lazy dog").arg(y));
  }
  return image;
}

const QImage& frame() {
  static const QImage image = [] {
    const QByteArray path = qgetenv("CALVANE_BENCH_FRAME");
    QImage loaded = path.isEmpty() ? drawnDesktop() : QImage(QString::fromLocal8Bit(path));
    return loaded.convertToFormat(QImage::Format_RGB32);
  }();
  return image;
}

QByteArray qtPng(const QImage& image) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "png");
  writer.setCompression(pngCompressionForZlibLevel(kScreenshotPngZlibLevel));
  writer.write(image);
  return bytes;
}

void BM_EncodeQImageWriter(benchmark::State& state) {
  QByteArray out;
  for (auto _ : state) benchmark::DoNotOptimize(out = qtPng(frame()));
  state.counters["bytes"] = static_cast<double>(out.size());
}

void BM_EncodeBands(benchmark::State& state) {
  QByteArray out;
  for (auto _ : state) benchmark::DoNotOptimize(out = encodePngBands(frame(), kScreenshotPngZlibLevel));
  state.counters["bytes"] = static_cast<double>(out.size());
}

// Work that keeps threads busy while a decode runs: the pool's own threads (argument 1) or as many
// plain threads as there are cores (argument 2); nothing for argument 0.
class Load {
 public:
  explicit Load(int kind) {
    if (kind == 1) {
      QThreadPool* pool = QThreadPool::globalInstance();
      for (int i = 0; i < pool->maxThreadCount(); ++i) pool->start([this] { spin(); });
      while (pool->activeThreadCount() < pool->maxThreadCount()) QThread::yieldCurrentThread();
    } else if (kind == 2) {
      for (int i = 0; i < QThread::idealThreadCount(); ++i) m_threads.emplace_back([this] { spin(); });
    }
  }
  ~Load() {
    m_stop = true;
    for (auto& thread : m_threads) thread.join();
    QThreadPool::globalInstance()->waitForDone();
  }

 private:
  void spin() {
    while (!m_stop.load(std::memory_order_relaxed)) {
    }
  }
  std::atomic<bool> m_stop{false};
  std::vector<std::thread> m_threads;
};

void BM_DecodeQt(benchmark::State& state) {
  const QByteArray png = encodePngBands(frame(), kScreenshotPngZlibLevel);
  const Load load(static_cast<int>(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(QImage::fromData(png, "png"));
}

// What the picture cache does for the viewer (argument 0: the whole picture) and for a gallery cell
// (500 px), the declared size checked first.
void BM_DecodePicture(benchmark::State& state) {
  QByteArray png = encodePngBands(frame(), kScreenshotPngZlibLevel);
  const Load load(static_cast<int>(state.range(0)));
  const QSize bounding = state.range(1) ? QSize(500, 500) : QSize();
  for (auto _ : state) {
    QBuffer buffer(&png);
    buffer.open(QIODevice::ReadOnly);
    benchmark::DoNotOptimize(decodePicture(buffer, bounding));
  }
}

BENCHMARK(BM_EncodeQImageWriter)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(BM_EncodeBands)->Unit(benchmark::kMillisecond)->MinTime(1);
BENCHMARK(BM_DecodeQt)->Unit(benchmark::kMillisecond)->MinTime(1)->Arg(0)->Arg(1)->Arg(2);
BENCHMARK(BM_DecodePicture)->Unit(benchmark::kMillisecond)->MinTime(1)->ArgsProduct({{0, 1, 2}, {0, 1}});

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  const qint64 qt = qtPng(frame()).size();
  const qint64 bands = encodePngBands(frame(), kScreenshotPngZlibLevel).size();
  std::printf("frame %dx%d: QImageWriter level %d %lld bytes, bands %lld bytes, ratio %.3f (goal <= 1.3)\n",
              frame().width(), frame().height(), kScreenshotPngZlibLevel, static_cast<long long>(qt),
              static_cast<long long>(bands), static_cast<double>(bands) / static_cast<double>(qt));
  return 0;
}
