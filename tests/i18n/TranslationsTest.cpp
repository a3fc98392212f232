/*
 * Tests the parts below the settings: filling placeholders, choosing plural forms, reading a table
 * with English behind it, and parsing language and layout files. The helpers unit() and table()
 * build a table from JSON in memory, always with the fixture's English texts and layout, so no
 * settings, files or event loop are involved. A table is fixed once built except for its sections,
 * which are created as keys are read, so the order of reads matters in the section test.
 */
#include <gtest/gtest.h>

#include "I18nFixtures.h"
#include "i18n/Translations.h"

using namespace calvane;
using test::kEnglishTable;
using test::kGermanTable;
using test::kLayout;

namespace {

// Passes on the TranslationLoadError of the parser, so broken JSON in a test shows up as an
// exception and not as an empty table.
std::shared_ptr<const TranslationUnit> unit(const QByteArray& json) {
  return std::make_shared<const TranslationUnit>(TranslationUnit::parse(json));
}

// For English the same unit serves as both the table's own texts and the fallback, and own is not
// parsed. That is why callers may pass {} there, though empty bytes are not valid JSON. A null
// rule leaves the table with the built-in one.
std::shared_ptr<const Translations> table(AppLocale locale, const QByteArray& own, PluralRule rule = nullptr) {
  auto english = unit(kEnglishTable);
  return std::make_shared<const Translations>(TranslationMeta{locale, rule},
                                              locale == AppLocale::en ? english : unit(own), english,
                                              std::make_shared<const SectionLayout>(SectionLayout::parse(kLayout)));
}

struct FillCase {
  const char* name;
  QString pattern;
  QHash<QString, QString> params;
  QString expected;
};

TEST(FillPlaceholders, ReplacesEachPlaceholderOnceAndLeavesValuesAlone) {
  // The pattern is scanned once and inserted values are not scanned again. In "{a}{b}" the values
  // "{" and "b}" join to "{b}", which looks like a placeholder but stays as it is. In "{{device}}"
  // the first brace does not open a known name, so it is kept and the inner placeholder is filled,
  // giving "{X}".
  const FillCase cases[] = {
      {"plain", "{device}: Screen capture failed", {{"device", "Office PC"}}, "Office PC: Screen capture failed"},
      {"value with a placeholder", "{device}: error #{code}", {{"device", "{code}"}, {"code", "403"}},
       "{code}: error #403"},
      {"value with percent", "Paired with {device}", {{"device", "100% %1 %n"}}, "Paired with 100% %1 %n"},
      {"value with braces", "{a}{b}", {{"a", "{"}, {"b", "b}"}}, "{b}"},
      {"repeated", "{n} and {n}", {{"n", "7"}}, "7 and 7"},
      {"order of the language", "#{code} ({device})", {{"device", "Mac"}, {"code", "-1"}}, "#-1 (Mac)"},
      {"unknown placeholder stays", "{device} {other}", {{"device", "X"}}, "X {other}"},
      {"unclosed brace", "{device", {{"device", "X"}}, "{device"},
      {"brace before placeholder", "{{device}}", {{"device", "X"}}, "{X}"},
      {"no params", "{device}", {}, "{device}"},
  };
  for (const auto& c : cases) EXPECT_EQ(fillPlaceholders(c.pattern, c.params), c.expected) << c.name;
  EXPECT_EQ(integerText(-1234567), "-1234567");
  // The largest qint64, to show that the number does not pass through a narrower type or a double
  // on its way to text.
  EXPECT_EQ(integerText(9223372036854775807LL), "9223372036854775807");
}

// Sets each named category to its own name as text, so the result of a rule tells which form it
// picked. Categories that are not named stay unset, and an empty string gives no forms at all.
PluralForms forms(const char* categories) {
  PluralForms f;
  const QString c = QString::fromLatin1(categories);
  if (c.contains("zero")) f.zero = "zero";
  if (c.contains("one")) f.one = "one";
  if (c.contains("two")) f.two = "two";
  if (c.contains("few")) f.few = "few";
  if (c.contains("many")) f.many = "many";
  if (c.contains("other")) f.other = "other";
  return f;
}

// The defined field lists the categories the key offers. The language serves only the failure
// message; the rules get nothing but the count and the forms.
struct RuleCase {
  const char* language;
  const char* defined;
  qint64 n;
  const char* expected;
};

TEST(PluralRules, ApplicationRuleChoosesOnlyZeroOneOther) {
  // The rule takes "zero" for 0 and "one" for 1 if the key has them, and otherwise "other".
  // Russian 21 gives "other" although its grammar would use "one", and French 0 gives "other"
  // because there is no "zero" form. With only "one" defined, a count of 5 has nothing to use and
  // shows as "5".
  const RuleCase cases[] = {
      {"en", "one other", 0, "other"},   {"en", "one other", 1, "one"},     {"en", "one other", 2, "other"},
      {"ar", "zero one two few many other", 0, "zero"}, {"ar", "zero one two few many other", 1, "one"},
      {"ar", "zero one two few many other", 2, "other"}, {"ar", "zero one two few many other", 11, "other"},
      {"ru", "one few many other", 1, "one"},  {"ru", "one few many other", 2, "other"},
      {"ru", "one few many other", 5, "other"}, {"ru", "one few many other", 21, "other"},
      {"fr", "one many other", 0, "other"},    {"ro", "one few other", 3, "other"},
      {"ja", "other", 0, "other"},             {"ja", "other", 1, "other"},     {"ja", "other", 7, "other"},
      {"ar", "zero one two few many other", -1, "other"}, {"en", "one other", -1, "other"},
      {"ar", "zero one two few many other", -2, "other"},
      // No form to choose: the count itself.
      {"none", "", 0, "0"},                     {"none", "one", 5, "5"},         {"none", "zero", -3, "-3"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(pluralFallbackResolver(c.n, forms(c.defined)), c.expected) << c.language << " n=" << c.n;
}

TEST(PluralRules, EnglishRuleAgreesWhereEveryKeyHasOther) {
  // An optional form counts only where it is defined: 0 gives "zero" with "zero one other" but
  // "other" with "one other".
  const RuleCase cases[] = {
      {"en", "one other", 0, "other"}, {"en", "one other", 1, "one"}, {"en", "one other", 2, "other"},
      {"en", "zero one other", 0, "zero"}, {"en", "other", 1, "other"}, {"en", "one other", -1, "other"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(englishPluralRule(c.n, forms(c.defined)), c.expected) << c.defined << " n=" << c.n;
    // The two rules are compared only for forms that include "other"; what either does without it
    // is not covered by this comparison.
    EXPECT_EQ(englishPluralRule(c.n, forms(c.defined)), pluralFallbackResolver(c.n, forms(c.defined)));
  }
}

TEST(Translations, KindsOfKeys) {
  auto en = table(AppLocale::en, {});
  EXPECT_EQ(en->appName(), "Calvane");
  // Braces and percent signs in a device name must come out unchanged, since the name is free text
  // and not part of the pattern.
  EXPECT_EQ(en->text("captureFailed", {{"device", "Mac {x} %1"}}), "Mac {x} %1: Screen capture failed");
  EXPECT_EQ(en->text("pairingFailedWithError", {{"device", "PC"}, {"code", integerText(-1)}}),
            "PC: Pairing failed with error #-1");
  EXPECT_EQ(en->plural("filesSelected", 0), "0 files selected");
  EXPECT_EQ(en->plural("filesSelected", 1), "1 file selected");
  EXPECT_EQ(en->plural("filesSelected", 2), "2 files selected");
  // The count is written without group separators, whatever the language.
  EXPECT_EQ(en->plural("filesSelected", 1234567), "1234567 files selected");
  EXPECT_EQ(en->deviceTypeNames().size(), 7);
  EXPECT_EQ(en->deviceTypeNames().at(6), "This Device");
  // A key the catalog lacks shows its name rather than nothing.
  EXPECT_EQ(en->text("noSuchKey"), "noSuchKey");
  // A missing list is empty and does not contain the key's name, unlike a missing text.
  EXPECT_TRUE(en->list("noSuchKey").isEmpty());
}

TEST(Translations, UntranslatedKeysReadEnglish) {
  auto de = table(AppLocale::de, kGermanTable);
  EXPECT_EQ(de->locale(), AppLocale::de);
  EXPECT_EQ(de->languageName(), "Deutsch");
  EXPECT_EQ(de->text("gallery"), "Galerie");
  // Asks about the language's own texts only, so it is false for galleryEmptyHint even though
  // text() returns the English words for it.
  EXPECT_TRUE(de->translates("gallery"));
  EXPECT_FALSE(de->translates("galleryEmptyHint"));
  EXPECT_EQ(de->text("galleryEmptyHint"), "Your screenshots will appear here");
  EXPECT_EQ(de->appName(), "Calvane");
  EXPECT_EQ(de->text("captureFailed", {{"device", "PC"}}), "PC: Bildschirmaufnahme fehlgeschlagen");
  EXPECT_EQ(de->plural("filesSelected", 1), "1 Datei ausgewählt");
}

// Shows which rule chose, and from which forms.
QString markingRule(qint64, const PluralForms& f) { return QStringLiteral("marked:") + f.other.value_or("?"); }

// The forms come from English, but the rule comes from the table being read. The rule returns
// "marked:{n} files selected", and the count is put in afterwards, which gives "marked:1 files
// selected".
TEST(Translations, InheritedPluralKeyUsesTheReadingTablesRule) {
  auto english = table(AppLocale::en, {});
  auto indonesian = table(AppLocale::id, R"({"languageName": "Bahasa Indonesia"})", &markingRule);
  EXPECT_EQ(indonesian->plural("filesSelected", 1), "marked:1 files selected");
  EXPECT_EQ(english->plural("filesSelected", 1), "1 file selected");
  EXPECT_EQ(indonesian->effectivePluralRule(), &markingRule);
  // No rule was given for English, so the effective one is the built-in rule and not null.
  EXPECT_EQ(english->effectivePluralRule(), &englishPluralRule);
}

TEST(Translations, SectionsAreCreatedOnFirstReadAndReused) {
  auto en = table(AppLocale::en, {});
  EXPECT_EQ(en->createdSectionCount(), 0);
  en->appName();  // a root key creates no section
  EXPECT_EQ(en->createdSectionCount(), 0);

  en->text("gallery");
  // The address is kept to show below that a second key of the same section finds the existing
  // object. References to a section must therefore stay valid while others are added.
  const TranslationSection* first = &en->section("section03");
  en->text("galleryEmptyHint");
  EXPECT_EQ(&en->section("section03"), first);
  EXPECT_EQ(en->createdSectionCount(), 1);
  // Asking whether a section exists must not create it; otherwise the count below would be too
  // high.
  EXPECT_FALSE(en->hasSection("section03.sub1"));

  en->text("pageTitle");
  EXPECT_TRUE(en->hasSection("section03.sub1"));
  // The deepest path creates its parents as well: this one read adds three sections and takes the
  // count from 2 to 5.
  en->text("welcomeHint");
  EXPECT_TRUE(en->hasSection("section09.sub1.part2"));
  EXPECT_FALSE(en->hasSection("section09.sub1.part1"));
  EXPECT_EQ(en->createdSectionCount(), 5);  // section03, its sub1, section09, sub1, part2
  // A section leads back to the table that owns it, so it must not be used after that table is
  // gone.
  EXPECT_EQ(&en->section("section09.sub1.part2").root(), en.get());
}

struct BadFile {
  const char* name;
  QByteArray json;
};

TEST(TranslationUnit, RejectsAnythingButTheLanguageFileFormat) {
  // Each row breaks one rule of the format. A category name outside the known six is refused and
  // not ignored, so a misspelt one cannot quietly drop a form.
  const BadFile bad[] = {
      {"not json", "{"},
      {"not an object", "[]"},
      {"number value", R"({"a": 1})"},
      {"null value", R"({"a": null})"},
      {"unknown category", R"({"a": {"one": "x", "several": "y"}})"},
      {"form not text", R"({"a": {"other": 3}})"},
      {"list with number", R"({"deviceTypeNames": ["a", 2]})"},
  };
  for (const auto& b : bad) EXPECT_THROW(TranslationUnit::parse(b.json), TranslationLoadError) << b.name;
  // An object without keys is valid, so a language that translates nothing can still be loaded and
  // reads as English.
  EXPECT_EQ(TranslationUnit::parse("{}").size(), 0);
}

// Top-level sections run from 01 to 25, and deeper places exist only under certain parents:
// section06 has a sub4 but no sub5, and section01 has no sub1.
TEST(SectionLayout, AcceptsOnlyThePlacesOfTheTree) {
  for (const char* path : {"root", "section01", "section25", "section03.sub1", "section06.sub4", "section09.sub1",
                           "section09.sub1.part3"})
    EXPECT_TRUE(SectionLayout::isValidPath(path)) << path;
  for (const char* path : {"", "section00", "section26", "section01.sub1", "section06.sub5", "section09.sub2",
                           "section09.sub1.part4", "section03.sub1.part1"})
    EXPECT_FALSE(SectionLayout::isValidPath(path)) << path;
  // An invalid place fails the whole layout when it is parsed, not later when the key is read.
  EXPECT_THROW(SectionLayout::parse(R"({"a": "section99"})"), TranslationLoadError);
  // A key without an entry is placed at the root and is not an error.
  EXPECT_EQ(SectionLayout::parse(R"({"a": "section02"})").sectionOf("b"), "root");
}

}  // namespace
