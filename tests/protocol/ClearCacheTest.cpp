/*
 * Runs the cache cleaner against real temporary folders and checks which entries survive and what
 * is logged. A test fills a cache folder with known content, builds a CacheCleaner from options,
 * drives a dispatch to its end with test::run and lists the folder again. The app group folder
 * comes from a callback that returns a coroutine, so a test can hand over a path, no path, or a
 * path that arrives after a delay and keeps the run open.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "common/Utils.h"
#include "protocol/ClearCache.h"
#include "support/TestSupport.h"

namespace calvane {
namespace {

using namespace Qt::Literals::StringLiterals;

// The assertion returns from this helper only: after a failed open the calling test goes on, with
// the failure recorded.
void touch(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

// Hidden entries are listed too, and sorting by name gives a fixed order to compare with.
QStringList entries(const QString& folder) {
  return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
}

// A temporary directory with two files (one hidden) and a folder holding a file.
struct CacheFolder {
  CacheFolder() {
    touch(dir.filePath(u"shared.png"_s));
    touch(dir.filePath(u".transfer"_s));
    QDir().mkpath(dir.filePath(u"folder"_s));
    touch(dir.filePath(u"folder/inner.png"_s));
  }
  QTemporaryDir dir;
};

TEST(ClearCache, DoesNothingOffPhones) {
  CacheFolder cache;
  test::LogCapture log;
  // enabled is not set, so the expectations below rest on its default being off.
  CacheCleaner cleaner({.temporaryDirectory = cache.dir.path()});
  test::run(cleaner.dispatch(ClearCacheAction{}));
  EXPECT_EQ(entries(cache.dir.path()), (QStringList{u".transfer"_s, u"folder"_s, u"shared.png"_s}));
  EXPECT_TRUE(log.records.empty());
}

TEST(ClearCache, DeletesTheDirectFilesOfTheTemporaryDirectoryOnly) {
  CacheFolder cache;
  CacheCleaner cleaner({.enabled = true, .clearAppGroup = false, .temporaryDirectory = cache.dir.path()});
  test::run(cleaner.dispatch(ClearCacheAction{}));
  EXPECT_EQ(entries(cache.dir.path()), QStringList{u"folder"_s});
  EXPECT_TRUE(QFile::exists(cache.dir.filePath(u"folder/inner.png"_s)));
}

TEST(ClearCache, TheAppGroupFolderKeepsItsHiddenFiles) {
  CacheFolder cache;
  QTemporaryDir group;
  touch(group.filePath(u"copy.jpg"_s));
  touch(group.filePath(u".settings"_s));
  QDir().mkpath(group.filePath(u"keep"_s));
  test::LogCapture log;
  CacheCleaner cleaner(
      {.enabled = true,
       .clearAppGroup = true,
       .temporaryDirectory = cache.dir.path(),
       .appGroupDirectory = [&]() -> QCoro::Task<std::optional<QString>> { co_return group.path(); }});
  test::run(cleaner.dispatch(ClearCacheAction{}));
  // Only copy.jpg goes. The temporary directory is treated differently: there the hidden .transfer
  // is deleted as well.
  EXPECT_EQ(entries(group.path()), (QStringList{u".settings"_s, u"keep"_s}));
  EXPECT_TRUE(log.contains(u"GROUP DIRECTORY: "_s + group.path()));
  EXPECT_TRUE(log.contains(u"Deleting "_s + group.filePath(u"copy.jpg"_s)));
}

TEST(ClearCache, AMissingAppGroupFolderIsLoggedAndTheRestStillRuns) {
  CacheFolder cache;
  test::LogCapture log;
  CacheCleaner cleaner(
      {.enabled = true,
       .clearAppGroup = true,
       .temporaryDirectory = cache.dir.path(),
       .appGroupDirectory = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; }});
  test::run(cleaner.dispatch(ClearCacheAction{}));
  // An assertion that stops the test, because the next lines index records[0].
  ASSERT_EQ(log.records.size(), 1u);
  EXPECT_EQ(log.records[0].message, u"Failed to get app group directory"_s);
  EXPECT_EQ(log.records[0].level, LogLevel::Warning);
  EXPECT_EQ(entries(cache.dir.path()), QStringList{u"folder"_s});
}

TEST(ClearCache, CallsDuringARunShareItAndALaterCallStartsANewOne) {
  CacheFolder cache;
  QTemporaryDir group;
  int runs = 0;
  CacheCleaner cleaner({.enabled = true,
                        .clearAppGroup = true,
                        .temporaryDirectory = cache.dir.path(),
                        .appGroupDirectory = [&]() -> QCoro::Task<std::optional<QString>> {
                          ++runs;
                          co_await delayMillis(20);
                          co_return group.path();
                        }});
  // Both calls are made before either is awaited. QCoro tasks start at once, so the first run is
  // still open, held by its 20 ms delay, when the second call arrives.
  auto first = cleaner.dispatch(ClearCacheAction{});
  auto second = cleaner.dispatch(ClearCacheAction{});
  // The tasks are passed as parameters because those live in the coroutine's frame and so last
  // across its suspensions.
  test::run([](auto a, auto b) -> QCoro::Task<> {
    co_await std::move(a);
    co_await std::move(b);
  }(std::move(first), std::move(second)));
  EXPECT_EQ(runs, 1);
  test::run(cleaner.dispatch(ClearCacheAction{}));
  EXPECT_EQ(runs, 2);
}

}  // namespace
}  // namespace calvane
