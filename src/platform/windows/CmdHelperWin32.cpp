/*
 * Runs PowerShell as a child process and collects what it prints. One pipe takes both standard
 * output and standard error, so the two arrive mixed in a single string, and the child's input is
 * the null device. The pipe is drained before the process is waited for, because a child blocked
 * on a full pipe would not exit. Failures carry the system's last error as text.
 */
#include "platform/windows/CmdHelperWin32.h"

#include <windows.h>

#include <vector>

namespace calvane {

namespace {

// Closes its handle at the end of the scope, so the early returns below leak nothing.
// INVALID_HANDLE_VALUE counts as empty too, because that is how CreateFileW reports failure.
class Handle {
 public:
  Handle() = default;
  ~Handle() { reset(); }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  // Does not close what is already held, so use it only on an empty Handle.
  HANDLE* out() { return &m_handle; }
  HANDLE get() const { return m_handle; }
  void reset() {
    if (m_handle && m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);
    m_handle = nullptr;
  }

 private:
  HANDLE m_handle = nullptr;
};

// Call this straight after the failing call. The error code is read while the caller's Handle
// objects still exist, so their CloseHandle calls cannot overwrite it.
Win32ProcessResult failure(const std::wstring& what) {
  Win32ProcessResult result;
  result.outcome = Win32Outcome::failure(win32ErrorText(what, GetLastError()));
  return result;
}

}  // namespace

Win32ProcessResult runPowershellWin32(const std::wstring& argumentLine) {
  std::vector<wchar_t> systemFolder(MAX_PATH + 1, L'\0');
  const UINT length = GetSystemDirectoryW(systemFolder.data(), static_cast<UINT>(systemFolder.size()));
  if (length == 0 || length >= systemFolder.size()) return failure(L"Cannot find the system folder");
  const std::wstring program =
      std::wstring(systemFolder.data(), length) + L"\\WindowsPowerShell\\v1.0\\powershell.exe";

  SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
  Handle readEnd, writeEnd;
  if (!CreatePipe(readEnd.out(), writeEnd.out(), &inheritable, 0)) return failure(L"Cannot create a pipe");
  // Only the child's end is inherited.
  if (!SetHandleInformation(readEnd.get(), HANDLE_FLAG_INHERIT, 0)) return failure(L"Cannot create a pipe");
  Handle input;
  *input.out() = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inheritable, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL, nullptr);
  if (input.get() == INVALID_HANDLE_VALUE) return failure(L"Cannot open the null device");

  STARTUPINFOW startup{};
  startup.cb = sizeof(startup);
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = input.get();
  startup.hStdOutput = writeEnd.get();
  startup.hStdError = writeEnd.get();

  // The quotes keep a path with spaces together as the first argument. The rest is appended as it
  // is, so quoting inside it is the caller's job.
  std::wstring commandLine = L"\"" + program + L"\" " + argumentLine;
  // CreateProcessW may write into its command line, so it gets a writable, zero-terminated copy.
  std::vector<wchar_t> mutableLine(commandLine.begin(), commandLine.end());
  mutableLine.push_back(L'\0');
  PROCESS_INFORMATION process{};
  if (!CreateProcessW(program.c_str(), mutableLine.data(), nullptr, nullptr, TRUE, CREATE_NO_WINDOW, nullptr,
                      nullptr, &startup, &process))
    return failure(L"Cannot start PowerShell");
  Handle processHandle, threadHandle;
  *processHandle.out() = process.hProcess;
  *threadHandle.out() = process.hThread;
  // Our copy of the write end must go, or reading never sees the end of the output.
  writeEnd.reset();
  input.reset();

  Win32ProcessResult result;
  char buffer[4096];
  DWORD read = 0;
  // ReadFile fails with a broken pipe once the last write end is closed; that is the normal end of
  // the output.
  while (ReadFile(readEnd.get(), buffer, sizeof(buffer), &read, nullptr) && read > 0)
    result.output.append(buffer, read);
  if (WaitForSingleObject(processHandle.get(), INFINITE) != WAIT_OBJECT_0) return failure(L"Cannot wait for PowerShell");
  DWORD exitCode = 0;
  if (!GetExitCodeProcess(processHandle.get(), &exitCode)) return failure(L"Cannot read PowerShell's exit code");
  // A non-zero exit code is handed on as a result and is not turned into a failed outcome.
  result.exitCode = exitCode;
  return result;
}

}  // namespace calvane
