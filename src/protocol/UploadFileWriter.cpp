#include "protocol/UploadFileWriter.h"

#include <QCoroFuture>
#include <QFileInfo>
#include <QThreadPool>
#include <QtConcurrent>
#include <chrono>
#include <exception>

#include "common/Log.h"
#include "model/FileNaming.h"
#include "protocol/ServerErrors.h"
#include "settings/DurableFile.h"

namespace calvane {

namespace {

const Logger& fileSaverLog() {
  static const Logger log(QStringLiteral("FileSaver"));
  return log;
}

// Syncs wait on the disk, never on the event loop, and never on the shared pool that encodes pictures.
QThreadPool& syncPool() {
  static QThreadPool* pool = [] {
    auto* p = new QThreadPool;
    p->setMaxThreadCount(2);
    return p;
  }();
  return *pool;
}

bool pathTaken(const QString& path) {
  const QFileInfo info(path);
  return info.exists() || info.isSymLink();
}

}  // namespace

QString sizeMismatchMessage(qint64 expected, qint64 got) {
  return QStringLiteral("Size mismatch: expected %1, got %2").arg(expected).arg(got);
}

std::unique_ptr<QFile> openFileForWrite(const QString& path) {
  auto file = std::make_unique<QFile>(path);
  if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    throw FileSystemError(QStringLiteral("Could not open file for writing: ") + file->errorString(), path);
  }
  return file;
}

QCoro::Task<qint64> saveStreamToFile(QString path, std::function<bool()> isCancelled,
                                     std::function<void(qint64)> onProgress, ChunkSource next,
                                     SaveStreamOptions options) {
  auto file = openFileForWrite(path);
  const MonotonicClock clock = options.clock ? options.clock : steadyClock();
  auto lastReport = clock();
  const auto sinceReport = [&] {
    return std::chrono::duration_cast<std::chrono::milliseconds>(clock() - lastReport).count();
  };
  QByteArray buffer;
  buffer.reserve(kUploadBatchBytes);
  qint64 received = 0;
  qint64 total = 0;
  qint64 flushedAt = 0;

  const auto writeBytes = [&](const QByteArray& bytes) {
    if (isCancelled()) throw SessionInvalidException();
    if (file->write(bytes) != bytes.size()) {
      throw FileSystemError(QStringLiteral("Could not write file: ") + file->errorString(), path);
    }
    total += bytes.size();
    if (options.onWrite) options.onWrite(bytes.size());
    if (isCancelled()) throw SessionInvalidException();
    if (sinceReport() > kUploadProgressIntervalMs - 1) {
      lastReport = clock();
      onProgress(total);
    }
    if (total - flushedAt >= kUploadFlushBytes) {
      if (!file->flush())
        throw FileSystemError(QStringLiteral("Could not write file: ") + file->errorString(), path);
      flushedAt = total;
    }
  };
  const auto writeBuffer = [&] {
    if (buffer.isEmpty()) return;
    writeBytes(buffer);
    // resize, not clear: clear() gives the reserved memory back, and growing it again for every batch
    // cost more than the file writes themselves.
    buffer.resize(0);
  };

  std::exception_ptr failure;
  try {
    while (true) {
      const std::optional<QByteArray> chunk = co_await next();
      if (!chunk) break;
      received += chunk->size();
      if (options.maxBytes >= 0 && received > options.maxBytes) {
        throw UploadException(kCodeSizeMismatch, sizeMismatchMessage(options.maxBytes, received));
      }
      if (chunk->size() < kUploadBatchBytes) {
        buffer += *chunk;
        if (buffer.size() >= kUploadBatchBytes || sinceReport() >= kUploadProgressIntervalMs) writeBuffer();
      } else {
        writeBuffer();
        writeBytes(*chunk);
      }
    }
    writeBuffer();
    if (!file->flush())
      throw FileSystemError(QStringLiteral("Could not write file: ") + file->errorString(), path);
    // The gallery's list is synced when it names the picture, so the picture must reach the disk
    // before it is renamed into place: after a power cut the list would name an empty file.
    QFuture<QString> synced = QtConcurrent::run(&syncPool(), syncDescriptor, int(file->handle()));
    if (const QString error = co_await synced; !error.isEmpty())
      throw FileSystemError(QStringLiteral("Could not write file: ") + error, path);
    file->close();
    onProgress(total);
    co_return total;
  } catch (...) {
    failure = std::current_exception();
  }
  file->close();
  if (!file->remove() && pathTaken(path)) {
    fileSaverLog().warning(QStringLiteral("Could not delete file"), file->errorString());
  }
  std::rethrow_exception(failure);
}

void moveUploadedFile(const QString& from, const QString& to) {
  const auto alreadyThere = [&] {
    return UploadException(kCodeWriteFailed, QStringLiteral("Destination already exists: ") + to);
  };
  if (pathTaken(to)) throw alreadyThere();
  // Never replaces a file: a name taken since the check makes the rename fail, and the copy below
  // refuses it as well.
  if (QFile::rename(from, to)) return;
  if (pathTaken(to)) throw alreadyThere();
  // QFile::copy writes a temporary file beside the destination and renames it at the end, so a failed
  // copy leaves nothing under the final name; whatever is there then belongs to someone else.
  QFile source(from);
  if (!source.copy(to))
    throw FileSystemError(QStringLiteral("Could not move file: ") + source.errorString(), to);
  QFile copy(to);
  const QString synced = copy.open(QIODevice::ReadOnly) ? syncDescriptor(copy.handle()) : copy.errorString();
  if (!synced.isEmpty()) {
    deleteFileIfExists(to);
    throw FileSystemError(QStringLiteral("Could not move file: ") + synced, to);
  }
  deleteFileIfExists(from);
}

QCoro::Task<> syncGalleryFolderOf(QString path) {
  QFuture<QString> synced = QtConcurrent::run(&syncPool(), syncFolderOf, path);
  if (const QString error = co_await synced; !error.isEmpty()) {
    // The picture is in place and whole; only its name may not outlast a power cut.
    fileSaverLog().warning(QStringLiteral("Could not sync the folder of a received file"), error);
  }
}

void deleteFileIfExists(const QString& path) {
  if (pathTaken(path)) QFile::remove(path);
}

}  // namespace calvane
