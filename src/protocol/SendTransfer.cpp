/*
 * Tunes uploads and feeds them from disk. The free functions choose how many run at once and how
 * large their chunks are, from the kinds of device and the file sizes. FileBody then reads a file
 * piece by piece, passes each read through its Rechunker and hands out one ready chunk per call of
 * nextChunk.
 */
#include "protocol/SendTransfer.h"

#include <algorithm>
#include <stdexcept>

namespace calvane {

namespace {
constexpr qint64 kKiB = 1024;
constexpr qint64 kMiB = 1024 * kKiB;
}  // namespace

TransferProfile transferProfileFor(const Device& target, bool thisIsDesktop) {
  const bool targetIsPhone = target.deviceType == DeviceType::android || target.deviceType == DeviceType::ios;
  if (thisIsDesktop && !targetIsPhone) return TransferProfile{4, true};
  return TransferProfile{3, false};
}

// Five files, one of them 64 MiB, give 2 with the profile (3, false) but 4 with (4, true); five
// small ones give 3 and 4.
int uploadConcurrency(const TransferProfile& profile, const QList<qint64>& fileSizes) {
  const int count = static_cast<int>(fileSizes.size());
  if (count <= 1) return count;
  const bool anyLarge = std::any_of(fileSizes.cbegin(), fileSizes.cend(), [](qint64 s) { return s >= kLargeUploadBytes; });
  if (anyLarge && !profile.desktopPair) return std::min(count, 2);
  return std::min(count, profile.maxConcurrentUploads);
}

// A size on a bound belongs to the next step: exactly 10 MiB gives 512 KiB without a desktop pair,
// one byte less gives 256 KiB.
qint64 chunkSizeFor(qint64 fileSize, bool desktopPair) {
  if (fileSize < 1 * kMiB) return desktopPair ? 512 * kKiB : 128 * kKiB;
  if (fileSize < 10 * kMiB) return desktopPair ? 1 * kMiB : 256 * kKiB;
  if (fileSize < 20 * kMiB) return desktopPair ? 1 * kMiB : 512 * kKiB;
  return desktopPair ? 1536 * kKiB : 512 * kKiB;
}

// With a minimum of 100, pushes of 60 and 50 give nothing, then one chunk of 110. If 30 and 200
// follow, the 30 is held and then goes out before the 200, below the minimum, because the byte
// order must be kept.
QList<QByteArray> Rechunker::push(QByteArray chunk) {
  QList<QByteArray> out;
  if (chunk.size() < m_minimum) {
    // Grown once to its final size rather than doubling its way there, copying as it goes.
    if (m_buffer.isEmpty()) m_buffer.reserve(m_minimum);
    m_buffer += chunk;
    if (m_buffer.size() >= m_minimum) out.append(std::exchange(m_buffer, QByteArray()));
    return out;
  }
  if (!m_buffer.isEmpty()) out.append(std::exchange(m_buffer, QByteArray()));
  out.append(std::move(chunk));
  return out;
}

QList<QByteArray> Rechunker::finish() {
  QList<QByteArray> out;
  if (!m_buffer.isEmpty()) out.append(std::exchange(m_buffer, QByteArray()));
  return out;
}

// Without the floor of 4096 a chunk size of 0 would read nothing, which nextChunk takes for a file
// that ended early.
FileBody::FileBody(QString path, qint64 declaredSize, qint64 chunkSize)
    : m_file(std::move(path)), m_size(declaredSize), m_readBytes(std::max<qint64>(chunkSize, 4096)), m_rechunker(chunkSize) {}

// The file is opened on the first call, so a missing one throws here and not in the constructor.
// An empty result marks the end of the body.
QByteArray FileBody::nextChunk() {
  while (m_ready.isEmpty() && !m_finished) {
    if (!m_file.isOpen() && !m_file.open(QIODevice::ReadOnly)) {
      throw std::runtime_error(("Cannot open " + m_file.fileName() + ": " + m_file.errorString()).toStdString());
    }
    if (m_read < m_size) {
      // The cap keeps bytes beyond the declared size out of the body.
      const QByteArray chunk = m_file.read(std::min(m_readBytes, m_size - m_read));
      if (chunk.isEmpty()) {
        throw std::runtime_error(
            QStringLiteral("%1 ended after %2 of %3 bytes").arg(m_file.fileName()).arg(m_read).arg(m_size).toStdString());
      }
      m_read += chunk.size();
      m_ready += m_rechunker.push(chunk);
      continue;
    }
    // Reached once the declared size has been read, at once when it is 0. Earlier chunks may
    // already have been handed out when growth is noticed here.
    if (!m_file.atEnd()) {
      throw std::runtime_error(QStringLiteral("%1 is larger than %2 bytes").arg(m_file.fileName()).arg(m_size).toStdString());
    }
    m_ready += m_rechunker.finish();
    m_finished = true;
    m_file.close();
  }
  if (m_ready.isEmpty()) return {};
  return m_ready.takeFirst();
}

}  // namespace calvane
