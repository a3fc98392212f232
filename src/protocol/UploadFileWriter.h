#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QFile>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "protocol/RateLimiter.h"

namespace calvane {

// Where the bytes of an upload come from: the next chunk, or nothing at the end.
using ChunkSource = std::function<QCoro::Task<std::optional<QByteArray>>()>;

struct SaveStreamOptions {
  // More bytes than this fail the save with SIZE_MISMATCH as soon as they arrive, before they are
  // written; negative: no cap.
  qint64 maxBytes = -1;
  // Sees the length of every write that reaches the file.
  std::function<void(qint64 bytes)> onWrite;
  // The stopwatch of batches and progress reports.
  MonotonicClock clock = steadyClock();
};

inline constexpr qint64 kUploadBatchBytes = 1024 * 1024;
inline constexpr qint64 kUploadFlushBytes = 64LL * 1024 * 1024;
inline constexpr int kUploadProgressIntervalMs = 250;

// "Size mismatch: expected <expected>, got <got>".
QString sizeMismatchMessage(qint64 expected, qint64 got);

// Opens the file for writing, creating it or cutting it to length 0. Throws FileSystemError.
std::unique_ptr<QFile> openFileForWrite(const QString& path);

// Streams the chunks into the file at `path` and gives the number of bytes written. Small chunks are
// gathered into writes of up to 1 MiB (or what came within 250 ms); progress goes to `onProgress` at most
// every 250 ms and once at the end; the file is flushed every 64 MiB. `isCancelled` is asked before and
// after every write: cancelled fails with SessionInvalidException. The file is synced to the disk before
// the task completes. On any failure the file is closed
// and deleted and the failure passed on (logger "FileSaver").
QCoro::Task<qint64> saveStreamToFile(QString path, std::function<bool()> isCancelled,
                                     std::function<void(qint64 written)> onProgress, ChunkSource next,
                                     SaveStreamOptions options = {});

// Moves the finished temporary file to its final name, never over an existing file: an existing
// destination fails with UploadException "WRITE_FAILED" "Destination already exists: <path>". A rename
// that fails (another volume) becomes copy and delete; a failed copy leaves no file at the destination
// and throws FileSystemError.
void moveUploadedFile(const QString& from, const QString& to);

// Syncs the folder that holds `path` (off the event loop), so a file just renamed into it keeps its
// name after a power cut. A failure is logged, not passed on: the file itself is whole.
QCoro::Task<> syncGalleryFolderOf(QString path);

// Deletes the file when it exists; ignores every failure.
void deleteFileIfExists(const QString& path);

}  // namespace calvane
