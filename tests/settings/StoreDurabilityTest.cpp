#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include "SettingsTestSupport.h"
#include "settings/DurableFile.h"
#include "settings/PreferenceStore.h"
#include "settings/RecordJournal.h"

using namespace calvane;
using calvane::test::StoreFixture;

namespace {

QByteArray bytesOf(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

// A small file system of the test's own: a tmpfs mounted in a mount namespace that only this test
// process sees, so "the disk is full" is real and nothing outside is touched.
class SmallDisk {
 public:
  SmallDisk() {
    if (::unshare(CLONE_NEWNS) != 0) return;
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) return;
    m_mounted = ::mount("tmpfs", QFile::encodeName(m_dir.path()).constData(), "tmpfs", 0, "size=256k") == 0;
  }
  ~SmallDisk() {
    if (m_mounted) ::umount2(QFile::encodeName(m_dir.path()).constData(), MNT_DETACH);
  }
  bool mounted() const { return m_mounted; }
  QString path(const char* name) const { return m_dir.filePath(QString::fromLatin1(name)); }

  // Fills the disk up to its last `spare` bytes.
  void fill(qint64 spare) {
    QFile filler(path("filler"));
    ASSERT_TRUE(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
    const QByteArray block(4096, 'x');
    while (filler.write(block) == block.size()) {
    }
    filler.close();
    ASSERT_TRUE(filler.resize(std::max<qint64>(0, filler.size() - spare)));
  }
  void makeRoom() { QFile::remove(path("filler")); }

 private:
  QTemporaryDir m_dir;
  bool m_mounted = false;
};

}  // namespace

TEST(StoreDurability, AWriteOnAFullDiskFailsAndKeepsTheLastGoodStoreByteForByte) {
  SmallDisk disk;
  if (!disk.mounted()) GTEST_SKIP() << "needs a mount namespace (root)";
  const QString path = disk.path("preferences.json");
  auto store = PreferenceStore::open(path);
  QStringList told;
  store->health()->setListener([&](const QString& error) { told << error; });
  test::run(store->setValue(QStringLiteral("alias"), QStringLiteral("PC")));
  test::run(store->setValue(QStringLiteral("key"), QStringLiteral("the identity")));
  const QByteArray good = bytesOf(path);

  disk.fill(2048);
  // Larger than what is left: the old buffered writer reported success and left the file cut.
  const QString large(64 * 1024, u'g');
  EXPECT_THROW(test::run(store->setValue(QStringLiteral("gallery"), large)), PreferenceStoreError);
  EXPECT_THROW(test::run(store->setValue(QStringLiteral("gallery"), large + u'2')), PreferenceStoreError);
  EXPECT_EQ(bytesOf(path), good);
  EXPECT_EQ(told.size(), 1) << "shown once per run of failures";
  // No temporary file is left to eat the space that is left.
  EXPECT_EQ(QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".tmp")),
            QStringList{});
  EXPECT_EQ(PreferenceStore::open(path)->value(QStringLiteral("key")).toString(), QStringLiteral("the identity"));

  // A change of the gallery list on the full disk leaves the list as it was, too.
  auto journal = RecordJournal::open(disk.path("gallery_items.jsonl"));
  const RecordJournal::WholeList none = [] { return QList<QJsonObject>{}; };
  disk.makeRoom();
  test::run(journal->put({QJsonObject{{"id", "a"}}}, none));
  const QByteArray listBefore = bytesOf(journal->path());
  disk.fill(100);
  EXPECT_THROW(test::run(journal->put({QJsonObject{{"id", "b"}, {"big", large}}}, none)), PreferenceStoreError);
  EXPECT_EQ(bytesOf(journal->path()), listBefore);

  disk.makeRoom();
  test::run(store->setValue(QStringLiteral("port"), 5));
  EXPECT_EQ(PreferenceStore::open(path)->value(QStringLiteral("port")).toInteger(), 5);
  disk.fill(100);
  EXPECT_THROW(test::run(store->setValue(QStringLiteral("gallery"), large)), PreferenceStoreError);
  EXPECT_EQ(told.size(), 2) << "a new run of failures after a success is told again";
}

