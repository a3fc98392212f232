/*
 * Keeps one table of the interface languages and maps tags, names and device locales to its rows.
 * Codes, tags, names and asset paths all come from that table, so a changed row reaches every one
 * of them. For a device locale, findDeviceLocale cleans each entry with splitDeviceLocale and
 * rebuilds a tag, parse checks its form, and matchParts picks the language. Input that fits
 * nothing ends as English, which findDeviceLocale has to tell apart from a real wish for English.
 */
#include "i18n/AppLocale.h"

#include <QRegularExpression>

namespace calvane {

namespace {

struct LocaleInfo {
  AppLocale value;
  const char* name;
  const char* language;
  const char* script;  // empty: none
};

// The rows must stand in the order of the AppLocale values, because info() uses the value as the
// row index. A misplaced row would silently give one language the codes of another.
constexpr LocaleInfo kLocales[appLocaleCount] = {
    {AppLocale::en, "en", "en", ""},         {AppLocale::ar, "ar", "ar", ""},
    {AppLocale::cs, "cs", "cs", ""},         {AppLocale::de, "de", "de", ""},
    {AppLocale::el, "el", "el", ""},         {AppLocale::es, "es", "es", ""},
    {AppLocale::fi, "fi", "fi", ""},         {AppLocale::fr, "fr", "fr", ""},
    {AppLocale::id, "id", "id", ""},         {AppLocale::it, "it", "it", ""},
    {AppLocale::ja, "ja", "ja", ""},         {AppLocale::ko, "ko", "ko", ""},
    {AppLocale::nl, "nl", "nl", ""},         {AppLocale::pl, "pl", "pl", ""},
    {AppLocale::pt, "pt", "pt", ""},         {AppLocale::ro, "ro", "ro", ""},
    {AppLocale::ru, "ru", "ru", ""},         {AppLocale::sv, "sv", "sv", ""},
    {AppLocale::tr, "tr", "tr", ""},         {AppLocale::uk, "uk", "uk", ""},
    {AppLocale::zhHans, "zhHans", "zh", "Hans"}, {AppLocale::zhHant, "zhHant", "zh", "Hant"},
};

// There is no range check: the value must be one of the enumerators, since any other number could
// index past the table.
const LocaleInfo& info(AppLocale locale) { return kLocales[static_cast<int>(locale)]; }

// No value of AppLocale carries a country, so every country comparison is with "none".
bool countryMatches(const std::optional<QString>& country) { return !country.has_value(); }

// A tag without a script matches only a language that has none. "de" passes for de, while plain
// "zh" fails for both Chinese values and is left to the later steps of matchParts.
bool scriptMatches(AppLocale locale, const std::optional<QString>& script) {
  const QString own = scriptCode(locale);
  if (!script.has_value()) return own.isEmpty();
  return own == *script;
}

// Deprecated language codes as the platform canonicalises them. The deprecated three-letter codes all
// stand for languages outside the supported list, so they would fall back to English either way.
QString canonicalLanguage(QString language) {
  // The keys below are lower case, so "IW" must become "iw" before it can turn into "he". A code
  // outside the table comes back unchanged but for its case.
  language = language.toLower();
  static const QHash<QString, QString> deprecated = {
      {QStringLiteral("in"), QStringLiteral("id")}, {QStringLiteral("iw"), QStringLiteral("he")},
      {QStringLiteral("ji"), QStringLiteral("yi")}, {QStringLiteral("jw"), QStringLiteral("jv")},
      {QStringLiteral("mo"), QStringLiteral("ro")},
  };
  return deprecated.value(language, language);
}

// Accepts ASCII letters only and rejects an empty string, so the empty subtag in "en--US" is never
// taken for a language or a script.
bool isAlpha(const QString& s) {
  for (QChar c : s)
    if (!((c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'))) return false;
  return !s.isEmpty();
}

bool isDigits(const QString& s) {
  for (QChar c : s)
    if (c < u'0' || c > u'9') return false;
  return !s.isEmpty();
}

struct DeviceLocaleParts {
  QString language;  // canonical, lower case
  QString script;    // title case or empty
  QString country;   // upper case or empty
};

// Splits a device locale ("zh-Hant-TW", "pt_BR", "en-US-u-ca-gregory", "de_DE.UTF-8") into canonical
// parts; variants and extensions are dropped. Nothing usable: no language.
DeviceLocaleParts splitDeviceLocale(const QString& raw) {
  QString text = raw.trimmed();
  // Encoding and modifier must go before the split: left in, "de_DE.UTF-8" would yield the subtag
  // "DE.UTF", which is no country.
  const qsizetype cut = text.indexOf(QRegularExpression(QStringLiteral("[.@]")));
  if (cut >= 0) text.truncate(cut);
  const QStringList subtags = text.split(QRegularExpression(QStringLiteral("[-_]")));
  DeviceLocaleParts parts;
  // "C" or a blank entry stops here with empty parts, and findDeviceLocale skips it.
  if (subtags.isEmpty() || !isAlpha(subtags[0]) || subtags[0].size() < 2 || subtags[0].size() > 8) return parts;
  parts.language = canonicalLanguage(subtags[0]);
  // The index moves on only past a script, so "pt_BR" has its country at 1 and "zh-Hant-TW" at 2.
  // Any other subtag in that place ends the search: "zh-yue-HK" keeps only its language.
  qsizetype i = 1;
  if (i < subtags.size() && subtags[i].size() == 4 && isAlpha(subtags[i])) {
    // Scripts are compared case-sensitively from here on, so "HANT" has to become "Hant".
    parts.script = subtags[i].left(1).toUpper() + subtags[i].mid(1).toLower();
    ++i;
  }
  if (i < subtags.size() &&
      ((subtags[i].size() == 2 && isAlpha(subtags[i])) || (subtags[i].size() == 3 && isDigits(subtags[i])))) {
    parts.country = subtags[i].toUpper();
  }
  return parts;
}

// Traditional Chinese as devices name it: an explicit Hant script, or a region whose Chinese is written
// in Traditional characters when no script is given.
bool isTraditionalChinese(const DeviceLocaleParts& parts) {
  if (parts.language != QStringLiteral("zh")) return false;
  if (parts.script == QStringLiteral("Hant")) return true;
  // A given script outranks the region: "zh-Hans-TW" is not Traditional, while "zh-TW" is.
  if (!parts.script.isEmpty()) return false;
  return parts.country == QStringLiteral("TW") || parts.country == QStringLiteral("HK") ||
         parts.country == QStringLiteral("MO");
}

}  // namespace

const std::array<AppLocale, appLocaleCount>& allAppLocales() {
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. It follows the row order, which makes appLocaleIndex the position in this array.
  static const std::array<AppLocale, appLocaleCount> all = [] {
    std::array<AppLocale, appLocaleCount> a{};
    for (int i = 0; i < appLocaleCount; ++i) a[i] = kLocales[i].value;
    return a;
  }();
  return all;
}

int appLocaleIndex(AppLocale locale) { return static_cast<int>(locale); }

QString languageCode(AppLocale locale) { return QString::fromLatin1(info(locale).language); }

QString scriptCode(AppLocale locale) { return QString::fromLatin1(info(locale).script); }

QString localeTag(AppLocale locale) {
  const QString script = scriptCode(locale);
  return script.isEmpty() ? languageCode(locale) : languageCode(locale) + u'-' + script;
}

QString appLocaleName(AppLocale locale) { return QString::fromLatin1(info(locale).name); }

QString appLocaleText(AppLocale locale) { return QStringLiteral("AppLocale.") + appLocaleName(locale); }

// Plain "zh" gives nothing here, since both Chinese tags carry a script.
std::optional<AppLocale> appLocaleFromTag(const QString& tag) {
  for (AppLocale l : allAppLocales())
    if (localeTag(l) == tag) return l;
  return std::nullopt;
}

std::optional<AppLocale> appLocaleFromName(const QString& name) {
  for (AppLocale l : allAppLocales())
    if (appLocaleName(l) == name) return l;
  return std::nullopt;
}

bool isRightToLeft(AppLocale locale) { return locale == AppLocale::ar; }

QLocale toolkitLocale(AppLocale locale) {
  return QLocale(QString(localeTag(locale)).replace(u'-', u'_'));
}

QList<QLocale> supportedLocales() {
  QList<QLocale> locales;
  for (AppLocale l : allAppLocales()) locales.append(toolkitLocale(l));
  return locales;
}

QString translationAssetPath(AppLocale locale) {
  return QStringLiteral(":/assets/i18n/") + localeTag(locale) + QStringLiteral(".json");
}

namespace AppLocaleMatcher {

AppLocale parse(const QString& tag) {
  // The whole tag must fit. Group 1 is a plain language, 2 a bracketed one, 3 the script, 4 the
  // country and 5 a bracketed country. Only 1, 3 and 4 are read below, so "de-[x]" counts as
  // having no country and gives de.
  static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral(
      R"((?:([a-z]{2,3})|\[([^\]]+)\])(?:[_-]([A-Za-z]{4}))?(?:[_-](?:([A-Z]{2}|[0-9]{3})|\[([^\]]+)\]))?)")));
  const QRegularExpressionMatch m = pattern.match(tag);
  if (!m.hasMatch()) return AppLocale::en;
  // A language written in brackets is no plain language: it matches no candidate and gives English.
  const QString language = m.captured(1);
  const std::optional<QString> script = m.hasCaptured(3) ? std::optional(m.captured(3)) : std::nullopt;
  const std::optional<QString> country = m.hasCaptured(4) ? std::optional(m.captured(4)) : std::nullopt;
  return matchParts(language, script, country);
}

// Tries an exact match, then the language alone. "zh-Hant" fits in the first loop. "de" with "AT"
// fails there on its country, but de is the only candidate for its language and wins. "zh" with
// "Hant" and "TW" leaves two candidates and falls to the first, zhHans, so findDeviceLocale must
// settle Traditional Chinese before it calls parse.
AppLocale matchParts(const QString& language, const std::optional<QString>& script,
                     const std::optional<QString>& country) {
  for (AppLocale l : allAppLocales())
    if (languageCode(l) == language && scriptMatches(l, script) && countryMatches(country)) return l;

  QList<AppLocale> candidates;
  for (AppLocale l : allAppLocales())
    if (languageCode(l) == language) candidates.append(l);
  if (candidates.size() == 1) return candidates.first();
  // An unknown language ends in English with or without a country, as the list starts with en.
  if (candidates.isEmpty()) {
    for (AppLocale l : allAppLocales())
      if (countryMatches(country)) return l;
    return AppLocale::en;
  }
  for (AppLocale l : candidates)
    if (countryMatches(country)) return l;
  return candidates.first();
}

AppLocale findDeviceLocale(const QStringList& preferredLocales) {
  for (const QString& raw : preferredLocales) {
    const DeviceLocaleParts parts = splitDeviceLocale(raw);
    if (parts.language.isEmpty()) continue;
    // The tag rule alone would give Simplified Chinese for zh-Hant-TW, zh-TW and zh-HK: wrong for
    // every reader of Traditional characters.
    if (isTraditionalChinese(parts)) return AppLocale::zhHant;
    QString tag = parts.language;
    if (!parts.script.isEmpty()) tag += u'-' + parts.script;
    if (!parts.country.isEmpty()) tag += u'-' + parts.country;
    const AppLocale result = parse(tag);
    // English from parse can also mean "no match", so it is not accepted yet. Given "he-IL" and
    // then "fr-FR", the first yields en although its language is "he", and the loop goes on to
    // French. With "en-GB" in front, the next line returns English at once.
    if (result != AppLocale::en) return result;
    if (parts.language == QStringLiteral("en")) return AppLocale::en;
  }
  return AppLocale::en;
}

QStringList systemPreferredLocales() { return QLocale::system().uiLanguages(); }

}  // namespace AppLocaleMatcher

}  // namespace calvane
