/*
 * Opens a file through the shell and returns ShellExecuteW's HINSTANCE as a number, because it is
 * a status and not a real handle.
 */
#include "platform/windows/ShellOpenWin32.h"

#include <windows.h>
#include <shellapi.h>

namespace calvane {

long long shellOpenFileWin32(const std::wstring& path) {
  const HINSTANCE result = ShellExecuteW(nullptr, L"open", path.c_str(), nullptr, nullptr, SW_SHOWNORMAL);
  return static_cast<long long>(reinterpret_cast<INT_PTR>(result));
}

}  // namespace calvane
