#pragma once

#include <QString>

namespace calvane {

// $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when the variable is unset, empty or relative
// (the XDG base directory rules ignore relative paths).
QString xdgAutostartDirectory();

// The application's entry in that folder: calvane.desktop.
QString xdgAutostartFilePath();

// Makes `entryPath` match `enabled`: removed when disabled; when enabled, written (atomically, folder
// created as needed) unless it already holds exactly the entry for `executablePath`. An entry that
// names another executable is rewritten. Throws std::runtime_error with the reason when a step fails.
void applyXdgAutostart(bool enabled, const QString& entryPath, const QString& executablePath);

}  // namespace calvane
