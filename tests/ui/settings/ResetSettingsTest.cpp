#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include "settings/SettingsNotifier.h"
#include "ui/UiTestSupport.h"
#include "ui/settings/ResetSettings.h"

namespace calvane {
namespace {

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
    shell.container->read(appExitProvider).exitApp = [this] { ++exits; };
  }
  QCoro::Task<bool> reset(bool answer) {
    ResetSettingsSeams seams;
    seams.confirm = [this, answer](QString title, QString message) -> QCoro::Task<bool> {
      asked = title + QLatin1Char('|') + message;
      co_return answer;
    };
    seams.isShown = [this] { return shown; };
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
  QFile file(f.shell.persistence->store().filePath());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_FALSE(file.readAll().contains("Office"));
  EXPECT_FALSE(QFileInfo::exists(f.gallery));
  EXPECT_EQ(f.exits, 1);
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
  EXPECT_FALSE(QFileInfo(link).isSymLink());
  EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/mine.png")));

  // Any other folder, or a relative path, is left alone.
  EXPECT_FALSE(removeGalleryFolder(outside));
  EXPECT_FALSE(removeGalleryFolder(QString()));
  EXPECT_FALSE(removeGalleryFolder(QStringLiteral("Gallery")));
  EXPECT_TRUE(QFile::exists(outside + QStringLiteral("/mine.png")));
}

}  // namespace
}  // namespace calvane
