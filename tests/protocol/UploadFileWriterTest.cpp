/*
 * Feeds scripted chunks through saveStreamToFile and checks the sizes it writes, the totals it
 * reports and the file it leaves, then tries moveUploadedFile and deleteFileIfExists on plain
 * files. The chunk source, cancel check, callbacks and clock are all passed in, so the tests watch
 * the steps from outside. Time comes from the fixture's now, which stands still unless a test
 * moves it. Files live in a temporary folder that goes away with the fixture.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <deque>

#include "model/FileNaming.h"
#include "http/HttpRequest.h"
#include "protocol/ServerErrors.h"
#include "protocol/UploadFileWriter.h"
#include "support/TestSupport.h"

using namespace calvane;

namespace {

constexpr qint64 KiB = 1024;
constexpr qint64 MiB = 1024 * KiB;

// Hands out the given chunks, then the end (or a failure in place of the end).
ChunkSource chunksOf(std::deque<QByteArray> chunks, bool failAtEnd = false) {
  // Copies of the returned callable share this queue, so a chunk is handed out once whichever copy
  // is called.
  auto queue = std::make_shared<std::deque<QByteArray>>(std::move(chunks));
  return [queue, failAtEnd]() -> QCoro::Task<std::optional<QByteArray>> {
    if (queue->empty()) {
      if (failAtEnd) throw HttpBodyError("connection closed");
      co_return std::nullopt;
    }
    QByteArray next = queue->front();
    queue->pop_front();
    co_return next;
  };
}

// Each piece repeats one letter: 'a' for the first, 'b' for the second, 'a' again for the 27th.
std::deque<QByteArray> pieces(int count, qint64 size) {
  std::deque<QByteArray> out;
  for (int i = 0; i < count; ++i) out.push_back(QByteArray(size, char('a' + i % 26)));
  return out;
}

class UploadFileWriterTest : public ::testing::Test {
 protected:
  QString path(const QString& name = QStringLiteral("upload.uploading")) const { return dir.filePath(name); }

  struct Run {
    qint64 written = 0;
    QList<qint64> writes;
    QList<qint64> progress;
  };
  // With the default maxBytes of -1 these streams meet no limit. The clock does not move during a
  // save, so the writes here depend on size alone.
  Run save(
      std::deque<QByteArray> chunks, qint64 maxBytes = -1,
      std::function<bool()> cancelled = [] { return false; }) {
    Run run;
    run.written = test::run(saveStreamToFile(
        path(), cancelled, [&](qint64 n) { run.progress << n; }, chunksOf(std::move(chunks)),
        SaveStreamOptions{maxBytes, [&](qint64 n) { run.writes << n; }, [this] { return now; }}));
    return run;
  }

  QTemporaryDir dir;
  std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
};

}  // namespace

TEST_F(UploadFileWriterTest, GathersSmallChunksIntoWritesOfOneMebibyte) {
  // 16 chunks of 64 KiB fill one write of 1 MiB, so 48 chunks give three with nothing left over.
  const auto run = save(pieces(48, 64 * KiB));  // 3 MiB arriving at once
  EXPECT_EQ(run.written, 3 * MiB);
  EXPECT_EQ(run.writes, (QList<qint64>{MiB, MiB, MiB}));
  EXPECT_EQ(run.progress.last(), 3 * MiB) << "the end is always reported";
  EXPECT_EQ(QFileInfo(path()).size(), 3 * MiB);
}

TEST_F(UploadFileWriterTest, WritesWhatArrivedWithinAQuarterSecondAndReportsProgress) {
  using namespace std::chrono_literals;
  Run run;
  auto queue = pieces(4, 10 * KiB);
  const ChunkSource slowly = [&]() -> QCoro::Task<std::optional<QByteArray>> {
    if (queue.empty()) co_return std::nullopt;
    // The clock moves before a chunk is handed out, so chunks arrive at 100, 200, 300 and 400 ms;
    // the end of the stream adds no time.
    now += 100ms;
    QByteArray next = queue.front();
    queue.pop_front();
    co_return next;
  };
  run.written = test::run(saveStreamToFile(
      path(), [] { return false; }, [&](qint64 n) { run.progress << n; }, slowly,
      SaveStreamOptions{-1, [&](qint64 n) { run.writes << n; }, [this] { return now; }}));
  // 100, 200 ms: gathered; 300 ms: written with the report; 400 ms: gathered until the end.
  EXPECT_EQ(run.writes, (QList<qint64>{30 * KiB, 10 * KiB}));
  EXPECT_EQ(run.progress, (QList<qint64>{30 * KiB, 40 * KiB}));
}

TEST_F(UploadFileWriterTest, WritesWhatIsGatheredBeforeALargeChunk) {
  auto chunks = pieces(3, 10 * KiB);
  chunks.push_back(QByteArray(2 * MiB, 'x'));
  chunks.push_back(QByteArray(5, 'y'));
  const auto run = save(std::move(chunks));
  // The gathered 30 KiB go out first to keep the byte order, the 2 MiB chunk is written whole
  // rather than in 1 MiB parts, and the last 5 bytes follow at the end.
  EXPECT_EQ(run.writes, (QList<qint64>{30 * KiB, 2 * MiB, 5}));
  QFile file(path());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray bytes = file.readAll();
  EXPECT_EQ(bytes.size(), 30 * KiB + 2 * MiB + 5);
  EXPECT_EQ(bytes.first(10 * KiB), QByteArray(10 * KiB, 'a'));
  EXPECT_TRUE(bytes.endsWith("yyyyy"));
}

TEST_F(UploadFileWriterTest, AnEmptyStreamMakesAnEmptyFile) {
  const auto run = save({});
  EXPECT_EQ(run.written, 0);
  EXPECT_TRUE(QFileInfo::exists(path()));
  // A stream without bytes still gives one report, of 0.
  EXPECT_EQ(run.progress, QList<qint64>{0});
}

TEST_F(UploadFileWriterTest, FailuresDeleteTheFileAndPassOn) {
  struct Case {
    const char* name;
    std::function<void()> save;
    const char* code;  // of an UploadException; nullptr: another failure
  };
  // Counts the calls of the cancel check below, which answers true from the third one on.
  int writes = 0;
  const Case cases[] = {
      {"more bytes than offered",
       [&] {
         // The second chunk brings the total to 3 + 3 = 6, over the limit of 5; both numbers
         // appear in the expected message.
         save({QByteArray(3, 'a'), QByteArray(3, 'b')}, 5);
       },
       "SIZE_MISMATCH"},
      {"cancelled after the first write",
       [&] {
         save({QByteArray(2 * MiB, 'a'), QByteArray(2 * MiB, 'b')}, -1, [&] { return ++writes > 2; });
       },
       nullptr},
      {"the stream breaks",
       [&] {
         test::run(saveStreamToFile(
             path(), [] { return false; }, [](qint64) {}, chunksOf({QByteArray(10, 'a')}, true)));
       },
       nullptr},
  };
  for (const auto& c : cases) {
    try {
      c.save();
      ADD_FAILURE() << c.name << ": no failure";
    } catch (const UploadException& e) {
      ASSERT_TRUE(c.code) << c.name;
      EXPECT_EQ(e.code(), QString::fromLatin1(c.code)) << c.name;
      EXPECT_EQ(e.message(), sizeMismatchMessage(5, 6)) << c.name;
    } catch (const SessionInvalidException&) {
      // The exception type decides which case this must have been, so the name has to match the
      // table.
      EXPECT_STREQ(c.name, "cancelled after the first write");
    } catch (const HttpBodyError&) {
      EXPECT_STREQ(c.name, "the stream breaks");
    }
    // The cases share one path, so a file left by one would also spoil the check of the next.
    EXPECT_FALSE(QFileInfo::exists(path())) << c.name;
  }
}

TEST_F(UploadFileWriterTest, AMoveNeverReplacesAFile) {
  const auto write = [](const QString& p, const QByteArray& bytes) {
    QFile f(p);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
  };
  write(path("temp"), "new");
  write(path("taken.png"), "old");
  try {
    moveUploadedFile(path("temp"), path("taken.png"));
    FAIL() << "moved over an existing file";
  } catch (const UploadException& e) {
    EXPECT_EQ(e.code(), QStringLiteral("WRITE_FAILED"));
    EXPECT_EQ(e.message(), QStringLiteral("Destination already exists: ") + path("taken.png"));
  }
  QFile old(path("taken.png"));
  ASSERT_TRUE(old.open(QIODevice::ReadOnly));
  EXPECT_EQ(old.readAll(), "old");

  // The refused move left its source in place, so the same file can be moved now.
  moveUploadedFile(path("temp"), path("free.png"));
  EXPECT_FALSE(QFileInfo::exists(path("temp")));
  EXPECT_TRUE(QFileInfo::exists(path("free.png")));
  deleteFileIfExists(path("free.png"));
  // Deleting a file that is already gone must not throw.
  deleteFileIfExists(path("free.png"));
  EXPECT_FALSE(QFileInfo::exists(path("free.png")));
}
