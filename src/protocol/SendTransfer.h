#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>

#include <memory>

#include "model/Device.h"
#include "security/PeerHttpClient.h"

namespace calvane {

// The upload tuning for one target: between two desktops more uploads run at once and in larger
// chunks than towards a phone.
struct TransferProfile {
  int maxConcurrentUploads = 3;
  bool desktopPair = false;
  bool operator==(const TransferProfile&) const = default;
};

inline constexpr qint64 kLargeUploadBytes = 64LL * 1024 * 1024;

// (4, true) from a desktop to a peer that is neither android nor ios (unknown counts as no phone),
// else (3, false).
TransferProfile transferProfileFor(const Device& target, bool thisIsDesktop);
// 0 for no file, 1 for one; at most 2 when some file has 64 MiB or more and the pair is not two
// desktops; otherwise up to the profile's maximum.
int uploadConcurrency(const TransferProfile& profile, const QList<qint64>& fileSizes);
// The minimum chunk a file is handed to the connection in, by its size.
qint64 chunkSizeFor(qint64 fileSize, bool desktopPair);

// Regroups a stream of chunks into chunks of at least `minimum` bytes, never splitting one: small
// chunks gather in a buffer that goes out once it reaches the minimum; a chunk of the minimum or more
// goes out unchanged after the buffer.
class Rechunker {
 public:
  explicit Rechunker(qint64 minimum) : m_minimum(minimum) {}
  QList<QByteArray> push(QByteArray chunk);
  // What is left in the buffer at the end of the input (nothing when it is empty).
  QList<QByteArray> finish();

 private:
  qint64 m_minimum;
  QByteArray m_buffer;
};

// The body of an upload from a file on disk, exactly `declaredSize` bytes long (a file that has since
// shrunk or grown fails the upload rather than desynchronise the connection). The file is read in
// reads of the chunk size, so the regrouping passes them on as they are: gathering small reads into
// large chunks would copy every byte again into freshly grown buffers, and that copying, not TLS, was
// what bounded a large upload's speed.
class FileBody final : public RequestBody {
 public:
  FileBody(QString path, qint64 declaredSize, qint64 chunkSize);
  qint64 size() const override { return m_size; }
  QByteArray nextChunk() override;

 private:
  QFile m_file;
  qint64 m_size;
  qint64 m_readBytes;
  qint64 m_read = 0;
  Rechunker m_rechunker;
  QList<QByteArray> m_ready;
  bool m_finished = false;
};

}  // namespace calvane
