#pragma once

#include <string>

#include "platform/windows/Win32Error.h"

namespace calvane {

// Makes the value `valueName` under HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Run
// match: a REG_SZ holding exactly `valueData` when enabled (written when absent or different), absent
// when disabled. The key is opened, never created.
Win32Outcome applyRunKeyValue(const std::wstring& valueName, const std::wstring& valueData, bool enabled);

}  // namespace calvane
