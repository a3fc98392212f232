#pragma once

#include <string>
#include <vector>

namespace calvane {

// Puts files on the clipboard as Explorer copies them: CF_HDROP (a DROPFILES block of wide paths) and
// "Preferred DropEffect" = DROPEFFECT_COPY, so pasting copies and never moves. True when both are set.
bool putFilesOnClipboardWin32(const std::vector<std::wstring>& paths);

// The CF_HDROP block: DROPFILES, then each path with its terminating zero, then one more zero.
std::vector<unsigned char> dropFilesBlock(const std::vector<std::wstring>& paths);

}  // namespace calvane
