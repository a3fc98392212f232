/*
 * Replaces, extends, cuts and deletes files, and reports failures as text. On POSIX systems a
 * replacement passes through a temporary file, fsync, an optional hard link for the previous
 * generation, rename and a folder sync, in that order, while an append syncs the file in place and
 * rolls back on failure. The Windows branch builds the same functions on QSaveFile and QFile. The
 * deletion functions at the end serve both platforms and recognise temporaries by the name pattern
 * that the POSIX replacement uses.
 */
#include "settings/DurableFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUuid>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#else
#include <io.h>

#include <QSaveFile>
#endif

namespace calvane {

namespace {

// The name replaceFileDurably gives its temporary file for `fileName`, without the random part.
QString temporaryPrefix(const QString& fileName) { return QLatin1Char('.') + fileName + QLatin1Char('.'); }

// The rest of the name must be exactly 32 lower-case hex digits and ".tmp". For "a", the temporary
// of a neighbour "a.b" shares the prefix ".a." but leaves "b." before the digits, so it does not
// match.
bool isTemporaryOf(const QString& candidate, const QString& fileName) {
  static const QRegularExpression randomPart(QStringLiteral("^[0-9a-f]{32}\\.tmp$"));
  const QString prefix = temporaryPrefix(fileName);
  return candidate.startsWith(prefix) && randomPart.match(candidate.mid(prefix.size())).hasMatch();
}

// Names in `folder` starting with `prefix`, links and hidden files included, without following links.
QStringList namesStartingWith(const QDir& folder, const QString& prefix) {
  QStringList found;
  const QStringList names =
      folder.entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
  // A plain prefix test, because the name filters of entryList would read *, ? and [ in a file
  // name as wildcards.
  for (const QString& name : names)
    if (name.startsWith(prefix)) found.append(name);
  return found;
}

}  // namespace

#ifndef _WIN32

namespace {

// Takes the error as a number, so a caller can save errno before cleanup calls overwrite it.
QString systemError(const QString& what, const QString& path, int error) {
  return QStringLiteral("%1 %2: %3").arg(what, path, QString::fromLocal8Bit(std::strerror(error)));
}

// Every byte or an error: write(2) may take fewer bytes than given, and on a full disk it says so only
// here (a buffered writer would report success and lose them at close).
int writeAll(int fd, const QByteArray& bytes) {
  const char* data = bytes.constData();
  qsizetype left = bytes.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, static_cast<size_t>(left));
    if (written < 0) {
      // A signal arrived before a byte was taken, so the same range is simply tried again.
      if (errno == EINTR) continue;
      return errno;
    }
    // With 10000 bytes given and 4096 taken, the next round starts 4096 further on with 5904 left.
    data += written;
    left -= written;
  }
  return 0;
}

// An interrupted close counts as done: Linux has released the descriptor by then, and a second
// close could hit one that another thread was just given.
int closeChecked(int fd) { return ::close(fd) == 0 || errno == EINTR ? 0 : errno; }

// A rename or a new file is only lasting once the folder that names it is synced.
int syncFolder(const QString& folder) {
  const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  const int error = ::fsync(fd) == 0 ? 0 : errno;
  ::close(fd);
  return error;
}

}  // namespace

