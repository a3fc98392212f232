/*
 * Opens a file with its default application, through the shell API on Windows and a detached
 * xdg-open process elsewhere.
 */
#include "platform/ShellOpen.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>

#ifdef Q_OS_WIN
#include "platform/windows/ShellOpenWin32.h"
#endif

namespace calvane {

ShellOpenCommand shellOpenCommand(const QString& path) {
  return {QStringLiteral("xdg-open"), {QFileInfo(path).absoluteFilePath()}};
}

bool shellOpenFile(const QString& path) {
#ifdef Q_OS_WIN
  // Above 32 means the shell started an application.
  return shellOpenFileWin32(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdWString()) > 32;
#else
  const ShellOpenCommand command = shellOpenCommand(path);
  // True means xdg-open was launched; whether it then found an application is not known here.
  return QProcess::startDetached(command.program, command.arguments);
#endif
}

}  // namespace calvane