TEST(StoreDurability, AnUnreadableStoreFallsBackToItsPreviousGenerationAndKeepsTheIdentity) {
  struct Case {
    const char* name;
    std::function<void(const QString& path)> damage;
  };
  const Case cases[] = {
      {"cut short", [](const QString& p) { QFile(p).resize(QFileInfo(p).size() / 2); }},
      {"bad bytes",
       [](const QString& p) {
         QFile f(p);
         ASSERT_TRUE(f.open(QIODevice::ReadWrite));
         f.seek(3);
         f.write("\xff\xfe\x00garbage", 10);
       }},
      {"emptied", [](const QString& p) { QFile(p).resize(0); }},
      {"a folder in its place",
       [](const QString& p) {
         QFile::remove(p);
         QDir().mkpath(p + QStringLiteral("/inside"));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StoreFixture f;
    const QString fingerprint = f.init()->getSecurityContext().certificateHash;
    // One more write after the identity: the previous generation holds everything but this one.
    test::run(f.open()->setPort(50000));
    c.damage(f.path);

    test::LogCapture log;
    auto service = f.init();
    EXPECT_TRUE(service->store().restoredPreviousGeneration());
    EXPECT_EQ(service->getSecurityContext().certificateHash, fingerprint);
    EXPECT_EQ(f.generated, 1) << "no new identity";
    EXPECT_TRUE(log.contains(QStringLiteral("went back to the previous generation")));
    // The damaged file is kept aside, and the good one is back in place for the next start.
    ASSERT_TRUE(service->store().backupPath());
    EXPECT_TRUE(QFileInfo::exists(*service->store().backupPath()));
    EXPECT_EQ(PreferenceStore::open(f.path)->value(QStringLiteral("fingerprint")).toString(), fingerprint);
  }
}

TEST(StoreDurability, DamagedStoreWithoutAGoodPreviousGenerationStartsOver) {
  StoreFixture f;
  f.writeBytes("{\"alias\": ");
  QFile previous(PreferenceStore::previousGenerationPath(f.path));
  ASSERT_TRUE(previous.open(QIODevice::WriteOnly));
  previous.write("[not a store");
  previous.close();
  auto store = PreferenceStore::open(f.path);
  EXPECT_TRUE(store->values().isEmpty());
  EXPECT_FALSE(store->restoredPreviousGeneration());
}

TEST(StoreDurability, AStartRemovesTheStoresLeftOverTemporariesAndNothingElse) {
  StoreFixture f;
  f.writeFile({{"version", 3}, {"alias", "PC"}});
  const QDir dir(f.dir.path());
  const auto plant = [&](const QString& name) {
    QFile file(dir.filePath(name));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("{\"key\": \"left over\"}");
  };
  const QString id = QStringLiteral("0123456789abcdef0123456789abcdef");
  // What a write killed before its rename leaves, for both files of the store.
  const QStringList leftOvers{".preferences.json." + id + ".tmp", ".gallery_items.jsonl." + id + ".tmp",
                              ".preferences.json.fedcba9876543210fedcba9876543210.tmp"};
  // Names that only look alike belong to someone else.
  const QStringList others{".preferences.json.notes.tmp", "preferences.json." + id + ".tmp",
                           ".other.json." + id + ".tmp", ".preferences.json." + id + ".tmp.keep",
                           ".gallery_items.jsonl." + id.left(31) + ".tmp"};
  for (const auto& name : leftOvers + others) plant(name);
  ASSERT_TRUE(dir.mkdir(".gallery_items.jsonl.ffffffffffffffffffffffffffffffff.tmp"));

  test::LogCapture log;
  auto service = f.init();
  service->galleryJournal();
  for (const auto& name : leftOvers)
    EXPECT_FALSE(QFileInfo::exists(dir.filePath(name))) << name.toStdString();
  for (const auto& name : others) EXPECT_TRUE(QFileInfo::exists(dir.filePath(name))) << name.toStdString();
  EXPECT_TRUE(QFileInfo(dir.filePath(".gallery_items.jsonl.ffffffffffffffffffffffffffffffff.tmp")).isDir());
  EXPECT_TRUE(log.contains("Removed 2 left-over temporary files of " + f.path));
  EXPECT_EQ(service->getAlias(), "PC");
}