QString replaceFileDurably(const QString& path, const QByteArray& bytes, const QString& previousGeneration) {
  const QFileInfo info(path);
  const QString folder = info.absolutePath();
  // The temporary file sits in the target's own folder because rename(2) cannot cross file
  // systems.
  const QString temporary = QStringLiteral("%1/.%2.%3.tmp")
                                .arg(folder, info.fileName(), QUuid::createUuid().toString(QUuid::Id128));
  const QByteArray temporaryName = QFile::encodeName(temporary);
  // O_EXCL refuses a name that already exists, and mode 0600 applies from creation on, so the
  // content is at no moment readable by other users. The rename carries that mode over to `path`.
  const int fd = ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return systemError(QStringLiteral("cannot create"), temporary, errno);
  int error = writeAll(fd, bytes);
  // The data must be on the disk before the rename; otherwise a power cut could leave the final
  // name on a file whose content never arrived.
  if (!error && ::fsync(fd) != 0) error = errno;
  // Closed even after a failed write, so that the descriptor does not leak; the earlier error
  // takes precedence in the report.
  const int closeError = closeChecked(fd);
  if (!error) error = closeError;
  if (error) {
    ::unlink(temporaryName.constData());
    return systemError(QStringLiteral("cannot write"), temporary, error);
  }

  const QByteArray pathName = QFile::encodeName(path);
  if (!previousGeneration.isEmpty() && info.exists()) {
    // A second name for the file about to be replaced: it stays whole however the rename below ends.
    const QByteArray previousName = QFile::encodeName(previousGeneration);
    ::unlink(previousName.constData());
    // link(2) fails when the new name exists, hence the unlink before it. With A at `path` and an
    // older Z kept, Z goes here, and after the rename `path` holds the new bytes while the
    // previous name holds A.
    if (::link(pathName.constData(), previousName.constData()) != 0) {
      const int linkError = errno;
      ::unlink(temporaryName.constData());
      return systemError(QStringLiteral("cannot keep the previous generation as"), previousGeneration, linkError);
    }
    // Both names are one file; a store left readable by an older version is owner-only from here on.
    ::chmod(previousName.constData(), 0600);
  }
  // rename(2) swaps the name in one step: a reader opening `path` gets either the whole old file
  // or the whole new one.
  if (::rename(temporaryName.constData(), pathName.constData()) != 0) {
    const int renameError = errno;
    ::unlink(temporaryName.constData());
    return systemError(QStringLiteral("cannot rename onto"), path, renameError);
  }
  if (const int syncError = syncFolder(folder)) return systemError(QStringLiteral("cannot sync"), folder, syncError);
  return {};
}

