#include <gtest/gtest.h>

#include <optional>

#include "Win32TestSupport.h"
#include "platform/windows/AutostartWin32.h"

namespace calvane {
namespace {

using test::narrow;
using test::readUserValue;

const std::wstring kRun = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::wstring kName = L"Calvane";
const std::wstring kCommand = L"\"C:\\Program Files\\Calvane\\calvane.exe\" /startup";

FILETIME runKeyWriteTime() {
  HKEY key = nullptr;
  FILETIME written{};
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kRun.c_str(), 0, KEY_QUERY_VALUE, &key), ERROR_SUCCESS);
  RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr, &written);
  RegCloseKey(key);
  return written;
}

bool sameTime(const FILETIME& a, const FILETIME& b) {
  return a.dwLowDateTime == b.dwLowDateTime && a.dwHighDateTime == b.dwHighDateTime;
}

// Against wine's registry: the value ends as asked, is written only when it must be, and the other
// programs' values in the key are left alone.
TEST(AutostartRunKey, ApplyTable) {
  const std::wstring japanese = L"\"C:\\Users\\\u5c71\u7530\\\u30a2\u30d7\u30ea\\calvane.exe\" /startup";
  struct Row {
    const char* what;
    std::optional<std::wstring> before;
    bool enabled;
    std::wstring data;
    std::optional<std::wstring> after;
    bool written;
  } rows[] = {
      {"absent, on: written", std::nullopt, true, kCommand, kCommand, true},
      {"absent, on, a path outside ASCII: written whole", std::nullopt, true, japanese, japanese, true},
      {"present and equal, on: untouched", kCommand, true, kCommand, kCommand, false},
      {"present for an older location, on: replaced", L"\"D:\\old\\calvane.exe\" /startup", true, kCommand,
       kCommand, true},
      {"present, off: deleted", kCommand, false, kCommand, std::nullopt, true},
      {"absent, off: nothing to do", std::nullopt, false, kCommand, std::nullopt, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    test::deleteUserValue(kRun, kName);
    test::writeUserString(kRun, L"OtherProgram", L"other.exe");
    if (row.before) test::writeUserString(kRun, kName, *row.before);
    const FILETIME before = runKeyWriteTime();
    Sleep(30);  // so that a write shows in the key's time

    const Win32Outcome outcome = applyRunKeyValue(kName, row.data, row.enabled);
    EXPECT_TRUE(outcome.ok) << narrow(outcome.error);

    const auto value = readUserValue(kRun, kName);
    ASSERT_EQ(value.has_value(), row.after.has_value());
    if (value) {
      EXPECT_EQ(value->type, static_cast<DWORD>(REG_SZ));
      EXPECT_EQ(narrow(value->text), narrow(*row.after));
      EXPECT_EQ(value->bytes, (row.after->size() + 1) * sizeof(wchar_t)) << "the terminating zero is stored";
    }
    // Wine skips a write of the data already there, so "untouched" shows here only that nothing else
    // was written or deleted.
    EXPECT_EQ(!sameTime(before, runKeyWriteTime()), row.written);
    const auto other = readUserValue(kRun, L"OtherProgram");
    ASSERT_TRUE(other.has_value());
    EXPECT_EQ(narrow(other->text), "other.exe");
  }
}

// On, off, on again: each step sees the one before it in the registry.
TEST(AutostartRunKey, OnOffOn) {
  test::deleteUserValue(kRun, kName);
  for (bool enabled : {true, false, true}) {
    ASSERT_TRUE(applyRunKeyValue(kName, kCommand, enabled).ok);
    EXPECT_EQ(readUserValue(kRun, kName).has_value(), enabled);
  }
}

// The key is opened, never made: without it both directions fail with the system's reason, and the
// key stays absent.
TEST(AutostartRunKey, MissingKeyIsAnErrorAndStaysMissing) {
  test::deleteUserKey(kRun);
  for (bool enabled : {true, false}) {
    const Win32Outcome outcome = applyRunKeyValue(kName, kCommand, enabled);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(narrow(outcome.error).rfind("Cannot open the Run key: ", 0), 0u) << narrow(outcome.error);
    EXPECT_NE(narrow(outcome.error).find("(2)"), std::string::npos) << narrow(outcome.error);
  }
  HKEY key = nullptr;
  EXPECT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, kRun.c_str(), 0, KEY_QUERY_VALUE, &key), ERROR_FILE_NOT_FOUND);
}

// An empty name would address the key's default value, which is no program's entry.
TEST(AutostartRunKey, EmptyNameIsRefusedAndWritesNothing) {
  test::deleteUserValue(kRun, L"");
  const Win32Outcome outcome = applyRunKeyValue(L"", kCommand, true);
  EXPECT_FALSE(outcome.ok);
  EXPECT_FALSE(readUserValue(kRun, L"").has_value());
}

}  // namespace
}  // namespace calvane
