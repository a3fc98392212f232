#include <gtest/gtest.h>

#include "Win32TestSupport.h"
#include "platform/windows/CmdHelperWin32.h"

namespace calvane {
namespace {

using test::narrow;

std::wstring systemFolder() {
  wchar_t folder[MAX_PATH];
  const UINT length = GetSystemDirectoryW(folder, MAX_PATH);
  return std::wstring(folder, length);
}

std::wstring powershellPath() { return systemFolder() + L"\\WindowsPowerShell\\v1.0\\powershell.exe"; }

// Wine's own powershell.exe does nothing and ends with 0, so every test here puts the stand-in in its
// place: the runner's process plumbing is what is tested, against wine's real processes and pipes.
class CommandRunner : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::string standIn = test::environmentValue("CALVANE_POWERSHELL_STANDIN");
    ASSERT_FALSE(standIn.empty()) << "CALVANE_POWERSHELL_STANDIN names the stand-in";
    CreateDirectoryW((systemFolder() + L"\\WindowsPowerShell").c_str(), nullptr);
    CreateDirectoryW((systemFolder() + L"\\WindowsPowerShell\\v1.0").c_str(), nullptr);
    ASSERT_TRUE(CopyFileW(test::windowsPathOf(standIn).c_str(), powershellPath().c_str(), FALSE))
        << "copy failed: " << GetLastError();
  }
};

std::wstring utf16Of(const std::string& bytes) {
  return std::wstring(reinterpret_cast<const wchar_t*>(bytes.data()), bytes.size() / sizeof(wchar_t));
}

// The program is started by its full path in the system folder, and the argument line reaches it
// exactly, characters outside ASCII and quotes included (the output is the stand-in's UTF-16 bytes).
TEST_F(CommandRunner, PassesTheCommandLineExactly) {
  const std::wstring arguments =
      L"cmdline -Command \"Start-Process -Verb RunAs cmd.exe -Args '/c', 'netsh a & echo. & pause'\" "
      L"\u30b9\u30af\u30ea\u30fc\u30f3 caf\u00e9";
  const Win32ProcessResult result = runPowershellWin32(arguments);
  ASSERT_TRUE(result.outcome.ok) << narrow(result.outcome.error);
  EXPECT_EQ(result.exitCode, 0u);
  ASSERT_EQ(result.output.size() % 2, 0u);
  EXPECT_EQ(narrow(utf16Of(result.output)), narrow(L"\"" + powershellPath() + L"\" " + arguments));
}

TEST_F(CommandRunner, ReturnsTheExitCode) {
  for (unsigned long code : {0ul, 1ul, 3010ul, 0xC0000005ul}) {
    SCOPED_TRACE(code);
    const Win32ProcessResult result = runPowershellWin32(L"exit " + std::to_wstring(code));
    ASSERT_TRUE(result.outcome.ok) << narrow(result.outcome.error);
    EXPECT_EQ(result.exitCode, code);
    EXPECT_EQ(result.output, "");
  }
}

// Standard error shares the pipe, in the order written; zero bytes and output far beyond one read
// come back whole.
TEST_F(CommandRunner, CollectsAllOutput) {
  Win32ProcessResult result = runPowershellWin32(L"streams");
  ASSERT_TRUE(result.outcome.ok) << narrow(result.outcome.error);
  EXPECT_EQ(result.output, "out1;err;out2");

  const size_t total = 300000;
  result = runPowershellWin32(L"bulk " + std::to_wstring(total));
  ASSERT_TRUE(result.outcome.ok) << narrow(result.outcome.error);
  ASSERT_EQ(result.output.size(), total);
  size_t wrong = 0;
  for (size_t i = 0; i < total; ++i) wrong += static_cast<unsigned char>(result.output[i]) != i % 251;
  EXPECT_EQ(wrong, 0u);
}

// Standard input is the null device: a program that reads it sees its end at once instead of waiting
// for a console that is not there.
TEST_F(CommandRunner, InputIsEmpty) {
  const Win32ProcessResult result = runPowershellWin32(L"stdin");
  ASSERT_TRUE(result.outcome.ok) << narrow(result.outcome.error);
  EXPECT_EQ(result.output, "read 0");
}

// Without PowerShell in the system folder the runner says so with the system's reason, and does not
// fall back to another powershell.exe on the search path.
TEST_F(CommandRunner, MissingProgramCannotStart) {
  wchar_t temp[MAX_PATH];
  GetTempPathW(MAX_PATH, temp);
  const std::wstring folder = std::wstring(temp) + L"calvane-search-path";
  CreateDirectoryW(folder.c_str(), nullptr);
  ASSERT_TRUE(CopyFileW(powershellPath().c_str(), (folder + L"\\powershell.exe").c_str(), FALSE));
  ASSERT_TRUE(DeleteFileW(powershellPath().c_str()));
  SetEnvironmentVariableW(L"PATH", folder.c_str());
  wchar_t here[MAX_PATH];
  GetCurrentDirectoryW(MAX_PATH, here);
  SetCurrentDirectoryW(folder.c_str());

  const Win32ProcessResult result = runPowershellWin32(L"cmdline");
  SetCurrentDirectoryW(here);
  EXPECT_FALSE(result.outcome.ok);
  const std::string error = narrow(result.outcome.error);
  EXPECT_EQ(error.rfind("Cannot start PowerShell: ", 0), 0u) << error;
  EXPECT_NE(error.find("(2)"), std::string::npos) << error;
  EXPECT_EQ(result.output, "");
}

}  // namespace
}  // namespace calvane
