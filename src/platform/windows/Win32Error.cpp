/*
 * Turns a Windows error code into one line of text: the caller's words, the system's message and
 * the number.
 */
#include "platform/windows/Win32Error.h"

#include <windows.h>

namespace calvane {

std::wstring win32ErrorText(const std::wstring& what, unsigned long code) {
  wchar_t* buffer = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code,
      0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
  std::wstring message = length && buffer ? std::wstring(buffer, length) : std::wstring(L"unknown error");
  if (buffer) LocalFree(buffer);
  // System messages end in a line break. With code 5 and English messages, "Open" becomes "Open:
  // Access is denied. (5)".
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' '))
    message.pop_back();
  return what + L": " + message + L" (" + std::to_wstring(code) + L")";
}

}  // namespace calvane
