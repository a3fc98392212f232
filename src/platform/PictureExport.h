#pragma once

#include <QCoroTask>
#include <QImage>
#include <QString>
#include <QStringList>

#include <optional>

#include "gallery/GalleryExports.h"

namespace calvane {

// The picture of a file as every view shows it: the app's bounded decode, whole and turned by its EXIF
// orientation. A null image when it cannot be decoded. Blocking: call it off the interface thread.
QImage decodeUprightPicture(const QString& path);

// The picture of the file on the system clipboard (decoded on a worker thread, upright, offered as an
// image). False when the file cannot be decoded or no clipboard is available.
QCoro::Task<bool> copyImageFileToClipboard(QString path);

// Hands files on to other programs. Neither Linux nor the toolchain's Windows headers offer a share
// sheet that takes files, so both put the files on the clipboard as files, ready to be pasted into a
// file manager or a chat window: on Linux text/uri-list and the file managers' copy format, on Windows
// the shell's file-drop format with the copy effect.
bool shareFilesThroughClipboard(const QStringList& paths);

// The save-file dialog, suggesting `suggestedName` in the user's pictures folder; nullopt when cancelled.
QCoro::Task<std::optional<QString>> chooseSaveFilePath(QString suggestedName);
// The same dialog, opening in `folder` (the home folder when it does not exist).
QCoro::Task<std::optional<QString>> chooseSaveLocation(QString folder, QString suggestedName);

// The system's forms of the three, for the viewer and the gallery page.
ExportSeams systemExportSeams();

}  // namespace calvane
