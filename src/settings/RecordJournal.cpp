#include "settings/RecordJournal.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtConcurrent>

#include "common/Log.h"
#include "settings/DurableFile.h"
#include "settings/PreferenceStore.h"

namespace calvane {

namespace {

const Logger& journalLog() {
  static const Logger logger(QStringLiteral("Persistence"));
  return logger;
}

// Enough lines that a short list is not written anew after every few changes.
constexpr qsizetype kSlackLines = 1024;

QString previousGeneration(const QString& path) { return path + QStringLiteral(".previous"); }

QByteArray line(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact) + '\n'; }

QByteArray putLine(const QJsonObject& record) { return line(QJsonObject{{QStringLiteral("put"), record}}); }

// The whole list as put lines, oldest first, so that reading them back puts the newest in front.
QByteArray wholeFile(const QList<QJsonObject>& newestFirst) {
  QByteArray bytes;
  for (auto it = newestFirst.crbegin(); it != newestFirst.crend(); ++it) bytes += putLine(*it);
  return bytes;
}

QString replaceWhole(const QString& path, const QByteArray& bytes) {
  if (!QDir().mkpath(QFileInfo(path).absolutePath()))
    return QStringLiteral("cannot create the folder ") + QFileInfo(path).absolutePath();
  return replaceFileDurably(path, bytes, previousGeneration(path));
}

struct Replayed {
  QList<QJsonObject> newestFirst;
  qsizetype lines = 0;
  qsizetype skipped = 0;
};

Replayed replay(const QByteArray& bytes) {
  // Oldest first while replaying: a new record is appended and the indexes of the others stay put.
  QList<QJsonObject> oldestFirst;
  QList<bool> gone;
  QHash<QString, qsizetype> indexOf;
  Replayed result;
  qsizetype start = 0;
  while (start < bytes.size()) {
    qsizetype end = bytes.indexOf('\n', start);
    if (end < 0) end = bytes.size();
    const QByteArray text = bytes.mid(start, end - start);
    start = end + 1;
    if (text.trimmed().isEmpty()) continue;
    ++result.lines;
    const QJsonObject change = QJsonDocument::fromJson(text).object();
    if (const QJsonValue put = change.value(QStringLiteral("put")); put.isObject()) {
      const QJsonObject record = put.toObject();
      const QJsonValue id = record.value(QStringLiteral("id"));
      if (id.isString()) {
        const auto found = indexOf.constFind(id.toString());
        if (found != indexOf.cend()) {
          oldestFirst[*found] = record;
        } else {
          indexOf.insert(id.toString(), oldestFirst.size());
          oldestFirst.append(record);
          gone.append(false);
        }
        continue;
      }
    } else if (const QJsonValue ids = change.value(QStringLiteral("remove")); ids.isArray()) {
      for (const QJsonValue id : ids.toArray()) {
        const auto found = indexOf.constFind(id.toString());
        if (found == indexOf.cend()) continue;
        gone[*found] = true;
        indexOf.erase(found);
      }
      continue;
    }
    ++result.skipped;
  }
  result.newestFirst.reserve(indexOf.size());
  for (qsizetype i = oldestFirst.size() - 1; i >= 0; --i)
    if (!gone[i]) result.newestFirst.append(oldestFirst[i]);
  return result;
}

// The bytes of the file, or why there are none.
std::optional<QByteArray> readAll(const QString& path, QString* problem) {
  if (QFileInfo(path).isDir()) {
    *problem = QStringLiteral("a folder");
    return std::nullopt;
  }
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    *problem = file.errorString();
    return std::nullopt;
  }
  QByteArray bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    *problem = file.errorString();
    return std::nullopt;
  }
  return bytes;
}

}  // namespace

RecordJournal::RecordJournal(QString path, QList<QJsonObject> loaded, qsizetype lines)
    : m_path(std::move(path)), m_records(std::move(loaded)), m_lines(lines), m_writer(std::make_unique<QThreadPool>()) {
  m_writer->setMaxThreadCount(1);
  m_ids.reserve(m_records.size());
  for (const auto& record : std::as_const(m_records)) m_ids.insert(record.value(QStringLiteral("id")).toString());
}

RecordJournal::~RecordJournal() { m_writer->waitForDone(); }

const QList<QJsonObject>& RecordJournal::records() const {
  if (!m_recordsCurrent) {
    m_writer->waitForDone();
    QString problem;
    const std::optional<QByteArray> bytes = readAll(m_path, &problem);
    m_records = bytes ? replay(*bytes).newestFirst : QList<QJsonObject>{};
    m_recordsCurrent = true;
  }
  return m_records;
}

namespace {
void dropLeftoverTemporaries(const QString& path) {
  // A process killed in the middle of writing the whole list leaves its temporary file behind.
  if (const int removed = removeLeftoverTemporaries(path); removed > 0) {
    journalLog().info(QStringLiteral("Removed %1 left-over temporary files of %2").arg(removed).arg(path));
  }
}
}  // namespace

