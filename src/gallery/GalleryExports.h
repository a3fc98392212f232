#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <optional>

#include "model/GalleryItem.h"

namespace calvane {

// What the exports ask of the system; the platform layer gives the real ones, tests their fakes.
struct ExportSeams {
  // The picture of the file on the clipboard, the way every view shows it (turned by its orientation);
  // true when it is there. Decodes off the interface thread.
  std::function<QCoro::Task<bool>(QString path)> copyImage;
  // The save-file dialog with a suggested name: the chosen path, nullopt when cancelled.
  std::function<QCoro::Task<std::optional<QString>>(QString suggestedName)> chooseSavePath;
  // Hands files on to other programs (the system share sheet, or the clipboard as files); true when done.
  std::function<bool(const QStringList& paths)> shareFiles;
};

// How an export ended; the screens turn it into their notice.
struct ExportResult {
  enum class Kind { done, cancelled, failed };
  Kind kind = Kind::failed;
  QString path;   // done: the file written (Save as) 
  QString error;  // failed: the reason, for the notice
  bool operator==(const ExportResult&) const = default;
};

// The picture on the clipboard; failed when the seam says so, throws or is missing.
QCoro::Task<ExportResult> copyPicture(ExportSeams seams, QString path);
// Asks where, then copies the file there (replacing what is there); cancelled when the user cancels.
QCoro::Task<ExportResult> savePictureAs(ExportSeams seams, QString path, QString suggestedName);
// The files handed on (several from the gallery page's selection, one from the viewer).
ExportResult sharePictures(const ExportSeams& seams, const QStringList& paths);

// Copies `source` to `target` through a temporary file beside the target and a rename, so a failure
// never leaves a half-written target (an existing one stays as it was). A target that is the source
// itself (by any spelling or link) is refused. Throws FileSystemError.
void saveImageCopy(const QString& source, const QString& target);

// "1920x1080 (2.3 MB)": the pixel size read from the file's header (the pixels are not decoded) and
// the file's length; empty when either cannot be read.
QString imageInfoText(const QString& path);

// The clipboard forms of files handed on as files: text/uri-list ("file:///a\r\n..."), and the file
// managers' copy format ("copy\nfile:///a\nfile:///b").
QByteArray uriListPayload(const QStringList& paths);
QByteArray fileManagerCopyPayload(const QStringList& paths);
inline constexpr char kFileManagerCopyMime[] = "x-special/gnome-copied-files";

}  // namespace calvane
