#pragma once

#include <QDateTime>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <optional>
#include <stdexcept>

namespace calvane {

// How many candidates a free-name search tries before it gives up.
inline constexpr int kMaxNameAttempts = 10000;
// The longest name (UTF-8 bytes) a peer's offered file is stored under. Room is left for the numbered
// variant ("-10000") and for the upload's temporary name (77 characters more with our 32-digit ids), so
// every file the upload touches stays within the 255-byte component limit of the common file systems.
inline constexpr int kMaxPeerFileNameBytes = 128;
// The temporary file of an upload ends with this.
inline const QString kUploadingSuffix = QStringLiteral(".uploading");

// A file-system operation that failed, with the path it concerned. what() is the message alone.
class FileSystemError : public std::runtime_error {
 public:
  FileSystemError(const QString& message, QString path)
      : std::runtime_error(message.toStdString()), m_message(message), m_path(std::move(path)) {}
  const QString& message() const { return m_message; }
  const QString& path() const { return m_path; }

 private:
  QString m_message;
  QString m_path;
};

// One character class: < > : " / \ | ? * and every control character 0x00..0x1F.
const QRegularExpression& invalidFileNameCharacters();
// "^(.*)(?:-(\d+))$": a trailing "-N" of a base name; group 1 is the base without it.
const QRegularExpression& numberedNamePattern();

// A name that is safe as one file name on Windows and elsewhere: invalid characters become "_", trailing
// spaces and dots go, a Windows device name (CON, PRN, AUX, NUL, COM1..9, LPT1..9, also before any
// extension) gets a leading "_". Never empty ("_" at the least).
QString sanitizeFileName(const QString& name);

// Every part of a relative path made safe with sanitizeFileName, "/" separators, "." and ".." parts
// dropped (a leading "/" becomes a folder "_"). Never empty ("file" at the least).
QString sanitizeRelativePath(const QString& path);

// What an offered name from a peer is stored under: the last part of sanitizeRelativePath (no
// sub-folders, so the file always lands directly in the destination folder), cut to
// kMaxPeerFileNameBytes with a short extension kept and no character split. Never empty.
QString sanitizePeerFileName(const QString& offered);

// The path relative to `folder` when it lies inside it (either separator), else the path unchanged.
QString stripDirectoryPrefix(const QString& path, const QString& folder);

// base + "." + extension, or the base alone when the extension is empty.
QString joinNameAndExtension(const QString& base, const QString& extension);

// The n-th numbered variant: Shot.PNG with 2 gives Shot-2.png; an existing "-N" is replaced (Shot-7.png
// with 3 gives Shot-3.png); the extension is lower-cased.
QString numberedFileName(const QString& name, int n);

// A path in `folder` (created with its parents) where nothing exists yet, not even a dangling link: the
// name itself, else its numbered variants from 2 on. The name is used as given: callers pass names they
// made themselves or that already exist on this file system. Nothing is reserved on disk. Throws
// FileSystemError when the folder cannot be created, a name cannot be tested, or 10000 are taken.
QString uniqueFilePath(const QString& folder, const QString& name);

// Like uniqueFilePath, but the name is taken on disk: an empty file is created exclusively at the path
// it returns, so searches that run side by side (two captures in one second) never share a path. The
// caller writes over it, or removes it when it has nothing to write. Throws like uniqueFilePath, and when
// the file cannot be created.
QString reserveUniqueFilePath(const QString& folder, const QString& name);
// Gives a reserved name back when nothing was written to it (the file is still empty).
void dropEmptyReservation(const QString& path);

// The final path of an upload: sanitizePeerFileName of the offered name directly in `folder` (created
// when missing), avoiding existing files and `reservedPaths` (the paths already given to other files of
// the same receive session). Throws like uniqueFilePath.
QString uniqueDestinationPath(const QString& offeredName, const QString& folder,
                              const QSet<QString>& reservedPaths);

// The hidden temporary file beside `finalPath`: "." + final name + "." + session id + "." + a fresh
// 32-digit UUID + ".uploading". Characters of the session id other than letters, digits, "_" and "-"
// become "_", so the id can only ever name a part of one file name.
QString tempUploadPath(const QString& finalPath, const QString& sessionId);

// prefix_YYYY-MM-DD_HH.MM.SS.extension in the time's own zone (the year with as many digits as it has);
// no trailing dot when the extension is empty.
QString timestampedFileName(const QString& prefix, const QString& extension, const QDateTime& time);

// "Screenshot_2024-05-07_09.04.03.png" for that local time; the current local time when none is given.
QString screenshotFileName(std::optional<QDateTime> time = std::nullopt);

}  // namespace calvane
