#include <dwmapi.h>
#include <gtest/gtest.h>

#include <stdexcept>

#include "Win32TestSupport.h"
#include "platform/windows/DynamicColorsWindows.h"
#include "platform/windows/ThemeBrightnessWindows.h"

namespace calvane {
namespace {

const std::wstring kPersonalize = L"Software\\Microsoft\\Windows\\CurrentVersion\\Themes\\Personalize";
const std::wstring kDwm = L"Software\\Microsoft\\Windows\\DWM";

// The apps' mode as the personalisation settings store it, read from wine's registry.
TEST(ThemeBrightness, FromTheRegistryValue) {
  test::deleteUserValue(kPersonalize, L"AppsUseLightTheme");
  EXPECT_EQ(win::appsUseDarkTheme(), std::nullopt) << "no setting: the system has none";

  struct Row {
    DWORD stored;
    bool dark;
  } rows[] = {{0, true}, {1, false}, {2, false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.stored);
    test::writeUserDword(kPersonalize, L"AppsUseLightTheme", row.stored);
    EXPECT_EQ(win::appsUseDarkTheme(), std::optional<bool>(row.dark));
  }

  // A value of another type is no setting at all, not "dark" by accident.
  test::deleteUserValue(kPersonalize, L"AppsUseLightTheme");
  test::writeUserString(kPersonalize, L"AppsUseLightTheme", L"0");
  EXPECT_EQ(win::appsUseDarkTheme(), std::nullopt);
}

TEST(AccentColor, StoredAccentIsReadAsArgb) {
  test::writeUserDword(kDwm, L"AccentColor", 0x80D77800u);  // 0xAABBGGRR: red 0x00, green 0x78, blue 0xD7
  EXPECT_EQ(win::readSystemAccentColor(), std::optional<std::uint32_t>(0xFF0078D7u));
  test::writeUserDword(kDwm, L"AccentColor", 0x00123456u);
  EXPECT_EQ(win::readSystemAccentColor(), std::optional<std::uint32_t>(0xFF563412u));
}

// Without a stored accent the frame colour is asked for; wine answers DwmGetColorizationColor with a
// fixed answer of its own, so what is checked is how that answer is handled: a colour becomes opaque,
// a failure becomes an error that carries its code.
TEST(AccentColor, WithoutStoredAccentWineAnswersColorizationItself) {
  test::deleteUserValue(kDwm, L"AccentColor");
  DWORD colour = 0;
  BOOL opaque = FALSE;
  const HRESULT answer = DwmGetColorizationColor(&colour, &opaque);
  if (SUCCEEDED(answer)) {
    EXPECT_EQ(win::readSystemAccentColor(), std::optional<std::uint32_t>(0xFF000000u | (colour & 0xFFFFFFu)));
  } else {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lx", static_cast<unsigned long>(answer));
    try {
      win::readSystemAccentColor();
      ADD_FAILURE() << "a refusal must not pass for a colour";
    } catch (const std::runtime_error& error) {
      EXPECT_NE(std::string(error.what()).find(code), std::string::npos) << error.what();
    }
  }
}

}  // namespace
}  // namespace calvane
