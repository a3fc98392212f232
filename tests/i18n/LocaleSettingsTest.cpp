/*
 * Exercises loading, switching and rebuilding of language tables in LocaleSettings, and how
 * TranslationProvider passes the results on to views. Loads are tasks: a test either drives one to
 * its end with test::run or holds it unfinished to look at the state in between. The fixture's
 * FakeTables supplies the files and counts the reads, which shows whether a table was reused, read
 * late or read again. The last test uses the application's own sources instead and checks the
 * shipped files.
 */
#include <QCoreApplication>
#include <QEvent>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "I18nFixtures.h"
#include "support/TestSupport.h"
#include "i18n/LocaleSettings.h"
#include "i18n/TranslationProvider.h"

using namespace calvane;

namespace {

class LocaleSettingsTest : public ::testing::Test {
 protected:
  test::FakeTables fake;
  // Must stay below fake: it is built from fake's callbacks, and members are destroyed in reverse
  // order, so the settings go before the tables they point to.
  LocaleSettings settings{fake.sources()};

  // The new list is set before the event is sent, since sendEvent delivers at once and a handler
  // may ask for the languages straight away. Any table load that follows is still pending on
  // return, so the caller has to let the event loop run.
  void deviceLanguagesChange(QStringList locales) {
    fake.deviceLocales = std::move(locales);
    QEvent event(QEvent::LocaleChange);
    QCoreApplication::sendEvent(QCoreApplication::instance(), &event);
  }
  QString currentText(const QString& key) { return settings.currentTranslations()->text(key); }
};

TEST_F(LocaleSettingsTest, StartsInEnglishWithOnlyTheEnglishTable) {
  EXPECT_EQ(settings.currentLocale(), AppLocale::en);
  EXPECT_EQ(settings.translationMap().size(), 1u);
  EXPECT_EQ(settings.currentTranslations(), settings.translationMap().at(AppLocale::en));
  // A null plural rule means that the table uses the built-in rule and not one set by the
  // application.
  EXPECT_EQ(settings.currentTranslations()->meta(), (TranslationMeta{AppLocale::en, nullptr}));
  EXPECT_FALSE(settings.followDeviceLocale());
  EXPECT_FALSE(settings.isRightToLeft());
  EXPECT_EQ(fake.reads[AppLocale::en], 1);
}

TEST_F(LocaleSettingsTest, LoadsEachLanguageOnceAndASecondRequestDoesNotWait) {
  auto first = settings.loadLocale(AppLocale::de);
  EXPECT_FALSE(first.isReady());  // the file is read on a later turn of the event loop
  EXPECT_TRUE(settings.isLoading(AppLocale::de));

  // While a load is under way, a second request completes at once instead of joining it. A ready
  // task therefore does not mean that the table is there: the map still has no German entry.
  auto second = settings.loadLocale(AppLocale::de);
  EXPECT_TRUE(second.isReady());
  EXPECT_EQ(settings.translationMap().count(AppLocale::de), 0u);

  test::run(std::move(first));
  ASSERT_EQ(settings.translationMap().count(AppLocale::de), 1u);
  EXPECT_FALSE(settings.isLoading(AppLocale::de));
  const auto table = settings.translationMap().at(AppLocale::de);

  auto again = settings.loadLocale(AppLocale::de);
  EXPECT_TRUE(again.isReady());
  // The same pointer, so a request for a loaded language neither reads nor builds anything.
  EXPECT_EQ(settings.translationMap().at(AppLocale::de), table);
  EXPECT_EQ(fake.reads[AppLocale::de], 1);
  EXPECT_EQ(table->meta().pluralRule, nullptr);
}

TEST_F(LocaleSettingsTest, LoadAllLocalesBuildsTheMissingTablesInOrder) {
  // Gives French a table before the bulk load, so the test can see that an existing table is kept
  // and its language is left out of the reads.
  test::run(settings.setPluralResolver(AppLocale::fr, &pluralFallbackResolver));
  const auto french = settings.translationMap().at(AppLocale::fr);
  // Drops the reads made so far, English and French, so that the order below holds only those of
  // loadAllLocales.
  fake.order.clear();

  test::run(settings.loadAllLocales());
  EXPECT_EQ(settings.translationMap().size(), 22u);
  QList<AppLocale> expected;
  for (AppLocale l : allAppLocales())
    if (l != AppLocale::en && l != AppLocale::fr) expected.append(l);
  EXPECT_EQ(fake.order, expected);
  EXPECT_EQ(settings.translationMap().at(AppLocale::fr), french);
  // There is no fixture for zhHant, so its table comes from the reply that FakeTables makes up,
  // with the tag as the language name.
  EXPECT_EQ(settings.translationMap().at(AppLocale::zhHant)->languageName(), "zh-Hant");
}

TEST_F(LocaleSettingsTest, LoadAllLocalesReadsTheTextsTheStartUpLeftUnread) {
  test::run(settings.installApplicationPluralRules());
  // The Japanese table is already in the map, but its file has not been opened.
  EXPECT_EQ(fake.reads[AppLocale::ja], 0);
  test::run(settings.loadAllLocales());
  // Exactly one read each: the bulk load fills in the unread texts and does not repeat the files
  // that were read before, such as English.
  for (AppLocale l : allAppLocales()) EXPECT_EQ(fake.reads[l], 1) << localeTag(l).toStdString();
  EXPECT_EQ(settings.translationMap().at(AppLocale::ja)->languageName(), "日本語");
}

struct RawCase {
  const char* stored;
  AppLocale expected;
};

TEST_F(LocaleSettingsTest, StoredTagsSwitchWithFollowingOff) {
  const RawCase cases[] = {{"zh-Hant", AppLocale::zhHant}, {"de-AT", AppLocale::de}, {"xx", AppLocale::en},
                           {"zh-Hans", AppLocale::zhHans}, {"ar", AppLocale::ar}};
  for (const auto& c : cases) {
    // Turns following on before each case, so that finding it off afterwards is the work of
    // setLocaleRaw and not left over from the case before.
    test::run(settings.useDeviceLocale());
    test::run(settings.setLocaleRaw(c.stored));
    EXPECT_EQ(settings.currentLocale(), c.expected) << c.stored;
    EXPECT_FALSE(settings.followDeviceLocale()) << c.stored;
  }
  // Arabic is the last case, so it is still the current language here.
  EXPECT_TRUE(settings.isRightToLeft());
}

TEST_F(LocaleSettingsTest, SwitchingShowsTheLanguageWithEnglishFallback) {
  TranslationProvider provider(settings);
  QSignalSpy changed(&settings, &LocaleSettings::localeChanged);
  QSignalSpy refreshed(&provider, &TranslationProvider::translationsChanged);

  test::run(settings.setLocale(AppLocale::de));
  EXPECT_EQ(settings.currentLocale(), AppLocale::de);
  EXPECT_EQ(currentText("gallery"), "Galerie");
  EXPECT_EQ(currentText("galleryEmptyHint"), "Your screenshots will appear here");
  EXPECT_EQ(provider.translations(), settings.translationMap().at(AppLocale::de));
  EXPECT_EQ(provider.localeTag(), "de");
  // The device name itself looks like a placeholder and must come out unchanged, not be taken for
  // a parameter.
  EXPECT_EQ(provider.text("captureFailed", provider.revision(), {{"device", "{code}"}}), "{code}: Bildschirmaufnahme fehlgeschlagen");
  EXPECT_EQ(changed.count(), 1);
  EXPECT_EQ(refreshed.count(), 1);

  // The same language again: nothing changes, but the views re-read their table.
  const int revision = provider.revision();
  test::run(settings.setLocale(AppLocale::de));
  // The signal is sent for a repeated choice as well, so a receiver must not take it as proof that
  // the language differs from before.
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(provider.revision(), revision + 1);
  EXPECT_EQ(provider.translations(), settings.translationMap().at(AppLocale::de));
}

TEST_F(LocaleSettingsTest, DeviceLanguageIsFollowedUntilTheUserChooses) {
  TranslationProvider provider(settings);
  // Irish is not supported, so the search goes on to French and never gets to English.
  fake.deviceLocales = {"ga-IE", "fr-CA", "en-US"};
  test::run(settings.useDeviceLocale());
  EXPECT_EQ(settings.currentLocale(), AppLocale::fr);
  EXPECT_TRUE(settings.followDeviceLocale());

  deviceLanguagesChange({"zh-TW"});
  QCoreApplication::processEvents();
  // The event only starts the switch; the Traditional Chinese table is loaded on later turns of
  // the event loop, so the test has to wait for it.
  EXPECT_TRUE(QTest::qWaitFor([&] { return settings.currentLocale() == AppLocale::zhHant; }));
  EXPECT_TRUE(settings.followDeviceLocale());
  EXPECT_EQ(provider.localeTag(), "zh-Hant");

  test::run(settings.setLocale(AppLocale::ja));
  deviceLanguagesChange({"de-DE"});
  // Lets the event loop run, so that an unwanted switch to German would have time to happen before
  // the checks.
  QTest::qWait(20);
  EXPECT_EQ(settings.currentLocale(), AppLocale::ja);
  EXPECT_FALSE(settings.followDeviceLocale());
  // Uses count() because [] would insert the entry. German was not even read, so the event was
  // ignored and not just undone.
  EXPECT_EQ(fake.reads.count(AppLocale::de), 0u);

  // Choosing the device language while it still gives the current language keeps it and follows again.
  fake.deviceLocales = {"ja-JP"};
  test::run(settings.useDeviceLocale());
  EXPECT_EQ(settings.currentLocale(), AppLocale::ja);
  EXPECT_TRUE(settings.followDeviceLocale());
}

TEST_F(LocaleSettingsTest, ATableThatFailsToLoadChangesNothing) {
  TranslationProvider provider(settings);
  test::run(settings.useDeviceLocale());
  // Held to compare by pointer after the failure: the provider must still show the very same
  // table.
  const auto before = provider.translations();
  const int revision = provider.revision();
  fake.failing.insert(AppLocale::de);

  // The error comes out of the task when it is run, so a caller that drops the task would not see
  // it.
  EXPECT_THROW(test::run(settings.setLocale(AppLocale::de)), TranslationLoadError);
  EXPECT_EQ(settings.currentLocale(), AppLocale::en);
  // A choice turns following off only once its table has loaded; a failed one leaves the earlier
  // setting in place.
  EXPECT_TRUE(settings.followDeviceLocale());
  EXPECT_EQ(provider.translations(), before);
  EXPECT_EQ(provider.revision(), revision);
  // The loading mark must be cleared on failure too. If it stayed, later requests would count as
  // already under way and return at once without reading.
  EXPECT_FALSE(settings.isLoading(AppLocale::de));
  EXPECT_EQ(settings.translationMap().count(AppLocale::de), 0u);
  EXPECT_THROW(test::run(settings.setPluralResolver(AppLocale::de, &pluralFallbackResolver)), TranslationLoadError);

  // A malformed file fails the same way.
  fake.failing.clear();
  // Valid JSON, but a value must be a text, a set of plural forms or a list, so the number is
  // refused while parsing.
  fake.tables[AppLocale::de] = R"({"gallery": 42})";
  EXPECT_THROW(test::run(settings.setLocale(AppLocale::de)), TranslationLoadError);
  EXPECT_EQ(settings.currentLocale(), AppLocale::en);

  // A later request tries again.
  fake.tables[AppLocale::de] = test::kGermanTable;
  test::run(settings.setLocale(AppLocale::de));
  EXPECT_EQ(settings.currentLocale(), AppLocale::de);
  EXPECT_FALSE(settings.followDeviceLocale());
}

TEST_F(LocaleSettingsTest, ASecondSwitchDuringTheLoadShowsEnglishUntilTheFirstCompletes) {
  TranslationProvider provider(settings);
  QSignalSpy changed(&settings, &LocaleSettings::localeChanged);
  // Left unfinished on purpose of the test: the load is under way, but the language is still
  // English.
  auto first = settings.setLocale(AppLocale::de);
  auto second = settings.setLocale(AppLocale::de);
  ASSERT_TRUE(second.isReady());
  EXPECT_EQ(settings.currentLocale(), AppLocale::de);
  // German is current but has no table yet, so reading goes to the English one.
  EXPECT_EQ(currentText("gallery"), "Gallery");
  EXPECT_EQ(provider.text("gallery", provider.revision()), "Gallery");
  EXPECT_EQ(changed.count(), 1);

  // The language was already current; readers are still told to read the now loaded table.
  test::run(std::move(first));
  EXPECT_EQ(changed.count(), 2);
  EXPECT_EQ(currentText("gallery"), "Galerie");
  EXPECT_EQ(provider.text("gallery", provider.revision()), "Galerie");
  // The second switch started no read of its own.
  EXPECT_EQ(fake.reads[AppLocale::de], 1);
}

TEST_F(LocaleSettingsTest, OfTwoPendingSwitchesTheLaterLoadWins) {
  auto toGerman = settings.setLocale(AppLocale::de);
  auto toFrench = settings.setLocale(AppLocale::fr);
  // Both switches are pending before either is driven to its end. German is finished first and
  // French last, so French remains.
  test::run(std::move(toGerman));
  test::run(std::move(toFrench));
  EXPECT_EQ(settings.currentLocale(), AppLocale::fr);
}

TEST_F(LocaleSettingsTest, ApplicationRuleForTwentyLanguagesLeavesEnglishAndGermanAlone) {
  // Loads Russian with the built-in rule first, so that installing the rules has to rebuild a
  // table already in use.
  test::run(settings.setLocale(AppLocale::ru));
  const auto held = settings.currentTranslations();
  test::run(settings.installApplicationPluralRules());

  // A reference to the live map, so the lookups further down see the tables as they are at that
  // moment.
  const auto& map = settings.translationMap();
  // Twenty tables with the application's rule plus English; German gets none because it was not
  // loaded before and is left out of the rules.
  EXPECT_EQ(map.size(), 21u);
  EXPECT_EQ(map.count(AppLocale::de), 0u);
  EXPECT_EQ(map.at(AppLocale::en)->meta().pluralRule, nullptr);
  for (AppLocale l : allAppLocales())
    if (l != AppLocale::en && l != AppLocale::de) {
      EXPECT_EQ(map.at(l)->meta().pluralRule, &pluralFallbackResolver);
    }
  // Replaced, not changed: whoever holds the old table keeps its rule.
  EXPECT_NE(settings.currentTranslations(), held);
  EXPECT_EQ(held->meta().pluralRule, nullptr);
  // The rebuilt Russian table takes over the texts already loaded instead of reading the file
  // again.
  EXPECT_EQ(fake.reads[AppLocale::ru], 1);
  // The start-up shows one of these tables: the others' files are read at their first text, once.
  EXPECT_EQ(fake.reads[AppLocale::ar], 0);

  EXPECT_EQ(map.at(AppLocale::ar)->plural("filesSelected", 0), "zero 0");
  // Arabic has a "two" form, but the application's rule picks only among zero, one and other, so a
  // count of 2 reads "other 2".
  EXPECT_EQ(map.at(AppLocale::ar)->plural("filesSelected", 2), "other 2");
  EXPECT_EQ(map.at(AppLocale::ru)->plural("filesSelected", 21), "other 21");
  EXPECT_EQ(map.at(AppLocale::fr)->plural("filesSelected", 0), "other 0");
  EXPECT_EQ(map.at(AppLocale::ja)->plural("filesSelected", 1), "other 1");
  EXPECT_EQ(map.at(AppLocale::id)->plural("filesSelected", 1), "1 file selected");  // inherited from English

  // The first of the two Arabic texts above caused the read and the second used its result.
  EXPECT_EQ(fake.reads[AppLocale::ar], 1);

  test::run(settings.setLocale(AppLocale::de));
  EXPECT_EQ(settings.currentTranslations()->meta().pluralRule, nullptr);
  // German keeps the built-in rule, under which only exactly 1 takes the "one" form, so -1 reads
  // as "other".
  EXPECT_EQ(settings.currentTranslations()->plural("filesSelected", -1), "-1 Dateien ausgewählt");
}

TEST_F(LocaleSettingsTest, ATwentyTableFileThatCannotBeReadShowsEnglishAndStopsNothing) {
  // Two kinds of failure: the French read throws, and the Japanese file is read but does not
  // parse.
  fake.failing.insert(AppLocale::fr);
  fake.tables[AppLocale::ja] = R"({"gallery": 42})";
  test::run(settings.installApplicationPluralRules());
  // Nothing has failed yet, because the tables are put in the map before their files are read.
  ASSERT_EQ(settings.translationMap().size(), 21u);

  // Does not throw, unlike a switch to a language without a table: French already has one, and its
  // unreadable texts are replaced by English.
  test::run(settings.setLocale(AppLocale::fr));
  EXPECT_EQ(currentText("gallery"), "Gallery");
  EXPECT_EQ(settings.translationMap().at(AppLocale::ja)->text("gallery"), "Gallery");
  EXPECT_EQ(settings.translationMap().at(AppLocale::ar)->languageName(), "العربية");
  // Read once: a failed file is not read again at every text.
  EXPECT_EQ(currentText("galleryEmptyHint"), "Your screenshots will appear here");
  EXPECT_EQ(fake.reads[AppLocale::fr], 1);
}

TEST_F(LocaleSettingsTest, ALanguageKeepsItsTextsThroughEveryRebuildOfItsTable) {
  // Each rebuild takes the loaded texts again; none may take them away from the next.
  test::run(settings.setLocale(AppLocale::fr));
  // Run twice in a row, because texts moved out of the first table instead of shared would be lost
  // only at the second rebuild.
  test::run(settings.setPluralResolver(AppLocale::fr, &pluralFallbackResolver));
  test::run(settings.setPluralResolver(AppLocale::fr, &pluralFallbackResolver));
  EXPECT_EQ(settings.translationMap().at(AppLocale::fr)->plural("filesSelected", 0), "other 0");
  // Both rules give "other" for 2, so this checks that the texts are still there, not which rule
  // is used.
  EXPECT_EQ(settings.buildSync(AppLocale::fr)->plural("filesSelected", 2), "other 2");
  EXPECT_EQ(fake.reads[AppLocale::fr], 1);
}

TEST_F(LocaleSettingsTest, BuildSyncNeedsALoadedLanguage) {
  // Korean was not loaded, and buildSync cannot wait for a file, so it throws instead of returning
  // an English table.
  EXPECT_THROW(settings.buildSync(AppLocale::ko), TranslationLoadError);
  EXPECT_EQ(settings.buildSync(AppLocale::en, &pluralFallbackResolver)->meta().pluralRule, &pluralFallbackResolver);
}

TEST(TranslationProviderTest, QmlParametersArePutInAsText) {
  test::FakeTables fake;
  LocaleSettings settings(fake.sources());
  TranslationProvider provider(settings);
  // Numbers from QML can arrive as doubles; a whole one such as 403.0 must be shown as "403",
  // without a decimal point.
  EXPECT_EQ(provider.text("pairingFailedWithError", provider.revision(), {{"device", "PC"}, {"code", 403.0}}),
            "PC: Pairing failed with error #403");
  // Negative and large integers are written as plain digits, without group separators.
  EXPECT_EQ(provider.text("pairingFailedWithError", provider.revision(), {{"device", "PC"}, {"code", qint64(-12345678)}}),
            "PC: Pairing failed with error #-12345678");
  EXPECT_EQ(provider.plural("filesSelected", provider.revision(), 1), "1 file selected");
  EXPECT_EQ(provider.list("deviceTypeNames", provider.revision()).size(), 7);
  EXPECT_FALSE(provider.rightToLeft());
}

// The shipped files: every one that exists must load, and English must name the product.
TEST(ShippedTables, LoadAndEnglishNamesTheProduct) {
  // Built without fake sources, so this reads the real files from the application's resources.
  LocaleSettings settings;
  const auto english = settings.translationMap().at(AppLocale::en);
  // An English catalog without keys means there is nothing to check yet, so the test is skipped
  // and not failed.
  if (TranslationUnit::parse(LocaleSettings::defaultSources().table(AppLocale::en)).size() == 0)
    GTEST_SKIP() << "English catalog not written yet";
  EXPECT_EQ(english->appName(), "Calvane");
  EXPECT_EQ(english->deviceTypeNames().size(), 7);
  if (QFile::exists(QStringLiteral(":/assets/i18n/sections.json"))) {
    EXPECT_NO_THROW(SectionLayout::parse(LocaleSettings::defaultSources().layout()));
  }
  EXPECT_EQ(english->plural("filesSelected", 1), "1 file selected");
  for (AppLocale l : allAppLocales()) {
    // A language without a file is passed over here, so this test does not prove that all
    // languages are shipped.
    if (l == AppLocale::en || !QFile::exists(translationAssetPath(l))) continue;
    test::run(settings.loadLocale(l));
    ASSERT_EQ(settings.translationMap().count(l), 1u) << localeTag(l).toStdString();
    const auto table = settings.translationMap().at(l);
    // A name equal to the English one would mean that the file lacks languageName and the text was
    // inherited.
    EXPECT_NE(table->languageName(), english->languageName()) << localeTag(l).toStdString();
    EXPECT_EQ(table->deviceTypeNames().size(), 7) << localeTag(l).toStdString();
  }
}

}  // namespace
