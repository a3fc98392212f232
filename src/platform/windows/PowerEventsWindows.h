#pragma once

#include <windows.h>

#include <optional>
#include <string>

namespace calvane::windows {

// The power event text for one window message of the main window: suspend gives "sleep", the resume
// notifications "woke_up", the end of the session "terminate_app"; every other message nothing.
std::optional<std::string> powerEventForMessage(UINT message, WPARAM wParam, LPARAM lParam);

// Whether the message is the one the session end waits for, so the window procedure must finish the
// exit announcement before it returns.
bool isSessionEnding(UINT message, WPARAM wParam);

}  // namespace calvane::windows
