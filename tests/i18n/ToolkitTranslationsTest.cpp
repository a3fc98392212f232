#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>

#include "i18n/ToolkitTranslations.h"

using namespace calvane;

namespace {

// A standard button's label as the toolkit shows it in its dialogs.
QString cancelLabel() { return QCoreApplication::translate("QPlatformTheme", "Cancel"); }

// A date as the toolkit formats it by itself, in its default locale (the file dialog's date column).
QString toolkitDate() {
  return QLocale().toString(QDateTime(QDate(2026, 3, 5), QTime(14, 7)), QLocale::ShortFormat);
}

}  // namespace

TEST(ToolkitTranslations, FollowTheInterfaceLanguageAndGiveWayOnSwitching) {
  ToolkitTranslations texts;
  ASSERT_EQ(cancelLabel(), QStringLiteral("Cancel"));
  struct Case {
    AppLocale locale;
    const char* cancel;  // nullptr: the toolkit's English stays
    const char* date;
    Qt::LayoutDirection direction;
  } cases[] = {
      {AppLocale::ja, "キャンセル", "2026/03/05 14:07", Qt::LeftToRight},
      {AppLocale::ar, "ألغِ", "٥\u200F/٣\u200F/٢٠٢٦ ٢:٠٧ م", Qt::RightToLeft},
      {AppLocale::de, "Abbrechen", "05.03.26 14:07", Qt::LeftToRight},
      {AppLocale::zhHans, "取消", "2026/3/5 14:07", Qt::LeftToRight},
      {AppLocale::en, nullptr, "3/5/26 2:07 PM", Qt::LeftToRight},
      // Qt has no catalogue for it: English texts, not the language before, but Greek dates.
      {AppLocale::el, nullptr, "5/3/26 2:07 Μ.Μ.", Qt::LeftToRight},
      {AppLocale::ja, "キャンセル", "2026/03/05 14:07", Qt::LeftToRight},
  };
  for (const Case& c : cases) {
    const bool installed = texts.apply(c.locale);
    EXPECT_EQ(installed, c.cancel != nullptr) << localeTag(c.locale).toStdString();
    EXPECT_EQ(cancelLabel(), c.cancel ? QString::fromUtf8(c.cancel) : QStringLiteral("Cancel"))
        << localeTag(c.locale).toStdString();
    EXPECT_EQ(toolkitDate(), QString::fromUtf8(c.date)) << localeTag(c.locale).toStdString();
    EXPECT_EQ(QLocale().textDirection(), c.direction) << localeTag(c.locale).toStdString();
  }
}

TEST(ToolkitTranslations, LeaveNothingBehindWhenGone) {
  const QLocale before;
  {
    ToolkitTranslations texts;
    ASSERT_TRUE(texts.apply(AppLocale::fr));
    EXPECT_NE(cancelLabel(), QStringLiteral("Cancel"));
    EXPECT_EQ(QLocale().language(), QLocale::French);
  }
  EXPECT_EQ(cancelLabel(), QStringLiteral("Cancel"));
  EXPECT_EQ(QLocale(), before);
}
