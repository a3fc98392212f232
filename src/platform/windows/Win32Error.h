#pragma once

#include <string>
#include <utility>

namespace calvane {

// What a Win32 step ended with; `error` says why when it failed.
struct Win32Outcome {
  bool ok = true;
  std::wstring error;

  static Win32Outcome success() { return {}; }
  static Win32Outcome failure(std::wstring error) { return {false, std::move(error)}; }
};

// "<what>: <the system's message> (<code>)".
std::wstring win32ErrorText(const std::wstring& what, unsigned long code);

}  // namespace calvane
