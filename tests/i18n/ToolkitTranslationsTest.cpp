#include <gtest/gtest.h>

#include <QCoreApplication>

#include "i18n/ToolkitTranslations.h"

using namespace calvane;

namespace {

// A standard button's label as the toolkit shows it in its dialogs.
QString cancelLabel() { return QCoreApplication::translate("QPlatformTheme", "Cancel"); }

}  // namespace

TEST(ToolkitTranslations, FollowTheInterfaceLanguageAndGiveWayOnSwitching) {
  ToolkitTranslations texts;
  ASSERT_EQ(cancelLabel(), QStringLiteral("Cancel"));
  struct Case {
    AppLocale locale;
    const char* cancel;  // nullptr: the toolkit's English stays
  } cases[] = {
      {AppLocale::ja, "キャンセル"},
      {AppLocale::ar, "ألغِ"},
      {AppLocale::de, "Abbrechen"},
      {AppLocale::zhHans, "取消"},
      {AppLocale::en, nullptr},
      {AppLocale::el, nullptr},  // Qt has no catalogue for it: English, not the language before
      {AppLocale::ja, "キャンセル"},
  };
  for (const Case& c : cases) {
    const bool installed = texts.apply(c.locale);
    EXPECT_EQ(installed, c.cancel != nullptr) << localeTag(c.locale).toStdString();
    EXPECT_EQ(cancelLabel(), c.cancel ? QString::fromUtf8(c.cancel) : QStringLiteral("Cancel"))
        << localeTag(c.locale).toStdString();
  }
}

TEST(ToolkitTranslations, LeaveNothingBehindWhenGone) {
  {
    ToolkitTranslations texts;
    ASSERT_TRUE(texts.apply(AppLocale::fr));
    EXPECT_NE(cancelLabel(), QStringLiteral("Cancel"));
  }
  EXPECT_EQ(cancelLabel(), QStringLiteral("Cancel"));
}
