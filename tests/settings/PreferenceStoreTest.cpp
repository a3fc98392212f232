/*
 * Exercises a key-value store that lives both as a copy in memory and as a JSON file. Changes are
 * coroutine tasks: calling one alters the copy at once, while the file write finishes when the
 * task is driven by test::run. The tests therefore compare three views: values() on the open
 * store, the file read directly, and a second opening of the same path. The opening itself is
 * checked for a missing, an unusable and a valid file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>
#include <QFileInfo>
#include <vector>

#include "SettingsTestSupport.h"
#include "settings/PreferenceStore.h"

using namespace calvane;
using calvane::test::StoreFixture;

namespace {

// The mask keeps the permission bits and drops the file type bits of st_mode. A failed stat gives
// -1, which equals no mode, so a missing file cannot pass the comparison with 0600.
int fileMode(const QString& path) {
  struct stat st {};
  if (::stat(QFile::encodeName(path).constData(), &st) != 0) return -1;
  return static_cast<int>(st.st_mode & 0777);
}

}  // namespace

TEST(PreferenceStore, ChangesApplyAtOnceAndLandInTheFileInCallOrder) {
  StoreFixture f;
  auto store = PreferenceStore::open(f.path);
  // The tasks are collected without being awaited, so up to 40 port changes and the alias changes
  // overlap. That is what puts the write order to the test.
  std::vector<QCoro::Task<>> writes;
  for (int i = 1; i <= 40; ++i) {
    writes.push_back(store->setValue(QStringLiteral("port"), i));
    // The reader sees the change before any file write has completed.
    EXPECT_EQ(store->value(QStringLiteral("port")).toInteger(), i);
    if (i % 3 == 0)
      writes.push_back(store->setValue(QStringLiteral("alias"), QStringLiteral("name %1").arg(i)));
    // Takes away "name 18", and the next pass, i = 21, sets the alias again. The last multiple of
    // 3 is 39, so "name 39" must survive; a removal landing late would lose it.
    if (i == 20) writes.push_back(store->remove(QStringLiteral("alias")));
  }
  for (auto& write : writes) test::run(std::move(write));

  const QJsonObject file = f.readFile();
  EXPECT_EQ(file.value(QStringLiteral("port")).toInteger(), 40);
  EXPECT_EQ(file.value(QStringLiteral("alias")).toString(), QStringLiteral("name 39"));
  // Comparing whole objects also catches a stray key or a stale value that the two lookups above
  // would miss.
  EXPECT_EQ(file, store->values());
}

TEST(PreferenceStore, FileIsReadableByItsOwnerOnly) {
  StoreFixture f;
  // A file left by an older version with default permissions is tightened on the next write.
  f.writeFile({{QStringLiteral("alias"), QStringLiteral("PC")}});
  ::chmod(QFile::encodeName(f.path).constData(), 0644);
  auto store = PreferenceStore::open(f.path);
  test::run(store->setValue(QStringLiteral("key"), QStringLiteral("secret")));
  EXPECT_EQ(fileMode(f.path), 0600);

  // A second fixture has its own folder without a file, so this covers the mode at creation rather
  // than at replacement.
  StoreFixture fresh;
  auto created = PreferenceStore::open(fresh.path);
  test::run(created->setValue(QStringLiteral("port"), 1));
  EXPECT_EQ(fileMode(fresh.path), 0600);
  // Nothing but the store itself is left behind in the folder (no temporary files).
  EXPECT_EQ(QDir(fresh.dir.path()).entryList(QDir::Files),
            QStringList{QString::fromLatin1(kPreferenceFileName)});
}

TEST(PreferenceStore, FailedWriteReachesTheCallerButTheCopyKeepsTheValue) {
  QTemporaryDir dir;
  // A regular file standing where the path needs a folder makes the write fail whatever the user's
  // rights are.
  QFile blocker(dir.filePath(QStringLiteral("not-a-folder")));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  auto store = PreferenceStore::open(dir.filePath(QStringLiteral("not-a-folder/preferences.json")));
  EXPECT_THROW(test::run(store->setValue(QStringLiteral("port"), 5)), PreferenceStoreError);
  EXPECT_EQ(store->value(QStringLiteral("port")).toInteger(), 5);
}

TEST(PreferenceStore, UnreadableFileIsKeptAsBackupAndAFreshStoreOpens) {
  struct Case {
    const char* name;
    QByteArray content;
  };
  // One object cut short, one valid document whose root is an array, and one file of zero bytes:
  // each must count as unreadable.
  const Case cases[] = {{"not JSON", "{\"alias\": \"PC\", "}, {"not an object", "[1, 2, 3]"}, {"empty", ""}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreFixture f;
    f.writeBytes(c.content);
    // Has to exist before the opening, which is when the warning is logged. A new capture for each
    // case keeps the expected count at 1.
    test::LogCapture log;
    auto store = PreferenceStore::open(f.path);
    EXPECT_TRUE(store->values().isEmpty());
    ASSERT_TRUE(store->backupPath().has_value());
    QFile backup(*store->backupPath());
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(backup.readAll(), c.content);
    EXPECT_TRUE(
        QFileInfo(*store->backupPath()).fileName().startsWith(QStringLiteral("preferences.json.corrupt-")));
    // The bad file has left its path, and opening alone puts no new one there.
    EXPECT_FALSE(QFile::exists(f.path));
    ASSERT_EQ(log.records.size(), 1u);
    EXPECT_EQ(log.records[0].level, LogLevel::Warning);
    EXPECT_EQ(log.records[0].loggerName, QStringLiteral("Persistence"));
  }
}

// Unlike the zero-byte file above, an absent file is a normal start, so there is nothing to back
// up.
TEST(PreferenceStore, MissingFileIsAnEmptyStoreWithoutBackup) {
  StoreFixture f;
  auto store = PreferenceStore::open(f.path);
  EXPECT_TRUE(store->values().isEmpty());
  EXPECT_FALSE(store->backupPath().has_value());
}

TEST(PreferenceStore, ClearRemovesEveryKeyFromCopyAndFile) {
  StoreFixture f;
  f.writeFile({{QStringLiteral("alias"), QStringLiteral("PC")}, {QStringLiteral("port"), 50000}});
  auto store = PreferenceStore::open(f.path);
  test::run(store->clear());
  EXPECT_TRUE(store->values().isEmpty());
  EXPECT_TRUE(f.readFile().isEmpty());
  EXPECT_TRUE(PreferenceStore::open(f.path)->values().isEmpty());
}
