/*
 * Checks what a settings reset removes and what it must leave alone. The fixture sets up a store
 * with a device name and a gallery with one picture, and its reset coroutine runs the flow with a
 * fixed answer to the confirmation. The flow asks, checks that the page is still shown, and only
 * then empties the store, deletes the gallery and asks the app to quit. The later tests look at
 * the disk itself: first for traces in any remaining file, then for the limits of the folder
 * deletion.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include "settings/SettingsNotifier.h"
#include "ui/UiTestSupport.h"
#include "ui/settings/ResetSettings.h"

namespace calvane {
namespace {

// ASSERT_TRUE needs a function returning void, and on failure it leaves this helper only; the
// calling test goes on.
void touch(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write("png");
}

struct ResetFixture {
  ResetFixture() {
    gallery = shell.persistence->galleryDirectory();
    QDir().mkpath(gallery);
    touch(gallery + QStringLiteral("/shot.png"));
    test::run(shell.container->read(settingsProvider).setDeviceName(QStringLiteral("Office")));
    // Counts the request instead of ending the process that runs the tests.
    shell.container->read(appExitProvider).exitApp = [this] { ++exits; };
  }
  QCoro::Task<bool> reset(bool answer) {
    ResetSettingsSeams seams;
    seams.confirm = [this, answer](QString title, QString message) -> QCoro::Task<bool> {
      asked = title + QLatin1Char('|') + message;
      co_return answer;
    };
    seams.isShown = [this] { return shown; };
    // flow is a local of this coroutine, so it stays alive in the frame until run() has finished.
    ResetSettings flow(*shell.container, std::move(seams));
    co_return co_await flow.run();
  }

  test::ShellFixture shell;
  QString gallery;
  QString asked;
  bool shown = true;
  int exits = 0;
};

TEST(ResetSettings, DeclinedOrLeftChangesNothing) {
  // One flag drives both halves: false answers no on a shown page, true answers yes after the page
  // has gone. Either way the flow must return false.
  for (const bool leave : {false, true}) {
    ResetFixture f;
    f.shown = !leave;
    EXPECT_FALSE(test::run(f.reset(leave)));  // declined, or confirmed after the page went away
    EXPECT_TRUE(QFile::exists(f.gallery + QStringLiteral("/shot.png")));
    EXPECT_EQ(f.shell.persistence->getAlias(), QStringLiteral("Office"));
    EXPECT_EQ(f.exits, 0);
  }
}

TEST(ResetSettings, ConfirmedEmptiesTheStoreDeletesTheGalleryAndQuits) {
  ResetFixture f;
  EXPECT_TRUE(test::run(f.reset(true)));
  EXPECT_TRUE(f.asked.startsWith(QStringLiteral("Reset settings?|Warning:\n- all images will be deleted from disk")));
  EXPECT_TRUE(f.asked.endsWith(QStringLiteral("Restart the app for changes to take effect.")));
  EXPECT_TRUE(f.shell.persistence->store().values().isEmpty());
  EXPECT_FALSE(QFileInfo::exists(f.shell.persistence->store().filePath()));
  EXPECT_FALSE(QFileInfo::exists(f.gallery));
  EXPECT_EQ(f.exits, 1);
}

TEST(ResetSettings, NoFileOfTheFolderKeepsTheIdentityAFavouriteOrAPicture) {
  ResetFixture f;
  PersistenceService& persistence = *f.shell.persistence;
  // Read before the reset, since it is searched for in the remaining files afterwards.
  const QByteArray fingerprint = persistence.getSecurityContext().certificateHash.toLatin1();
  const QByteArray favourite = "c0ffee00c0ffee00c0ffee00c0ffee00c0ffee00";
  const QString entry =
      QStringLiteral(R"({"ip":"10.1.2.3","port":41283,"fingerprint":"%1","alias":"Kitchen PC"})")
          .arg(QString::fromLatin1(favourite));
  test::run(persistence.store().setValue(QStringLiteral("devices"), QJsonArray{entry}));
  // More writes, so the previous generations hold all of it too.
  test::run(f.shell.container->read(settingsProvider).setDeviceName(QStringLiteral("Office 2")));
  RecordJournal& journal = persistence.galleryJournal();
  const QJsonObject picture{
      {"id", "p1"}, {"fileName", "shot.png"}, {"fingerprint", QString::fromLatin1(favourite)}};
  // put followed by rewrite gives the journal an earlier generation on disk, which is asserted
  // below before the reset.
  test::run(journal.put({picture}, [&] { return QList<QJsonObject>{picture}; }));
  test::run(journal.rewrite({picture}));

  const QDir dir(f.shell.dir.path());
  const auto plant = [&](const QString& name, const QByteArray& bytes) {
    QFile file(dir.filePath(name));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  };
  // A write cut short, and an unreadable store kept aside by an earlier start.
  plant(QStringLiteral(".preferences.json.0123456789abcdef0123456789abcdef.tmp"),
        "{\"fingerprint\": \"" + fingerprint);
  plant(QStringLiteral(".gallery_items.jsonl.0123456789abcdef0123456789abcdef.tmp"), "shot.png");
  plant(QStringLiteral("preferences.json.corrupt-20260101-000000"), "{\"devices\": [\"" + favourite);
  plant(QStringLiteral("gallery_items.jsonl.corrupt-20260101-000000"), "shot.png");
  plant(QStringLiteral("calvane.lock"), "4242");
  // Without these two files the search after the reset would pass without having tested them.
  ASSERT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("preferences.json.previous"))));
  ASSERT_TRUE(QFileInfo::exists(dir.filePath(QStringLiteral("gallery_items.jsonl.previous"))));

  EXPECT_TRUE(test::run(f.reset(true)));
  // Hidden is needed because the planted temporary files start with a dot, which hides them on
  // Unix.
  QDirIterator files(dir.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
  QStringList left;
  while (files.hasNext()) {
    QFile file(files.next());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
    const QByteArray bytes = file.readAll();
    left << QFileInfo(file).fileName();
    // The contents are searched, not just the names. "Office" also matches the later name "Office
    // 2".
    for (const QByteArray& secret :
         {fingerprint, favourite, QByteArray("Kitchen PC"), QByteArray("shot.png"), QByteArray("Office")}) {
      EXPECT_FALSE(bytes.contains(secret))
          << file.fileName().toStdString() << " holds " << secret.toStdString();
    }
  }
  // What is not the store's stays.
  EXPECT_EQ(left, QStringList{QStringLiteral("calvane.lock")});
  // The journal object in memory has to be empty too, not just its file.
  EXPECT_TRUE(persistence.galleryJournal().records().isEmpty());
}

TEST(ResetSettings, OnlyAGalleryFolderIsEverDeleted) {
  QTemporaryDir dir;
  const QString outside = dir.filePath(QStringLiteral("Pictures"));
  QDir().mkpath(outside);
  touch(outside + QStringLiteral("/mine.png"));

  // A link planted under the gallery's name goes, what it points at stays.
  const QString link = dir.filePath(QStringLiteral("Gallery"));
  ASSERT_TRUE(QFile::link(outside, link));
  EXPECT_TRUE(removeGalleryFolder(link));
  // QFileInfo looks at the link itself here, so this shows that the link was removed and not
  // merely its target.
  EXPECT_FALSE(QFileInfo(link).isSymLink());
  EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/mine.png")));

  // Any other folder, or a relative path, is left alone.
  EXPECT_FALSE(removeGalleryFolder(outside));
  EXPECT_FALSE(removeGalleryFolder(QString()));
  // The name matches, but the path is relative and would depend on the current directory, so it is
  // refused like the empty one.
  EXPECT_FALSE(removeGalleryFolder(QStringLiteral("Gallery")));
  EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/mine.png")));
}

}  // namespace
}  // namespace calvane
