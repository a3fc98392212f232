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

}  // namespace calvane
