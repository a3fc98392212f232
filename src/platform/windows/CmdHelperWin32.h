#pragma once

#include <string>

#include "platform/windows/Win32Error.h"

namespace calvane {

struct Win32ProcessResult {
  Win32Outcome outcome;  // not ok: the process could not be started or watched
  unsigned long exitCode = 0;
  std::string output;  // standard output and standard error as the process wrote them
};

// Starts the system's own Windows PowerShell (from the system folder, never through the search path)
// with `argumentLine` as the rest of its command line, without a console window, and waits for it to
// end. Blocks: run it off the event loop.
Win32ProcessResult runPowershellWin32(const std::wstring& argumentLine);

}  // namespace calvane
