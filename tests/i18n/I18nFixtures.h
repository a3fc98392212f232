/*
 * Feeds LocaleSettings from memory with small JSON language tables, a section layout and a list of
 * device languages. FakeTables hands these over as three callbacks, and each table request goes
 * through read(), which records the request before it answers or throws. Tests change the tables,
 * the failing set or the device languages between calls to steer later requests, then check the
 * recorded counts and order.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QStringList>

#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <stdexcept>

#include "i18n/LocaleSettings.h"

namespace calvane::test {

// Small language tables: enough keys to show fallback, sections, parameters and plurals.
inline const QByteArray kEnglishTable = R"({
  "appName": "Calvane",
  "languageName": "English",
  "deviceTypeNames": ["Android", "iOS", "Mac", "Windows", "Linux", "Unknown", "This Device"],
  "gallery": "Gallery",
  "galleryEmptyHint": "Your screenshots will appear here",
  "pageTitle": "Page",
  "welcomeHint": "Welcome",
  "captureFailed": "{device}: Screen capture failed",
  "pairingFailedWithError": "{device}: Pairing failed with error #{code}",
  "filesSelected": {"one": "{n} file selected", "other": "{n} files selected"}
})";

// A key not listed here, such as appName, belongs to the root. The dotted paths give nested
// sections up to three levels deep.
inline const QByteArray kLayout = R"({
  "gallery": "section03", "galleryEmptyHint": "section03", "filesSelected": "section03",
  "pageTitle": "section03.sub1", "welcomeHint": "section09.sub1.part2", "captureFailed": "section04",
  "pairingFailedWithError": "section04"
})";

// Has no galleryEmptyHint, pageTitle or appName, so reading one of them in German must give the
// English text.
inline const QByteArray kGermanTable = R"({
  "languageName": "Deutsch",
  "gallery": "Galerie",
  "captureFailed": "{device}: Bildschirmaufnahme fehlgeschlagen",
  "filesSelected": {"one": "{n} Datei ausgewählt", "other": "{n} Dateien ausgewählt"}
})";

// Each form's text is its category name, so the result shows which form was chosen: "other 2"
// means that the rule passed over "two" for a count of 2.
inline const QByteArray kArabicTable = R"({
  "languageName": "العربية",
  "filesSelected": {"zero": "zero {n}", "one": "one {n}", "two": "two {n}", "few": "few {n}", "many": "many {n}",
                    "other": "other {n}"}
})";

inline const QByteArray kRussianTable = R"({
  "languageName": "Русский",
  "filesSelected": {"one": "one {n}", "few": "few {n}", "many": "many {n}", "other": "other {n}"}
})";

inline const QByteArray kFrenchTable = R"({
  "languageName": "Français",
  "filesSelected": {"one": "one {n}", "many": "many {n}", "other": "other {n}"}
})";

inline const QByteArray kJapaneseTable = R"({"languageName": "日本語", "filesSelected": {"other": "other {n}"}})";

// Serves fixture tables, counts reads per language and fails on request.
struct FakeTables {
  std::map<AppLocale, QByteArray> tables{{AppLocale::en, kEnglishTable}, {AppLocale::de, kGermanTable},
                                         {AppLocale::ar, kArabicTable},  {AppLocale::ru, kRussianTable},
                                         {AppLocale::fr, kFrenchTable},  {AppLocale::ja, kJapaneseTable}};
  std::set<AppLocale> failing;
  // Looking up a language with [] inserts a zero entry, so a later count() for it gives 1. Use
  // count() to prove that a language was not requested, unless [] has already touched it.
  std::map<AppLocale, int> reads;
  QList<AppLocale> order;
  QStringList deviceLocales{QStringLiteral("en-US")};

  // Tests look at reads and order without taking this lock, so they must do so only when no read
  // is under way.
  std::mutex mutex;  // texts the start-up left unread are read on the worker pool

  QByteArray read(AppLocale l) {
    const std::lock_guard lock(mutex);
    // Recorded before the failure check, so a failed read counts too and tests can tell whether it
    // was tried again.
    ++reads[l];
    order.append(l);
    if (failing.count(l)) throw TranslationLoadError("unreadable");
    const auto it = tables.find(l);
    // Languages without a fixture translate only their own name.
    return it != tables.end() ? it->second
                              : QByteArray(R"({"languageName": ")") + localeTag(l).toUtf8() + QByteArray(R"("})");
  }

  LocaleSettings::Sources sources() {
    // The callbacks keep a pointer to this object, so it must outlive the LocaleSettings built
    // from them and must not be moved. The device list is fetched at each call, so a changed
    // deviceLocales is seen the next time it is asked for.
    return {[this](AppLocale l) { return read(l); }, [] { return kLayout; }, [this] { return deviceLocales; }};
  }
};

}  // namespace calvane::test
