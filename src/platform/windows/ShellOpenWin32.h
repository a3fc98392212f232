#pragma once

#include <string>

namespace calvane {

// Asks the shell to open `path` with its default application. The shell's result: above 32 when it
// started something, else its error code (for example no application registered for the file type).
long long shellOpenFileWin32(const std::wstring& path);

}  // namespace calvane
