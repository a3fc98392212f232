/*
 * Exercises a list of records stored as a file of JSON lines, where a change is appended and
 * opening replays the lines. Each put or remove also takes a callback returning the whole list,
 * for the times when the file is written in full instead of appended to. The callbacks here
 * capture a local list by reference, so that list has to be up to date before the call. Results
 * are checked on the open journal and again through a fresh opening, which sees the file alone.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QJsonArray>
#include <QTemporaryDir>

#include "settings/RecordJournal.h"
#include "support/TestSupport.h"

using namespace calvane;

namespace {

// The id identifies the record, while n tells versions of the same id apart.
QJsonObject record(const char* id, int n = 0) { return QJsonObject{{"id", id}, {"n", n}}; }

// Joins id and n, so record("b", 1) becomes "b1" and one comparison covers both the order and the
// version of each record.
QStringList idsOf(const QList<QJsonObject>& records) {
  QStringList ids;
  for (const auto& r : records) ids << r.value("id").toString() + QString::number(r.value("n").toInt());
  return ids;
}

// Counts line ends, so an unfinished last line is not included. An unopenable file gives -1,
// distinct from the 0 of an empty one.
qsizetype lineCount(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll().count('\n') : -1;
}

}  // namespace

TEST(RecordJournal, ChangesReadBackInTheListsOrder) {
  QTemporaryDir dir;
  const QString path = dir.filePath("list.jsonl");
  QList<QJsonObject> whole;
  const RecordJournal::WholeList wholeList = [&] { return whole; };
  {
    auto journal = RecordJournal::open(path);
    test::run(journal->put({record("a"), record("b"), record("c")}, wholeList));  // c b a
    test::run(journal->put({record("b", 1)}, wholeList));                         // replaced in place
    // The unknown id is ignored. The list goes from c0 b1 a0 to c0 b1, and the next put makes it
    // d0 c0 b1.
    test::run(journal->remove({"a", "unknown"}, wholeList));
    test::run(journal->put({record("d")}, wholeList));                            // a new one goes first
    EXPECT_EQ(idsOf(journal->records()), (QStringList{"d0", "c0", "b1"}));
  }
  EXPECT_EQ(idsOf(RecordJournal::open(path)->records()), (QStringList{"d0", "c0", "b1"}));

  // An append that a crash cut short is dropped, and the next change starts on a line of its own.
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    file.write("{\"put\":{\"id\":\"e\",");
  }
  {
    test::LogCapture log;
    auto journal = RecordJournal::open(path);
    EXPECT_EQ(idsOf(journal->records()), (QStringList{"d0", "c0", "b1"}));
    // If this were appended straight after the fragment, both would form one unparsable line and
    // f0 would be absent from the final check.
    test::run(journal->put({record("f")}, wholeList));
  }
  // A damaged line in the middle costs that change only.
  {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    // Adds a line that is not JSON, one without a usable id, and a valid one. Finding g0 in front
    // shows that replay goes on past the bad lines.
    file.write("not json\n{\"put\":{\"no id\":1}}\n{\"put\":{\"id\":\"g\",\"n\":0}}\n");
  }
  EXPECT_EQ(idsOf(RecordJournal::open(path)->records()), (QStringList{"g0", "f0", "d0", "c0", "b1"}));
}

TEST(RecordJournal, TheFileIsWrittenAnewOnceItHoldsTwiceTheRecords) {
  QTemporaryDir dir;
  const QString path = dir.filePath("list.jsonl");
  auto journal = RecordJournal::open(path);
  QList<QJsonObject> whole{record("kept")};
  const RecordJournal::WholeList wholeList = [&] { return whole; };
  test::run(journal->put({record("kept")}, wholeList));
  for (int n = 1; n <= 3000; ++n) {
    // The list is updated before the put because a full write takes its content from the callback
    // and must already include this change.
    whole[0] = record("kept", n);
    test::run(journal->put({whole[0]}, wholeList));
  }
  // The loop and the put before it make 3001 changes, so a file that only ever grew by a line per
  // change would be far over this bound.
  EXPECT_LE(lineCount(path), 1100);
  EXPECT_TRUE(QFile::exists(path + ".previous"));
  EXPECT_EQ(idsOf(RecordJournal::open(path)->records()), QStringList{"kept3000"});
}

TEST(RecordJournal, AListThatCannotBeWrittenYetIsWrittenWholeByTheFirstChange) {
  QTemporaryDir dir;
  const QString path = dir.filePath("list.jsonl");
  QDir().mkpath(path);  // the seed cannot be written: a folder is in the way
  auto journal = RecordJournal::seed(path, {record("old")});
  EXPECT_FALSE(journal->written());
  QDir(path).removeRecursively();
  // The put names only "new", so "old" can reach the file only through a full write, not through
  // an append.
  QList<QJsonObject> whole{record("new"), record("old")};
  test::run(journal->put({record("new")}, [&] { return whole; }));
  EXPECT_EQ(idsOf(RecordJournal::open(path)->records()), (QStringList{"new0", "old0"}));
}

TEST(RecordJournal, AMissingFileIsMadeEmptyAtOpeningAndReadsAsAnEmptyList) {
  QTemporaryDir dir;
  const QString path = dir.filePath("list.jsonl");
  // Stays empty on purpose: a full write from it would lose record a, so the single line found
  // later must come from an append.
  QList<QJsonObject> whole;
  const RecordJournal::WholeList wholeList = [&] { return whole; };
  {
    auto journal = RecordJournal::open(path);
    EXPECT_TRUE(journal->records().isEmpty());
  }  // its writes are done when it goes
  ASSERT_TRUE(QFile::exists(path));
  EXPECT_EQ(lineCount(path), 0);
  {
    auto journal = RecordJournal::open(path);
    EXPECT_TRUE(journal->records().isEmpty());
    test::run(journal->put({record("a")}, wholeList));
    EXPECT_EQ(lineCount(path), 1) << "the first change is an append to the empty file";
  }
  EXPECT_EQ(idsOf(RecordJournal::open(path)->records()), QStringList{"a0"});
  // A journal whose folder does not exist opens as an empty list all the same.
  auto nowhere = RecordJournal::open(dir.filePath("missing/list.jsonl"));
  EXPECT_TRUE(nowhere->records().isEmpty());
}
