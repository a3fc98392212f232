/*
 * Checks the language dialog's controller on a fixture container, with the window and the save
 * dialog replaced by lambdas that work on fixture fields. The stored locale is what the tests
 * share: the export takes its source and suggested name from it, the entry list marks the selected
 * row by it, and a choice changes it. The asynchronous flows are run to their end with test::run
 * before anything is checked, so expectations can read settings, files and counters directly.
 */
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

#include "i18n/LocaleSettings.h"
#include "settings/SettingsNotifier.h"
#include "ui/UiTestSupport.h"
#include "ui/settings/LanguageDialogController.h"
#include "ui/settings/NetworkLogTestSupport.h"

namespace calvane {
namespace {

// Without a stored locale both helpers fall back to English, so the first two rows expect the same
// asset and name. The name puts the locale's tag in brackets after the given application name:
// zhHans gives "Calvane (zh-Hans).json".
TEST(LanguageExport, NameAndAssetFollowTheStoredLanguage) {
  struct Case {
    const char* name;
    std::optional<AppLocale> stored;
    const char* asset;
    const char* file;
  };
  const Case cases[] = {
      {"none stored", std::nullopt, ":/assets/i18n/en.json", "Calvane (en).json"},
      {"English", AppLocale::en, ":/assets/i18n/en.json", "Calvane (en).json"},
      {"German", AppLocale::de, ":/assets/i18n/de.json", "Calvane (de).json"},
      {"Simplified Chinese", AppLocale::zhHans, ":/assets/i18n/zh-Hans.json", "Calvane (zh-Hans).json"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(translationExportAsset(c.stored), QString::fromUtf8(c.asset)) << c.name;
    EXPECT_EQ(translationExportName(QStringLiteral("Calvane"), c.stored), QString::fromUtf8(c.file)) << c.name;
  }
}

// The seams capture this, so the fixture has to stay at one address. shell is declared before
// controller and is therefore destroyed after it, which keeps the container there for as long as
// the controller attached to it.
struct LanguageDialogFixture {
  LanguageDialogFixture() {
    controller.attach(*shell.container);
    controller.seams().isShown = [this] { return shown; };
    controller.seams().close = [this] { ++closed; };
    // name is taken by value, so it lives in the coroutine's own frame. The reply is whatever
    // answer holds when the flow asks; nullopt stands for a cancelled choice.
    controller.seams().askSaveLocation = [this](QString name) -> QCoro::Task<std::optional<QString>> {
      suggested = name;
      co_return std::optional<QString>(answer);
    };
  }
  SettingsNotifier& settings() { return shell.container->read(settingsProvider); }

  test::ShellFixture shell;
  LanguageDialogController controller;
  bool shown = true;
  int closed = 0;
  QString suggested;
  std::optional<QString> answer;
};

TEST(LanguageDialogController, ExportWritesTheStoredLanguagesSourceWhereTheUserChose) {
  LanguageDialogFixture f;
  test::run(f.settings().setLocale(AppLocale::de));
  QTemporaryDir out;
  const QString target = out.filePath(QStringLiteral("mine.json"));
  {
    // The inner scope closes the file, which gets "old" onto the disk before the export writes to
    // the same path.
    QFile existing(target);
    ASSERT_TRUE(existing.open(QIODevice::WriteOnly));
    existing.write("old");
  }
  f.answer = target;
  test::run(f.controller.exportTranslationFlow());

  EXPECT_EQ(f.suggested, QStringLiteral("Calvane (de).json"));
  QFile written(target), source(QStringLiteral(":/assets/i18n/de.json"));
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  ASSERT_TRUE(source.open(QIODevice::ReadOnly));
  EXPECT_EQ(written.readAll(), source.readAll());  // replaced, not appended
}

TEST(LanguageDialogController, ExportCancelledIsSilentAndAFailedWriteIsShown) {
  LanguageDialogFixture f;
  test::RecordingSnackBars notices;
  f.answer = std::nullopt;
  test::run(f.controller.exportTranslationFlow());
  EXPECT_EQ(f.suggested, QStringLiteral("Calvane (en).json"));
  EXPECT_TRUE(notices.shown.isEmpty());

  QTemporaryDir out;
  // The temporary folder exists but missing/folder below it does not, so opening the target for
  // writing fails.
  f.answer = out.filePath(QStringLiteral("missing/folder/x.json"));
  test::run(f.controller.exportTranslationFlow());
  ASSERT_EQ(notices.shown.size(), 1);
  EXPECT_FALSE(notices.shown.first().message.isEmpty());
  EXPECT_EQ(notices.shown.first().backgroundColor, SnackBarColor::error);
}

TEST(LanguageDialogController, EntriesAreSystemThenTheLanguagesNeverWithoutAName) {
  LanguageDialogFixture f;
  auto entries = f.controller.entries();
  // One system entry at index 0 and 22 languages at 1 to 22; the indexes used below rest on that
  // order.
  ASSERT_EQ(entries.size(), 23);
  EXPECT_EQ(entries[0].toMap()[QStringLiteral("tag")].toString(), QString());
  EXPECT_EQ(entries[0].toMap()[QStringLiteral("name")].toString(), QStringLiteral("System"));
  EXPECT_TRUE(entries[0].toMap()[QStringLiteral("selected")].toBool());
  for (const auto& entry : entries) EXPECT_FALSE(entry.toMap()[QStringLiteral("name")].toString().isEmpty());
  // Each language shows its tag until its table is there, then its own name.
  const auto name = entries[4].toMap()[QStringLiteral("name")].toString();
  EXPECT_TRUE(name == QStringLiteral("de") || name == QStringLiteral("Deutsch")) << name.toStdString();

  test::run(f.controller.loadAllTranslations());
  test::run(f.settings().setLocale(AppLocale::de));
  // Fetched again because the list in hand was built before the names were loaded and the locale
  // was stored.
  entries = f.controller.entries();
  EXPECT_EQ(entries[4].toMap()[QStringLiteral("tag")].toString(), QStringLiteral("de"));
  EXPECT_EQ(entries[4].toMap()[QStringLiteral("name")].toString(), QStringLiteral("Deutsch"));
  EXPECT_TRUE(entries[4].toMap()[QStringLiteral("selected")].toBool());
  EXPECT_FALSE(entries[0].toMap()[QStringLiteral("selected")].toBool());
  EXPECT_EQ(entries[22].toMap()[QStringLiteral("tag")].toString(), QStringLiteral("zh-Hant"));
}

TEST(LanguageDialogController, AChoiceIsStoredAndClosesTheDialogWhileShown) {
  LanguageDialogFixture f;
  test::run(f.controller.selectLocaleFlow(QStringLiteral("ar")));
  EXPECT_EQ(f.settings().state().locale, AppLocale::ar);
  EXPECT_EQ(f.closed, 1);

  // The system entry removes the stored language.
  test::run(f.controller.selectLocaleFlow(QString()));
  EXPECT_EQ(f.settings().state().locale, std::nullopt);
  // The key itself has to go; an empty value left under it would fail here.
  EXPECT_FALSE(f.shell.persistence->store().contains(QStringLiteral("locale")));
  EXPECT_EQ(f.closed, 2);

  // Gone meanwhile: stored, but nothing closes; an unknown tag changes nothing.
  f.shown = false;
  test::run(f.controller.selectLocaleFlow(QStringLiteral("fr")));
  EXPECT_EQ(f.settings().state().locale, AppLocale::fr);
  test::run(f.controller.selectLocaleFlow(QStringLiteral("xx")));
  EXPECT_EQ(f.settings().state().locale, AppLocale::fr);
  EXPECT_EQ(f.closed, 2);
}

}  // namespace
}  // namespace calvane