std::unique_ptr<RecordJournal> RecordJournal::open(const QString& path) {
  dropLeftoverTemporaries(path);
  if (!QFileInfo::exists(path)) {
    auto journal = std::unique_ptr<RecordJournal>(new RecordJournal(path, {}, 0));
    // The empty file is made now, beside the start: its making reaches the disk with a sync of the
    // file and of its folder, which on the first record's way took up to tens of milliseconds. An
    // empty file is an empty list; should this fail, the first change makes it.
    Q_UNUSED(QtConcurrent::run(journal->m_writer.get(), [path] {
      if (!QFileInfo::exists(path)) Q_UNUSED(appendFileDurably(path, QByteArray()));
    }));
    return journal;
  }
  QString problem;
  std::optional<QByteArray> bytes = readAll(path, &problem);
  if (!bytes) {
    const QString aside = path + QStringLiteral(".corrupt-") +
                          QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString previousProblem;
    bytes = readAll(previousGeneration(path), &previousProblem);
    if (!QFile::rename(path, aside)) {
      throw PreferenceStoreError(
          QStringLiteral("%1 is %2 and could not be moved aside").arg(path, problem).toStdString());
    }
    journalLog().warning(QStringLiteral("The list %1 could not be read (%2); kept it as %3 and %4")
                             .arg(path, problem, aside,
                                  bytes ? QStringLiteral("went back to its previous generation")
                                        : QStringLiteral("started an empty one")));
    auto journal = std::unique_ptr<RecordJournal>(new RecordJournal(path, bytes ? replay(*bytes).newestFirst : QList<QJsonObject>{}, 0));
    // The previous generation is only in memory until the list is written whole again.
    *journal->m_mustRewrite = bytes.has_value();
    return journal;
  }
  if (!bytes->isEmpty() && !bytes->endsWith('\n')) {
    // An append that a crash cut short was never reported as done: it goes, and the next append
    // starts on a line of its own.
    const qsizetype keep = bytes->lastIndexOf('\n') + 1;
    journalLog().warning(QStringLiteral("Dropping an unfinished last change of %1").arg(path));
    if (const QString error = truncateFileDurably(path, keep); !error.isEmpty()) {
      journalLog().warning(QStringLiteral("Could not cut %1 back: %2").arg(path, error));
    }
    bytes->truncate(keep);
  }
  Replayed replayed = replay(*bytes);
  if (replayed.skipped > 0) {
    journalLog().warning(QStringLiteral("Skipped %1 changes of %2 that do not decode").arg(replayed.skipped).arg(path));
  }
  return std::unique_ptr<RecordJournal>(new RecordJournal(path, std::move(replayed.newestFirst), replayed.lines));
}

std::unique_ptr<RecordJournal> RecordJournal::seed(const QString& path, QList<QJsonObject> records) {
  dropLeftoverTemporaries(path);
  const QString error = replaceWhole(path, wholeFile(records));
  const qsizetype count = records.size();
  auto journal = std::unique_ptr<RecordJournal>(new RecordJournal(path, std::move(records), count));
  if (!error.isEmpty()) {
    journalLog().warning(QStringLiteral("Could not write %1 yet: %2").arg(path, error));
    *journal->m_mustRewrite = true;
  }
  return journal;
}

QCoro::Task<> RecordJournal::put(const QList<QJsonObject>& records, const WholeList& whole) {
  m_recordsCurrent = false;
  QByteArray lines;
  for (const auto& record : records) {
    lines += putLine(record);
    m_ids.insert(record.value(QStringLiteral("id")).toString());
  }
  return append(std::move(lines), records.size(), whole);
}

QCoro::Task<> RecordJournal::remove(const QStringList& ids, const WholeList& whole) {
  m_recordsCurrent = false;
  for (const auto& id : ids) m_ids.remove(id);
  return append(line(QJsonObject{{QStringLiteral("remove"), QJsonArray::fromStringList(ids)}}), 1, whole);
}

QCoro::Task<> RecordJournal::append(QByteArray lines, qsizetype count, const WholeList& whole) {
  if (*m_mustRewrite || m_lines + count > 2 * m_ids.size() + kSlackLines) return rewrite(whole());
  m_lines += count;
  return finish(QtConcurrent::run(m_writer.get(), appendFileDurably, m_path, std::move(lines)), false);
}

QCoro::Task<> RecordJournal::rewrite(const QList<QJsonObject>& records) {
  m_records = records;
  m_recordsCurrent = true;
  m_ids.clear();
  for (const auto& record : records) m_ids.insert(record.value(QStringLiteral("id")).toString());
  m_lines = records.size();
  // Changes that follow are appended behind this write; should it fail, the one after writes whole.
  *m_mustRewrite = false;
  return finish(QtConcurrent::run(m_writer.get(), replaceWhole, m_path, wholeFile(records)), true);
}

QCoro::Task<> RecordJournal::clear() {
  m_records.clear();
  m_recordsCurrent = true;
  m_ids.clear();
  m_lines = 0;
  *m_mustRewrite = false;
  return finish(QtConcurrent::run(m_writer.get(), removeFileAndGenerations, m_path), true);
}

QCoro::Task<> RecordJournal::finish(QFuture<QString> write, bool whole) {
  // Only locals after the wait: the journal may be gone by then.
  const QString path = m_path;
  const std::shared_ptr<StoreHealth> health = m_health;
  const std::shared_ptr<bool> mustRewrite = m_mustRewrite;
  const QString error = co_await write;
  if (error.isEmpty()) {
    health->writeSucceeded();
    co_return;
  }
  if (whole) *mustRewrite = true;
  journalLog().warning(QStringLiteral("Failed to write %1: %2").arg(path, error));
  health->writeFailed(error);
  throw PreferenceStoreError(QStringLiteral("Failed to write %1: %2").arg(path, error).toStdString());
}

}  // namespace calvane
