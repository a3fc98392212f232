#pragma once

#include <QString>
#include <QStringList>

namespace calvane {

struct ShellOpenCommand {
  QString program;
  QStringList arguments;
  bool operator==(const ShellOpenCommand&) const = default;
};

// How Linux opens a file with its default application: xdg-open with the absolute path as its one
// argument (never through a shell, and never starting with "-", so no path reads as an option).
ShellOpenCommand shellOpenCommand(const QString& path);

// Opens the file with its default application: ShellExecuteW "open" on Windows, xdg-open on Linux.
// True when the system started something; callers may ignore it.
bool shellOpenFile(const QString& path);

}  // namespace calvane
