#pragma once

#include <QByteArray>
#include <QString>

namespace calvane {

// File writes that either reach the disk or say they did not. Every write is checked byte for byte and
// synced, so a full disk or a failing device shows up as an error instead of an empty or cut file.
// Each function returns the error text, empty on success. Files are created owner-only.

// Replaces `path` with `bytes`: written to a temporary file beside it, synced, and renamed over it,
// with the folder synced after. When `previousGeneration` is given and `path` exists, the file being
// replaced stays under that name. On failure `path` is untouched and no temporary file is left.
QString replaceFileDurably(const QString& path, const QByteArray& bytes, const QString& previousGeneration = {});

// Appends `bytes` to `path` (created when missing) and syncs it. A failed append cuts the file back to
// its length before, so it never ends in a part of `bytes`.
QString appendFileDurably(const QString& path, const QByteArray& bytes);

// Cuts `path` to `length` bytes and syncs it.
QString truncateFileDurably(const QString& path, qint64 length);

// Syncs to the disk what was written through the open descriptor `fd`. Gives the error text, empty on
// success.
QString syncDescriptor(int fd);

// Syncs the folder that holds `path`, so that a rename into it or a new name in it lasts.
QString syncFolderOf(const QString& path);

// Deletes the temporary files that replaceFileDurably left beside `path` when the process ended in the
// middle of a write. Only names of that exact form go; nothing else of the folder is touched. Gives the
// number deleted. Call it only while no write to `path` runs.
int removeLeftoverTemporaries(const QString& path);

// Deletes `path` with every other file the store keeps under its name: the previous generation
// ("<path>.previous"), backups of unreadable files ("<path>.corrupt-..."), and left-over temporaries.
// Syncs the folder after. Gives the error text of the first file that could not be deleted, empty on
// success.
QString removeFileAndGenerations(const QString& path);

}  // namespace calvane
