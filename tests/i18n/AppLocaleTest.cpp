/*
 * Checks the fixed list of 22 interface languages and the ways a language is found from outside
 * text. An exact lookup takes only a language's own tag or name, AppLocaleMatcher::parse takes one
 * tag and falls back to English, and findDeviceLocale searches an ordered list of device
 * languages. The last two differ for Chinese: "zh-TW" parses to zhHans, but chosen from a device
 * list it gives zhHant. The matcher tests are tables of cases run through one loop, so a new rule
 * needs only a new row.
 */
#include <gtest/gtest.h>

#include "i18n/AppLocale.h"

using namespace calvane;

namespace {

// Comparing these strings instead of the enum values makes a failed expectation name both
// languages, for example "AppLocale.zhHant", where gtest has no readable form for the enum itself.
std::string show(AppLocale l) { return appLocaleText(l).toStdString(); }

TEST(AppLocale, FixedOrderAndForms) {
  const auto& all = allAppLocales();
  ASSERT_EQ(all.size(), 22u);
  EXPECT_EQ(all.front(), AppLocale::en);
  EXPECT_EQ(all[3], AppLocale::de);
  EXPECT_EQ(all.back(), AppLocale::zhHant);
  // A language's index must equal its place in the list, so reordering one without the other fails
  // here.
  for (int i = 0; i < appLocaleCount; ++i) EXPECT_EQ(appLocaleIndex(all[i]), i);

  EXPECT_EQ(localeTag(AppLocale::en), "en");
  EXPECT_EQ(localeTag(AppLocale::zhHans), "zh-Hans");
  EXPECT_EQ(localeTag(AppLocale::zhHant), "zh-Hant");
  EXPECT_EQ(appLocaleName(AppLocale::zhHans), "zhHans");
  EXPECT_EQ(appLocaleText(AppLocale::zhHant), "AppLocale.zhHant");
  EXPECT_EQ(languageCode(AppLocale::zhHant), "zh");
  EXPECT_EQ(scriptCode(AppLocale::zhHant), "Hant");
  EXPECT_TRUE(scriptCode(AppLocale::pt).isEmpty());
  EXPECT_EQ(translationAssetPath(AppLocale::zhHans), ":/assets/i18n/zh-Hans.json");
}

// Tag and name are separate keys, each with its own way back: zhHans has the tag "zh-Hans" and the
// name "zhHans", and the name is refused where a tag is wanted.
TEST(AppLocale, TagsRoundTripAndExactLookup) {
  for (AppLocale l : allAppLocales()) {
    EXPECT_EQ(AppLocaleMatcher::parse(localeTag(l)), l) << show(l);
    EXPECT_EQ(appLocaleFromTag(localeTag(l)), l) << show(l);
    EXPECT_EQ(appLocaleFromName(appLocaleName(l)), l) << show(l);
  }
  // The stored preference takes only exact tags; matching is the matcher's business.
  for (const char* tag : {"zh", "de-AT", "EN", "", "zhHans"}) EXPECT_EQ(appLocaleFromTag(tag), std::nullopt) << tag;
}

TEST(AppLocale, OnlyArabicIsRightToLeft) {
  for (AppLocale l : allAppLocales()) EXPECT_EQ(isRightToLeft(l), l == AppLocale::ar) << show(l);
}

TEST(AppLocale, SupportedLocalesFollowTheOrder) {
  const QList<QLocale> locales = supportedLocales();
  ASSERT_EQ(locales.size(), 22);
  EXPECT_EQ(locales.first().language(), QLocale::English);
  EXPECT_EQ(locales[3].language(), QLocale::German);
  EXPECT_EQ(locales.last().language(), QLocale::Chinese);
  EXPECT_EQ(locales.last().script(), QLocale::TraditionalHanScript);
  // Both Chinese entries report QLocale::Chinese, so only the script tells index 20 (Simplified)
  // from the last one, index 21 (Traditional).
  EXPECT_EQ(locales[20].script(), QLocale::SimplifiedHanScript);
}

struct ParseCase {
  const char* tag;
  AppLocale expected;
};

TEST(AppLocaleMatcher, ParseIsCaseSensitiveAndFallsBackToEnglish) {
  // A tag is tried as a whole first, then by its language code. "zh-Hant" is a whole match, but
  // "zh-Hant-TW" is not, so it is reduced to "zh", which gives zhHans. Input that does not fit the
  // pattern, such as "EN" or "de-", gives English rather than an error.
  const ParseCase cases[] = {
      {"de", AppLocale::de},        {"pt-BR", AppLocale::pt},      {"es-419", AppLocale::es},
      {"de-AT", AppLocale::de},     {"ar", AppLocale::ar},         {"zh_Hant", AppLocale::zhHant},
      {"zh-Hant", AppLocale::zhHant}, {"zh-Hans", AppLocale::zhHans},
      // Script codes count only in an exact match, and only as written.
      {"zh-hant", AppLocale::zhHans}, {"zh-Hant-TW", AppLocale::zhHans}, {"zh-TW", AppLocale::zhHans},
      {"zh-HK", AppLocale::zhHans},   {"zh", AppLocale::zhHans},
      // No match of the pattern.
      {"EN", AppLocale::en},        {"en-us", AppLocale::en},      {"", AppLocale::en},
      {"german", AppLocale::en},    {"de\n", AppLocale::en},       {"de-", AppLocale::en},
      // Matched, but no supported language.
      {"fil", AppLocale::en},       {"und", AppLocale::en},        {"xx", AppLocale::en},
      {"[de]-DE", AppLocale::en},   {"fr-[region]", AppLocale::fr},
  };
  for (const auto& c : cases) EXPECT_EQ(show(AppLocaleMatcher::parse(c.tag)), show(c.expected)) << c.tag;
}

struct DeviceCase {
  QStringList locales;
  AppLocale expected;
};

TEST(AppLocaleMatcher, DeviceLocales) {
  // Entries are in order of preference and the first supported one decides: with "ga-IE", "de-DE"
  // the Irish entry is passed over and German is chosen. A list that is empty or has no supported
  // entry gives English.
  const DeviceCase cases[] = {
      {{"fr-CA", "en-US"}, AppLocale::fr},
      {{"ga-IE", "de-DE"}, AppLocale::de},  // unsupported languages are skipped
      {{"en-GB", "de-DE"}, AppLocale::en},  // an English entry ends the search
      {{"ga-IE"}, AppLocale::en},
      {{}, AppLocale::en},
      {{"in-ID"}, AppLocale::id},  // deprecated codes are canonicalised
      {{"mo-MD", "en"}, AppLocale::ro},
      {{"iw-IL", "es-ES"}, AppLocale::es},
      {{"pt_BR"}, AppLocale::pt},
      {{"de_DE.UTF-8"}, AppLocale::de},
      {{"C", "sv-SE"}, AppLocale::sv},
      {{"ja-JP-u-ca-japanese"}, AppLocale::ja},
      // Traditional Chinese on the device chooses Traditional Chinese, and the search stops there.
      {{"zh-Hant-TW", "ja-JP"}, AppLocale::zhHant},
      {{"zh-TW"}, AppLocale::zhHant},
      {{"zh-HK"}, AppLocale::zhHant},
      {{"zh-MO"}, AppLocale::zhHant},
      {{"zh-Hant"}, AppLocale::zhHant},
      {{"zh-hant-hk"}, AppLocale::zhHant},
      {{"zh-Hans-HK"}, AppLocale::zhHans},
      {{"zh-CN"}, AppLocale::zhHans},
      {{"zh-SG"}, AppLocale::zhHans},
      {{"zh"}, AppLocale::zhHans},
  };
  for (const auto& c : cases)
    EXPECT_EQ(show(AppLocaleMatcher::findDeviceLocale(c.locales)), show(c.expected)) << c.locales.join(u',').toStdString();
}

// The lists come from Qt itself, so their exact entries depend on Qt's locale data; only the
// resulting language is fixed here.
TEST(AppLocaleMatcher, QtExpandedLanguageListsKeepTheirMeaning) {
  // QLocale::uiLanguages() adds likely-subtag forms after each entry; they must not change the choice.
  EXPECT_EQ(AppLocaleMatcher::findDeviceLocale(QLocale(QStringLiteral("zh_TW")).uiLanguages()), AppLocale::zhHant);
  EXPECT_EQ(AppLocaleMatcher::findDeviceLocale(QLocale(QStringLiteral("zh_CN")).uiLanguages()), AppLocale::zhHans);
  EXPECT_EQ(AppLocaleMatcher::findDeviceLocale(QLocale(QStringLiteral("pt_BR")).uiLanguages()), AppLocale::pt);
  EXPECT_EQ(AppLocaleMatcher::findDeviceLocale(QLocale(QStringLiteral("en_GB")).uiLanguages()), AppLocale::en);
}

}  // namespace
