#include "settings/PreferenceStore.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QtConcurrent>

#include "common/Log.h"
#include "settings/DurableFile.h"

namespace calvane {

namespace {

const Logger& persistenceLog() {
  static const Logger logger(QStringLiteral("Persistence"));
  return logger;
}

// Runs on the writer thread; returns the error text, empty on success.
QString writeAtomically(const QString& filePath, const QByteArray& bytes) {
  const QFileInfo info(filePath);
  if (!QDir().mkpath(info.absolutePath()))
    return QStringLiteral("cannot create the folder ") + info.absolutePath();
  return replaceFileDurably(filePath, bytes, PreferenceStore::previousGenerationPath(filePath));
}

// The store's object, or why there is none.
struct LoadedFile {
  QJsonObject values;
  QString problem;
  QByteArray bytes;
};

LoadedFile load(const QString& filePath) {
  LoadedFile loaded;
  if (QFileInfo(filePath).isDir()) {
    loaded.problem = QStringLiteral("a folder");
    return loaded;
  }
  QFile file(filePath);
  if (!file.open(QIODevice::ReadOnly)) {
    loaded.problem = file.errorString();
    return loaded;
  }
  loaded.bytes = file.readAll();
  if (file.error() != QFileDevice::NoError) {
    loaded.problem = file.errorString();
    return loaded;
  }
  QJsonParseError error;
  const QJsonDocument document = QJsonDocument::fromJson(loaded.bytes, &error);
  if (error.error != QJsonParseError::NoError) {
    loaded.problem = QStringLiteral("not JSON (%1 at offset %2)").arg(error.errorString()).arg(error.offset);
  } else if (!document.isObject()) {
    loaded.problem = QStringLiteral("not a JSON object");
  } else {
    loaded.values = document.object();
  }
  return loaded;
}

QString backupPathFor(const QString& filePath) {
  const QString base = filePath + QStringLiteral(".corrupt-") +
                       QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
  QString candidate = base;
  for (int n = 2; QFileInfo::exists(candidate); ++n) candidate = base + QLatin1Char('-') + QString::number(n);
  return candidate;
}

}  // namespace

PreferenceStore::PreferenceStore(QString filePath, QJsonObject values, std::optional<QString> backupPath)
    : m_filePath(std::move(filePath)),
      m_values(std::move(values)),
      m_backupPath(std::move(backupPath)),
      m_writer(std::make_unique<QThreadPool>()) {
  m_writer->setMaxThreadCount(1);
}

PreferenceStore::~PreferenceStore() { m_writer->waitForDone(); }

QString PreferenceStore::previousGenerationPath(const QString& filePath) {
  return filePath + QStringLiteral(".previous");
}

std::unique_ptr<PreferenceStore> PreferenceStore::open(const QString& filePath) {
  // A process killed in the middle of a write leaves its temporary file behind; nothing else writes
  // them, and this store is not written to yet.
  if (const int removed = removeLeftoverTemporaries(filePath); removed > 0) {
    persistenceLog().info(
        QStringLiteral("Removed %1 left-over temporary files of %2").arg(removed).arg(filePath));
  }
  if (!QFileInfo::exists(filePath) && !QFileInfo(filePath).isSymLink())
    return std::unique_ptr<PreferenceStore>(new PreferenceStore(filePath, {}, std::nullopt));

  const LoadedFile current = load(filePath);
  if (current.problem.isEmpty())
    return std::unique_ptr<PreferenceStore>(new PreferenceStore(filePath, current.values, std::nullopt));

  // Keep the unreadable file: it may still hold the only copy of the user's pairings.
  const QString backup = backupPathFor(filePath);
  if (!QFile::rename(filePath, backup)) {
    throw PreferenceStoreError(
        QStringLiteral("The preference store failed to initialize: %1 is %2 and could not be moved aside")
            .arg(filePath, current.problem)
            .toStdString());
  }

  // The generation before the last write is whole (it was synced before it was replaced): going back
  // to it costs at most the last change, where starting over would cost the identity and every pairing.
  const QString previousPath = previousGenerationPath(filePath);
  if (QFileInfo::exists(previousPath)) {
    const LoadedFile previous = load(previousPath);
    if (previous.problem.isEmpty()) {
      const QString putBack = replaceFileDurably(filePath, previous.bytes);
      persistenceLog().warning(
          QStringLiteral("The preference store %1 could not be read (%2); kept it as %3 and went back to "
                         "the previous generation %4%5")
              .arg(filePath, current.problem, backup, previousPath,
                   putBack.isEmpty() ? QString() : QStringLiteral(" (not yet back in place: %1)").arg(putBack)));
      auto store = std::unique_ptr<PreferenceStore>(new PreferenceStore(filePath, previous.values, backup));
      store->m_restored = true;
      return store;
    }
    persistenceLog().warning(QStringLiteral("The previous generation %1 of the preference store cannot be read "
                                            "either (%2)")
                                 .arg(previousPath, previous.problem));
  }
  persistenceLog().warning(QStringLiteral("The preference store %1 could not be read (%2); kept it as %3 and "
                                          "started a new one")
                               .arg(filePath, current.problem, backup));
  return std::unique_ptr<PreferenceStore>(new PreferenceStore(filePath, {}, backup));
}

QCoro::Task<> PreferenceStore::setValue(const QString& key, const QJsonValue& value) {
  m_values.insert(key, value);
  return persist();
}

QCoro::Task<> PreferenceStore::remove(const QString& key) {
  m_values.remove(key);
  return persist();
}

QCoro::Task<> PreferenceStore::clear() {
  m_values = QJsonObject();
  // Queued like a write, so whatever was asked before lands first and is then deleted with the rest;
  // an emptied file would still leave the previous generation holding every key.
  return finishWrite(QtConcurrent::run(m_writer.get(), removeFileAndGenerations, m_filePath));
}

QCoro::Task<> PreferenceStore::persist() {
  // The snapshot is taken now, so each write carries the state as of its own call.
  return finishWrite(QtConcurrent::run(m_writer.get(), writeAtomically, m_filePath,
                                       QJsonDocument(m_values).toJson(QJsonDocument::Indented)));
}

QCoro::Task<> PreferenceStore::finishWrite(QFuture<QString> written) {
  // After the wait only locals are touched: the store may be gone by then.
  const QString filePath = m_filePath;
  const std::shared_ptr<StoreHealth> health = m_health;
  const QString error = co_await written;
  if (error.isEmpty()) {
    health->writeSucceeded();
  } else {
    persistenceLog().warning(QStringLiteral("Failed to write the preference store %1: %2").arg(filePath, error));
    health->writeFailed(error);
    throw PreferenceStoreError(
        QStringLiteral("Failed to write the preference store %1: %2").arg(filePath, error).toStdString());
  }
}

}  // namespace calvane
