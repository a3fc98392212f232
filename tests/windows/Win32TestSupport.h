#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace calvane::test {

// A Linux path as wine's programs see it (drive Z: is the root of the file system).
std::wstring windowsPathOf(const std::string& linuxPath);

// An environment variable the test command sets, or empty.
std::string environmentValue(const char* name);

// A REG_SZ or REG_DWORD value of the current user's registry as it stands: nullopt when absent.
struct RegistryValue {
  DWORD type = 0;
  std::wstring text;  // REG_SZ: the characters without the terminating zero
  DWORD number = 0;   // REG_DWORD
  DWORD bytes = 0;    // the stored size
};
std::optional<RegistryValue> readUserValue(const std::wstring& subKey, const std::wstring& name);
void writeUserString(const std::wstring& subKey, const std::wstring& name, const std::wstring& text);
void writeUserDword(const std::wstring& subKey, const std::wstring& name, DWORD number);
void deleteUserValue(const std::wstring& subKey, const std::wstring& name);
void deleteUserKey(const std::wstring& subKey);

// Handles the window messages that are waiting, for `milliseconds`.
void pumpMessages(DWORD milliseconds);

std::string narrow(const std::wstring& text);

}  // namespace calvane::test
