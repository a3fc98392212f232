// Stands in for the system's PowerShell in the command runner's tests. The first argument picks what
// it does:
//   cmdline      writes its own command line (UTF-16, as the process received it) to standard output
//   exit <n>     ends with exit code n
//   streams      writes to standard output, then standard error, then standard output again
//   bulk <n>     writes n bytes 0, 1, ... 250, 0, 1, ... to standard output, in uneven pieces
//   stdin        reads standard input to its end, then writes how many bytes it got
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

namespace {

void writeTo(DWORD which, const void* data, DWORD size) {
  DWORD written = 0;
  WriteFile(GetStdHandle(which), data, size, &written, nullptr);
}

void writeText(DWORD which, const char* text) { writeTo(which, text, static_cast<DWORD>(std::strlen(text))); }

}  // namespace

int wmain(int argc, wchar_t** argv) {
  const std::wstring mode = argc > 1 ? argv[1] : L"";
  if (mode == L"cmdline") {
    const wchar_t* line = GetCommandLineW();
    writeTo(STD_OUTPUT_HANDLE, line, static_cast<DWORD>(std::wcslen(line) * sizeof(wchar_t)));
    return 0;
  }
  if (mode == L"exit" && argc > 2) return static_cast<int>(std::wcstoul(argv[2], nullptr, 10));
  if (mode == L"streams") {
    writeText(STD_OUTPUT_HANDLE, "out1;");
    writeText(STD_ERROR_HANDLE, "err;");
    writeText(STD_OUTPUT_HANDLE, "out2");
    return 0;
  }
  if (mode == L"bulk" && argc > 2) {
    const unsigned long total = std::wcstoul(argv[2], nullptr, 10);
    std::vector<unsigned char> bytes(total);
    for (unsigned long i = 0; i < total; ++i) bytes[i] = static_cast<unsigned char>(i % 251);
    unsigned long at = 0;
    DWORD piece = 1;
    while (at < total) {
      const DWORD size = static_cast<DWORD>(std::min<unsigned long>(piece, total - at));
      writeTo(STD_OUTPUT_HANDLE, bytes.data() + at, size);
      at += size;
      piece = piece * 3 + 7;
    }
    return 0;
  }
  if (mode == L"stdin") {
    char buffer[256];
    DWORD read = 0;
    unsigned long total = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &read, nullptr) && read > 0)
      total += read;
    writeText(STD_OUTPUT_HANDLE, ("read " + std::to_string(total)).c_str());
    return 0;
  }
  writeText(STD_ERROR_HANDLE, "unknown mode");
  return 99;
}
