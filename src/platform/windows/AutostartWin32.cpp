/*
 * Sets or removes one value under the current user's Run key, whose commands Windows starts at
 * logon. applyRunKeyValue() opens the key, reads the present text through readString() and touches
 * the registry further only if that differs from the wanted state. Errors travel in a
 * Win32Outcome, and a KeyHandle closes the key on every return path.
 */
#include "platform/windows/AutostartWin32.h"

#include <windows.h>

#include <optional>
#include <vector>

namespace calvane {

namespace {

constexpr wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";

// Owns one registry key. Copying is barred because two owners would close the same handle twice.
// out() is meant for a single open call: a second would overwrite the first handle unclosed.
class KeyHandle {
 public:
  KeyHandle() = default;
  ~KeyHandle() {
    if (m_key) RegCloseKey(m_key);
  }
  KeyHandle(const KeyHandle&) = delete;
  KeyHandle& operator=(const KeyHandle&) = delete;
  HKEY* out() { return &m_key; }
  HKEY get() const { return m_key; }

 private:
  HKEY m_key = nullptr;
};

// The value's text; empty optional when there is no such value. Anything else that fails is an error.
std::optional<std::wstring> readString(HKEY key, const std::wstring& name, Win32Outcome& outcome) {
  // Another process may change the value between the size query and the read, so a value that
  // outgrew its buffer is measured again, up to three times.
  for (int attempt = 0; attempt < 3; ++attempt) {
    DWORD bytes = 0;
    // The type filter makes a value that is not REG_SZ an error rather than text.
    LSTATUS status = RegGetValueW(key, nullptr, name.c_str(), RRF_RT_REG_SZ, nullptr, nullptr, &bytes);
    if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
    if (status != ERROR_SUCCESS) {
      outcome = Win32Outcome::failure(win32ErrorText(L"Cannot read the Run value", static_cast<unsigned long>(status)));
      return std::nullopt;
    }
    // One spare character beyond the reported size: "abc" reports 8 bytes with its terminator,
    // giving 4 + 1 = 5 characters.
    std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
    bytes = static_cast<DWORD>(buffer.size() * sizeof(wchar_t));
    status = RegGetValueW(key, nullptr, name.c_str(), RRF_RT_REG_SZ, nullptr, buffer.data(), &bytes);
    if (status == ERROR_MORE_DATA) continue;  // grew between the two reads
    if (status == ERROR_FILE_NOT_FOUND) return std::nullopt;
    if (status != ERROR_SUCCESS) {
      outcome = Win32Outcome::failure(win32ErrorText(L"Cannot read the Run value", static_cast<unsigned long>(status)));
      return std::nullopt;
    }
    return std::wstring(buffer.data());
  }
  outcome = Win32Outcome::failure(L"Cannot read the Run value: it keeps changing");
  return std::nullopt;
}

}  // namespace

Win32Outcome applyRunKeyValue(const std::wstring& valueName, const std::wstring& valueData, bool enabled) {
  if (valueName.empty()) return Win32Outcome::failure(L"No application name for the Run value");
  KeyHandle key;
  LSTATUS status = RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE | KEY_SET_VALUE, key.out());
  if (status != ERROR_SUCCESS)
    return Win32Outcome::failure(win32ErrorText(L"Cannot open the Run key", static_cast<unsigned long>(status)));

  Win32Outcome outcome;
  const std::optional<std::wstring> current = readString(key.get(), valueName, outcome);
  // An empty result alone is ambiguous: the outcome tells a missing value from a failed read.
  if (!outcome.ok) return outcome;

  if (!enabled) {
    if (!current) return outcome;
    status = RegDeleteValueW(key.get(), valueName.c_str());
    // A value that vanished since the read is already in the wanted state.
    if (status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
      return Win32Outcome::failure(win32ErrorText(L"Cannot delete the Run value", static_cast<unsigned long>(status)));
    return outcome;
  }

  // A value that starts another copy of the program (an older install location) is replaced too.
  if (current && *current == valueData) return outcome;
  // The registry expects the size in bytes, terminator included: 10 characters make 22.
  const DWORD bytes = static_cast<DWORD>((valueData.size() + 1) * sizeof(wchar_t));
  status = RegSetValueExW(key.get(), valueName.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(valueData.c_str()),
                          bytes);
  if (status != ERROR_SUCCESS)
    return Win32Outcome::failure(win32ErrorText(L"Cannot write the Run value", static_cast<unsigned long>(status)));
  return outcome;
}

}  // namespace calvane
