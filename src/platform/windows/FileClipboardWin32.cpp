/*
 * Puts a list of files on the clipboard in the form Explorer uses. The path block is built in
 * ordinary memory first, then each format is copied into global memory and handed over while the
 * clipboard is open.
 */
#include "platform/windows/FileClipboardWin32.h"

#include <windows.h>
#include <shlobj.h>

#include <cstring>

namespace calvane {

std::vector<unsigned char> dropFilesBlock(const std::vector<std::wstring>& paths) {
  // For paths of 4 and 5 characters this gives 1 + 5 + 6 = 12 characters, so 24 bytes after the
  // header.
  std::size_t characters = 1;  // the list's final zero
  for (const auto& path : paths) characters += path.size() + 1;
  std::vector<unsigned char> block(sizeof(DROPFILES) + characters * sizeof(wchar_t), 0);
  DROPFILES header{};
  header.pFiles = sizeof(DROPFILES);
  header.fWide = TRUE;
  std::memcpy(block.data(), &header, sizeof header);
  auto* out = reinterpret_cast<wchar_t*>(block.data() + sizeof(DROPFILES));
  for (const auto& path : paths) {
    std::memcpy(out, path.c_str(), path.size() * sizeof(wchar_t));
    // Steps over the terminating zero too, which is already there because the block starts out
    // zeroed.
    out += path.size() + 1;
  }
  return block;
}

namespace {

// The clipboard takes ownership of the memory only when SetClipboardData succeeds.
bool setClipboardBytes(UINT format, const void* bytes, std::size_t size) {
  // The clipboard requires movable memory, which has to be locked to get a pointer for writing.
  HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!memory) return false;
  void* target = GlobalLock(memory);
  if (!target) {
    GlobalFree(memory);
    return false;
  }
  std::memcpy(target, bytes, size);
  GlobalUnlock(memory);
  if (!SetClipboardData(format, memory)) {
    GlobalFree(memory);
    return false;
  }
  return true;
}

}  // namespace

bool putFilesOnClipboardWin32(const std::vector<std::wstring>& paths) {
  if (paths.empty()) return false;
  const std::vector<unsigned char> block = dropFilesBlock(paths);
  const UINT dropEffectFormat = RegisterClipboardFormatW(CFSTR_PREFERREDDROPEFFECT);
  const DWORD effect = DROPEFFECT_COPY;
  if (!OpenClipboard(nullptr)) return false;
  // From here on the old contents are gone, even if a later step fails and the result is false.
  bool ok = EmptyClipboard() != 0;
  ok = ok && setClipboardBytes(CF_HDROP, block.data(), block.size());
  ok = ok && dropEffectFormat != 0 && setClipboardBytes(dropEffectFormat, &effect, sizeof effect);
  CloseClipboard();
  return ok;
}

}  // namespace calvane
