#pragma once

#include <QCoroTask>
#include <QString>

#include <optional>

namespace calvane {

// The name the start entry goes by: the Run value's name on Windows, the .desktop file's base name
// (lower case) on Linux. Writing, reading and deleting all use it.
inline constexpr char kAutostartEntryName[] = "Calvane";
// Makes the start that the system triggers stay hidden in the tray.
inline constexpr char kStartupArgument[] = "/startup";

// The Run value's data: the executable path in double quotes, a blank and "/startup". Empty when the
// path cannot be quoted (a double quote or a control character in it, or no path at all).
std::optional<QString> autostartRegistryValue(const QString& executablePath);

// One argument of a desktop entry's Exec key, quoted as freedesktop.org desktop entries require:
// in double quotes with `"`, `` ` ``, `$` and `\` escaped, then the key file's own string escaping
// (so a backslash becomes four), and `%` doubled so it is no field code. Empty for text with control
// characters, which a key file line cannot carry safely.
std::optional<QString> desktopEntryExecArgument(const QString& argument);

// The XDG autostart entry that starts `executablePath` with "/startup". Empty when the path cannot be
// quoted.
std::optional<QString> autostartDesktopEntry(const QString& executablePath);

// Makes the operating system's start entry match `enabled`: removed when disabled, written when
// enabled and absent or naming another executable. True when the entry now matches; false after
// logging "Failed to save auto start in registry" when a step failed, and on platforms without one.
QCoro::Task<bool> applyAutostart(bool enabled);

}  // namespace calvane
