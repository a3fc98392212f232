/*
 * Gives the Windows tests their common ground: paths and environment values from the test command,
 * the current user's registry, a message loop and UTF-8 text for comparisons. The registry calls
 * open and close their key each time, so no handle is kept between them. A failed write is
 * recorded as a test failure, while a failed read gives nullopt and a failed delete is ignored.
 */
#include "Win32TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

namespace calvane::test {

// Takes an absolute ASCII path, as each byte becomes one character: "/tmp/a" gives "Z:\tmp\a".
std::wstring windowsPathOf(const std::string& linuxPath) {
  std::wstring out = L"Z:";
  for (char c : linuxPath)
    out.push_back(c == '/' ? L'\\' : static_cast<wchar_t>(static_cast<unsigned char>(c)));
  return out;
}

std::string environmentValue(const char* name) {
  // Unset and empty look the same to the caller; a std::string must not be built from null.
  const char* value = std::getenv(name);
  return value ? value : "";
}

std::optional<RegistryValue> readUserValue(const std::wstring& subKey, const std::wstring& name) {
  HKEY key = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
    return std::nullopt;
  RegistryValue value;
  std::vector<BYTE> data(4096);
  // Goes in as the buffer's capacity and comes back as the stored size. A value over 4096 bytes
  // fails the query and reads as nullopt.
  value.bytes = static_cast<DWORD>(data.size());
  const LSTATUS status = RegQueryValueExW(key, name.c_str(), nullptr, &value.type, data.data(), &value.bytes);
  RegCloseKey(key);
  if (status != ERROR_SUCCESS) return std::nullopt;
  if (value.type == REG_SZ) {
    // The size is in bytes and normally counts the terminating zero: "0" is 4 bytes, so two
    // characters, of which the last is dropped.
    value.text.assign(reinterpret_cast<const wchar_t*>(data.data()), value.bytes / sizeof(wchar_t));
    if (!value.text.empty() && value.text.back() == L'\0') value.text.pop_back();
  } else if (value.type == REG_DWORD && value.bytes == sizeof(DWORD)) {
    value.number = *reinterpret_cast<const DWORD*>(data.data());
  }
  return value;
}

namespace {
// Opens the key or creates it; the caller must close it.
HKEY createUserKey(const std::wstring& subKey) {
  HKEY key = nullptr;
  const LSTATUS status = RegCreateKeyExW(HKEY_CURRENT_USER, subKey.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                                         nullptr, &key, nullptr);
  EXPECT_EQ(status, ERROR_SUCCESS) << narrow(subKey);
  return key;
}
}  // namespace

void writeUserString(const std::wstring& subKey, const std::wstring& name, const std::wstring& text) {
  HKEY key = createUserKey(subKey);
  EXPECT_EQ(RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
            ERROR_SUCCESS);
  RegCloseKey(key);
}

void writeUserDword(const std::wstring& subKey, const std::wstring& name, DWORD number) {
  HKEY key = createUserKey(subKey);
  EXPECT_EQ(
      RegSetValueExW(key, name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof number),
      ERROR_SUCCESS);
  RegCloseKey(key);
}

void deleteUserValue(const std::wstring& subKey, const std::wstring& name) {
  // The result is ignored, so deleting an absent value is fine.
  RegDeleteKeyValueW(HKEY_CURRENT_USER, subKey.c_str(), name.c_str());
}

void deleteUserKey(const std::wstring& subKey) {
  RegDeleteTreeW(HKEY_CURRENT_USER, subKey.c_str());
  RegDeleteKeyW(HKEY_CURRENT_USER, subKey.c_str());
}

void pumpMessages(DWORD milliseconds) {
  const ULONGLONG end = GetTickCount64() + milliseconds;
  // The queue is emptied at least once, even for 0 milliseconds.
  do {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
      TranslateMessage(&message);
      DispatchMessageW(&message);
    }
    Sleep(10);
  } while (GetTickCount64() < end);
}

std::string narrow(const std::wstring& text) {
  // WideCharToMultiByte fails on a length of 0, so empty text returns early.
  if (text.empty()) return {};
  const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size, nullptr,
                      nullptr);
  return out;
}

}  // namespace calvane::test
