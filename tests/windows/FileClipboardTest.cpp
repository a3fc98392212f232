// The shell headers need windows.h before them.
// clang-format off
#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
// clang-format on

#include <gtest/gtest.h>

#include <vector>

#include "Win32TestSupport.h"
#include "platform/windows/FileClipboardWin32.h"

namespace calvane {
namespace {

using test::narrow;

std::vector<std::string> filesOnClipboard() {
  std::vector<std::string> files;
  if (!OpenClipboard(nullptr)) return files;
  if (HANDLE data = GetClipboardData(CF_HDROP)) {
    HDROP drop = static_cast<HDROP>(data);
    const UINT count = DragQueryFileW(drop, 0xFFFFFFFF, nullptr, 0);
    for (UINT i = 0; i < count; ++i) {
      std::wstring path(DragQueryFileW(drop, i, nullptr, 0), L'\0');
      DragQueryFileW(drop, i, path.data(), static_cast<UINT>(path.size() + 1));
      files.push_back(narrow(path));
    }
  }
  CloseClipboard();
  return files;
}

std::optional<DWORD> dropEffectOnClipboard() {
  std::optional<DWORD> effect;
  if (!OpenClipboard(nullptr)) return effect;
  if (HANDLE data = GetClipboardData(RegisterClipboardFormatW(CFSTR_PREFERREDDROPEFFECT))) {
    if (GlobalSize(data) >= sizeof(DWORD)) {
      effect = *static_cast<const DWORD*>(GlobalLock(data));
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return effect;
}

void putText(const wchar_t* text) {
  ASSERT_TRUE(OpenClipboard(nullptr));
  EmptyClipboard();
  const size_t bytes = (wcslen(text) + 1) * sizeof(wchar_t);
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
  memcpy(GlobalLock(memory), text, bytes);
  GlobalUnlock(memory);
  SetClipboardData(CF_UNICODETEXT, memory);
  CloseClipboard();
}

// The list goes onto wine's clipboard and the shell's own reader gets the same paths back, in order,
// with a copy (never a move) as the paste's effect. What was on the clipboard before is replaced.
TEST(FileClipboard, ListRoundTrip) {
  const std::vector<std::vector<std::wstring>> lists = {
      {L"C:\\pictures\\one.png"},
      {L"C:\\pictures\\one.png", L"D:\\with space\\two.png", L"C:\\\u5199\u771f\\\u4e09.png",
       L"\\\\server\\share\\four.png"},
  };
  for (const auto& paths : lists) {
    SCOPED_TRACE(paths.size());
    putText(L"earlier text");
    ASSERT_TRUE(putFilesOnClipboardWin32(paths));
    std::vector<std::string> expected;
    for (const auto& path : paths) expected.push_back(narrow(path));
    EXPECT_EQ(filesOnClipboard(), expected);
    EXPECT_EQ(dropEffectOnClipboard(), std::optional<DWORD>(DROPEFFECT_COPY));
    EXPECT_FALSE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  }
}

// Nothing to copy: the clipboard keeps what it had.
TEST(FileClipboard, EmptyListLeavesTheClipboard) {
  putText(L"keep me");
  EXPECT_FALSE(putFilesOnClipboardWin32({}));
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_UNICODETEXT));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_HDROP));
}

// Another program holding the clipboard open: the call answers false instead of waiting.
TEST(FileClipboard, ClipboardHeldElsewhereFails) {
  HANDLE opened = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  HANDLE release = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  struct Pair {
    HANDLE opened, release;
  } pair{opened, release};
  HANDLE holder = CreateThread(
      nullptr, 0,
      [](void* data) -> DWORD {
        auto* p = static_cast<Pair*>(data);
        HWND window =
            CreateWindowExW(0, L"STATIC", L"holder", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, nullptr, nullptr);
        OpenClipboard(window);
        SetEvent(p->opened);
        WaitForSingleObject(p->release, 10000);
        CloseClipboard();
        DestroyWindow(window);
        return 0;
      },
      &pair, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(opened, 10000), WAIT_OBJECT_0);
  EXPECT_FALSE(putFilesOnClipboardWin32({L"C:\\a.png"}));
  SetEvent(release);
  WaitForSingleObject(holder, 10000);
  EXPECT_TRUE(putFilesOnClipboardWin32({L"C:\\a.png"})) << "free again";
  CloseHandle(holder);
  CloseHandle(opened);
  CloseHandle(release);
}

}  // namespace
}  // namespace calvane
