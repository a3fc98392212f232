#pragma once

#include <QString>

namespace calvane {

// Fixes the application and organisation names that the per-user folders derive from, so that the
// application-support folder is ~/.local/share/Calvane on Linux and %APPDATA%\Calvane on Windows.
// main calls it before anything asks for a path.
void setApplicationIdentity();

// The per-user folder where the preferences and the gallery live (the platform's application-data
// location, native separators). Throws std::runtime_error when the platform names no such folder.
QString applicationSupportDirectory();

// applicationSupportDirectory() joined with "Gallery". Throws like applicationSupportDirectory().
QString getGalleryDirectory();

}  // namespace calvane
