/*
 * Runs a table of window messages through powerEventForMessage and isSessionEnding and compares
 * both answers with each row.
 */
#include <gtest/gtest.h>

#include "platform/windows/PowerEventsWindows.h"

namespace calvane::windows {
namespace {

TEST(PowerEvents, MessagesToEvents) {
  struct Row {
    UINT message;
    WPARAM wParam;
    // nullopt means the message must give no event.
    std::optional<std::string> event;
    // Expected only for WM_ENDSESSION with a true wParam: WM_QUERYENDSESSION merely asks, and the
    // session may still go on.
    bool sessionEnding;
  } rows[] = {
      {WM_POWERBROADCAST, PBT_APMSUSPEND, "sleep", false},
      {WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, "woke_up", false},
      {WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, "woke_up", false},
      {WM_POWERBROADCAST, PBT_APMPOWERSTATUSCHANGE, std::nullopt, false},
      {WM_ENDSESSION, TRUE, "terminate_app", true},
      {WM_ENDSESSION, FALSE, std::nullopt, false},  // the session end was cancelled
      {WM_QUERYENDSESSION, 0, std::nullopt, false},
      {WM_CLOSE, 0, std::nullopt, false},
  };
  // Both calls get the same wParam, and lParam stays 0 throughout.
  for (const Row& row : rows) {
    SCOPED_TRACE(testing::Message() << row.message << "/" << row.wParam);
    EXPECT_EQ(powerEventForMessage(row.message, row.wParam, 0), row.event);
    EXPECT_EQ(isSessionEnding(row.message, row.wParam), row.sessionEnding);
  }
}

}  // namespace
}  // namespace calvane::windows