QString appendFileDurably(const QString& path, const QByteArray& bytes) {
  const QByteArray name = QFile::encodeName(path);
  // Asked before the open, since O_CREAT would make the file exist; the answer decides whether the
  // folder needs a sync.
  const bool existed = QFileInfo::exists(path);
  const int fd = ::open(name.constData(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return systemError(QStringLiteral("cannot open"), path, errno);
  // The size before the write is the point to return to: at 500 bytes, a record of 80 that fails
  // after 30 is cut back to 500.
  struct stat before {};
  if (::fstat(fd, &before) != 0) {
    const int error = errno;
    ::close(fd);
    return systemError(QStringLiteral("cannot read the size of"), path, error);
  }
  int error = writeAll(fd, bytes);
  // fdatasync also writes the new file size, which is needed to read the appended bytes, and may
  // skip timestamps.
  if (!error && ::fdatasync(fd) != 0) error = errno;
  if (error) {
    // A half-written record would be glued to the next one: the file goes back to where it was.
    if (::ftruncate(fd, before.st_size) == 0) ::fsync(fd);
    ::close(fd);
    return systemError(QStringLiteral("cannot append to"), path, error);
  }
  if (const int closeError = closeChecked(fd)) return systemError(QStringLiteral("cannot close"), path, closeError);
  if (!existed) {
    if (const int syncError = syncFolder(QFileInfo(path).absolutePath()))
      return systemError(QStringLiteral("cannot sync the folder of"), path, syncError);
  }
  return {};
}

// Without O_CREAT a missing file is an error. A length beyond the end would extend the file with
// zero bytes, so callers pass one within it.
QString truncateFileDurably(const QString& path, qint64 length) {
  const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return systemError(QStringLiteral("cannot open"), path, errno);
  int error = ::ftruncate(fd, static_cast<off_t>(length)) == 0 ? 0 : errno;
  if (!error && ::fsync(fd) != 0) error = errno;
  ::close(fd);
  return error ? systemError(QStringLiteral("cannot cut"), path, error) : QString();
}

namespace {
// For deletions, where a failed sync can at worst bring a deleted name back after a power cut; the
// result is dropped on purpose.
void syncFolderQuietly(const QString& folder) { syncFolder(folder); }
}  // namespace

// Retries when a signal interrupts the sync. The descriptor stays open and remains the caller's.
QString syncDescriptor(int fd) {
  while (::fsync(fd) != 0) {
    if (errno == EINTR) continue;
    return systemError(QStringLiteral("cannot sync"), QStringLiteral("descriptor %1").arg(fd), errno);
  }
  return {};
}

QString syncFolderOf(const QString& path) {
  const QString folder = QFileInfo(path).absolutePath();
  if (const int error = syncFolder(folder)) return systemError(QStringLiteral("cannot sync"), folder, error);
  return {};
}

#else

namespace {
void syncFolderQuietly(const QString&) {}
}  // namespace

QString syncDescriptor(int fd) {
  return ::_commit(fd) == 0 ? QString() : QStringLiteral("cannot sync descriptor %1").arg(fd);
}

// Windows makes a rename last without a sync of the folder.
QString syncFolderOf(const QString&) { return {}; }

// Windows has no link(2) or folder sync; the replacement keeps the previous generation as a copy.
QString replaceFileDurably(const QString& path, const QByteArray& bytes, const QString& previousGeneration) {
  // QSaveFile collects the bytes in a temporary file of its own, and `path` keeps its old content
  // until commit().
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) return file.errorString();
  if (file.write(bytes) != bytes.size() || !file.flush()) {
    const QString error = file.errorString();
    file.cancelWriting();
    return error;
  }
  if (!previousGeneration.isEmpty() && QFile::exists(path)) {
    // QFile::copy does not overwrite, so the older generation goes first. The copy comes before
    // commit(), while `path` still holds the content to be kept.
    QFile::remove(previousGeneration);
    if (!QFile::copy(path, previousGeneration)) {
      file.cancelWriting();
      return QStringLiteral("cannot keep the previous generation as ") + previousGeneration;
    }
  }
  if (!file.commit()) return file.errorString();
  return {};
}

QString appendFileDurably(const QString& path, const QByteArray& bytes) {
  QFile file(path);
  if (!file.open(QIODevice::Append | QIODevice::Unbuffered)) return file.errorString();
  const qint64 before = file.size();
  if (file.write(bytes) != bytes.size() || !file.flush()) {
    // The text is fetched before the next call on the file, which could replace it.
    const QString error = file.errorString();
    file.resize(before);
    return error;
  }
  return {};
}

QString truncateFileDurably(const QString& path, qint64 length) {
  QFile file(path);
  return file.resize(length) ? QString() : file.errorString();
}

#endif

int removeLeftoverTemporaries(const QString& path) {
  const QFileInfo info(path);
  const QDir folder = info.absoluteDir();
  int removed = 0;
  for (const QString& name : namesStartingWith(folder, temporaryPrefix(info.fileName()))) {
    // The pattern is tested again here because the prefix alone also fits files that are not
    // temporaries. Files that cannot be deleted are left out of the count.
    if (isTemporaryOf(name, info.fileName()) && QFile::remove(folder.filePath(name))) ++removed;
  }
  if (removed > 0) syncFolderQuietly(folder.absolutePath());
  return removed;
}

QString removeFileAndGenerations(const QString& path) {
  const QFileInfo info(path);
  const QDir folder = info.absoluteDir();
  const QString fileName = info.fileName();
  QStringList names;
  for (const QString& name : namesStartingWith(folder, fileName)) {
    // The prefix search is too wide by itself: for "store.json" it also finds "store.json5" or
    // "store.json.bak", which must stay.
    if (name == fileName || name == fileName + QStringLiteral(".previous") ||
        name.startsWith(fileName + QStringLiteral(".corrupt-")))
      names.append(name);
  }
  for (const QString& name : namesStartingWith(folder, temporaryPrefix(fileName)))
    if (isTemporaryOf(name, fileName)) names.append(name);
  QString error;
  for (const QString& name : std::as_const(names)) {
    QFile file(folder.filePath(name));
    // A failure does not end the loop, so the remaining files still go; the first error is the one
    // reported.
    if (!file.remove() && error.isEmpty())
      error = QStringLiteral("cannot delete %1: %2").arg(file.fileName(), file.errorString());
  }
  if (!names.isEmpty()) syncFolderQuietly(folder.absolutePath());
  return error;
}

}  // namespace calvane
