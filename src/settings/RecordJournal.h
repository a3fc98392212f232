#pragma once

#include <QCoroTask>
#include <QHash>
#include <QJsonObject>
#include <QFuture>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <functional>
#include <memory>

#include "settings/StoreHealth.h"

namespace calvane {

// A long ordered list of records (JSON objects with a text "id", newest first) kept as a journal, so
// that one change costs one short synced append however long the list is. Each line of the file is
// one change: {"put": record} replaces the record with that id in place or puts it first, and
// {"remove": [ids]} drops records. Now and then (when the file holds twice as many lines as records)
// the whole list is written anew, and the file it replaces stays as the previous generation.
class RecordJournal {
 public:
  using WholeList = std::function<QList<QJsonObject>()>;

  // Loads `path`; a missing file is an empty list. Lines that do not decode are skipped and logged; a
  // last line without its end (an append cut short) is cut off. A file that cannot be read at all falls
  // back to its previous generation.
  static std::unique_ptr<RecordJournal> open(const QString& path);
  // A journal at `path` that starts from `records` (a list moved here from elsewhere): written at once
  // when possible, otherwise by the first change.
  static std::unique_ptr<RecordJournal> seed(const QString& path, QList<QJsonObject> records);

  ~RecordJournal();
  RecordJournal(const RecordJournal&) = delete;
  RecordJournal& operator=(const RecordJournal&) = delete;

  const QString& path() const { return m_path; }
  // The whole list, newest first, as the file holds it once the writes asked for so far are done (after
  // a change it waits for them and reads the file again; the list's owner keeps its own copy).
  const QList<QJsonObject>& records() const;
  // The file holds the whole list (nothing waits for a first write).
  bool written() const { return !*m_mustRewrite; }

  void setHealth(std::shared_ptr<StoreHealth> health) { m_health = std::move(health); }

  // The records in the order given, each replacing its id in place or going first. `whole` gives the
  // entire list after the change; it is asked (at once) only when the list is written anew.
  QCoro::Task<> put(const QList<QJsonObject>& records, const WholeList& whole);
  QCoro::Task<> remove(const QStringList& ids, const WholeList& whole);
  // Replaces the whole list.
  QCoro::Task<> rewrite(const QList<QJsonObject>& records);
  // Empties the list and deletes its file with every generation, backup and temporary file kept beside
  // it. A later change starts a new file.
  QCoro::Task<> clear();

 private:
  RecordJournal(QString path, QList<QJsonObject> loaded, qsizetype lines);
  QCoro::Task<> append(QByteArray lines, qsizetype count, const WholeList& whole);
  QCoro::Task<> finish(QFuture<QString> write, bool whole);

  QString m_path;
  mutable QList<QJsonObject> m_records;
  mutable bool m_recordsCurrent = true;
  QSet<QString> m_ids;
  qsizetype m_lines = 0;
  // Shared with the writes in flight: a whole-list write that failed leaves it set.
  std::shared_ptr<bool> m_mustRewrite = std::make_shared<bool>(false);
  std::shared_ptr<StoreHealth> m_health = std::make_shared<StoreHealth>();
  std::unique_ptr<QThreadPool> m_writer;
};

}  // namespace calvane
