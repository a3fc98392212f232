#pragma once

#include <QList>
#include <QLocale>
#include <QString>
#include <QStringList>

#include <array>
#include <optional>

namespace calvane {

// The interface languages. The order is fixed: it is the order of every list of languages.
enum class AppLocale { en, ar, cs, de, el, es, fi, fr, id, it, ja, ko, nl, pl, pt, ro, ru, sv, tr, uk, zhHans, zhHant };

inline constexpr int appLocaleCount = 22;

// The 22 values in index order.
const std::array<AppLocale, appLocaleCount>& allAppLocales();

int appLocaleIndex(AppLocale locale);
// Lower-case ISO 639 code ("zh" for both Chinese values).
QString languageCode(AppLocale locale);
// "Hans"/"Hant" for the Chinese values, empty for every other one.
QString scriptCode(AppLocale locale);
// Language and script joined by "-": "en", "de", "zh-Hans". The stored form of a language and the stem
// of its text file.
QString localeTag(AppLocale locale);
// The value's identifier: "en", "zhHans".
QString appLocaleName(AppLocale locale);
// "AppLocale." + name, e.g. "AppLocale.zhHant".
QString appLocaleText(AppLocale locale);
// The first value whose localeTag equals `tag` exactly (no matching; use AppLocaleMatcher for that).
std::optional<AppLocale> appLocaleFromTag(const QString& tag);
// The value whose appLocaleName equals `name` exactly.
std::optional<AppLocale> appLocaleFromName(const QString& name);

bool isRightToLeft(AppLocale locale);

// The toolkit's locale for a language: its language and script, no country.
QLocale toolkitLocale(AppLocale locale);
// The 22 values in index order as toolkit locales (what the root view announces as supported).
QList<QLocale> supportedLocales();

// The resource holding a language's texts: ":/assets/i18n/<tag>.json".
QString translationAssetPath(AppLocale locale);

// Maps tags and device locales to one of the 22 languages. Every unmatched or malformed input gives
// en, the base language. No side effects.
namespace AppLocaleMatcher {
// Case-sensitive: "zh-Hant" gives zhHant, "zh-hant" and "EN" do not match as written.
AppLocale parse(const QString& tag);
AppLocale matchParts(const QString& language, const std::optional<QString>& script,
                     const std::optional<QString>& country);
// The device's preferred locales as BCP 47 tags, most preferred first (QLocale::uiLanguages() form).
AppLocale findDeviceLocale(const QStringList& preferredLocales);
// The platform's current list of the user's preferred locales.
QStringList systemPreferredLocales();
}  // namespace AppLocaleMatcher

}  // namespace calvane
