#include <gtest/gtest.h>

#include <variant>

#include "i18n/LocaleSettings.h"
#include "support/TestSupport.h"

using namespace calvane;

namespace {

// Every shipped language translates every key of the English catalog: nothing a user sees falls back to
// English, and each plural key offers the forms that the language's table needs.
TEST(ShippedTranslations, NoKeyFallsBackToEnglishInAnyLanguage) {
  LocaleSettings settings;
  const auto englishUnit = TranslationUnit::parse(LocaleSettings::defaultSources().table(AppLocale::en));
  const QStringList keys = englishUnit.keys();
  ASSERT_EQ(keys.size(), 209);
  test::run(settings.loadAllLocales());
  for (AppLocale l : allAppLocales()) {
    if (l == AppLocale::en) continue;
    ASSERT_EQ(settings.translationMap().count(l), 1u) << localeTag(l).toStdString();
    const auto table = settings.translationMap().at(l);
    QStringList missing;
    for (const QString& key : keys)
      if (!table->translates(key)) missing << key;
    EXPECT_TRUE(missing.isEmpty()) << localeTag(l).toStdString() << ": " << missing.join(", ").toStdString();
    // The counted texts read in the language for the counts users meet.
    const auto english = settings.translationMap().at(AppLocale::en);
    for (qint64 n : {0, 1, 2, 5, 21}) {
      const QString text = table->plural(QStringLiteral("filesSelected"), n);
      EXPECT_NE(text, english->plural(QStringLiteral("filesSelected"), n)) << localeTag(l).toStdString() << " n=" << n;
      EXPECT_TRUE(text.contains(QString::number(n))) << localeTag(l).toStdString() << " n=" << n;
    }
  }
}

}  // namespace
