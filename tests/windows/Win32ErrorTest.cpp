#include <gtest/gtest.h>

#include "Win32TestSupport.h"
#include "platform/windows/Win32Error.h"

namespace calvane {
namespace {

using test::narrow;

// Wine's message table has its own wording, so the texts are checked for their form: the step, the
// system's message on one line without the line break FormatMessage ends it with, and the code.
TEST(Win32ErrorText, SystemMessageOnOneLine) {
  for (unsigned long code : {2ul, 5ul, 87ul, 1223ul}) {
    SCOPED_TRACE(code);
    const std::string text = narrow(win32ErrorText(L"Open the key", code));
    const std::string head = "Open the key: ";
    const std::string tail = " (" + std::to_string(code) + ")";
    ASSERT_GT(text.size(), head.size() + tail.size());
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
    const std::string message = text.substr(head.size(), text.size() - head.size() - tail.size());
    EXPECT_EQ(message.find_first_of("\r\n"), std::string::npos) << text;
    EXPECT_NE(message.back(), ' ') << text;
    EXPECT_NE(message, "unknown error") << "wine knows this code";
  }
}

TEST(Win32ErrorText, CodeWithoutMessage) {
  EXPECT_EQ(narrow(win32ErrorText(L"Step", 0x2000ABCDul)), "Step: unknown error (536914893)");
}

}  // namespace
}  // namespace calvane
