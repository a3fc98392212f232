#include "settings/PreferenceStore.h"

#include <QCoroFuture>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QSaveFile>
#include <QtConcurrent>

#include "common/Log.h"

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
  QSaveFile file(filePath);
  if (!file.open(QIODevice::WriteOnly)) return file.errorString();
#ifndef _WIN32
  // The store holds this installation's private key: owner-only before the first byte goes in.
  if (!file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
    const QString error = file.errorString();
    file.cancelWriting();
    return QStringLiteral("cannot restrict the file's permissions: ") + error;
  }
#endif
  if (file.write(bytes) != bytes.size()) {
    const QString error = file.errorString();
    file.cancelWriting();
    return error;
  }
  if (!file.commit()) return file.errorString();
  return {};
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

std::unique_ptr<PreferenceStore> PreferenceStore::open(const QString& filePath) {
  QFile file(filePath);
  if (!file.exists())
    return std::unique_ptr<PreferenceStore>(new PreferenceStore(filePath, {}, std::nullopt));

  QString problem;
  QJsonObject values;
  if (!file.open(QIODevice::ReadOnly)) {
    problem = file.errorString();
  } else {
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
      problem = file.errorString();
    } else {
      QJsonParseError error;
      const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
      if (error.error != QJsonParseError::NoError) {
        problem = QStringLiteral("not JSON (%1 at offset %2)").arg(error.errorString()).arg(error.offset);
      } else if (!document.isObject()) {
        problem = QStringLiteral("not a JSON object");
      } else {
        values = document.object();
      }
    }
    file.close();
  }
  if (problem.isEmpty())
    return std::unique_ptr<PreferenceStore>(new PreferenceStore(filePath, values, std::nullopt));

  // Keep the unreadable file: it may still hold the only copy of the user's pairings.
  const QString backup = backupPathFor(filePath);
  if (!QFile::rename(filePath, backup)) {
    throw PreferenceStoreError(
        QStringLiteral("The preference store failed to initialize: %1 is %2 and could not be moved aside")
            .arg(filePath, problem)
            .toStdString());
  }
  persistenceLog().warning(QStringLiteral("The preference store %1 could not be read (%2); kept it as %3 and "
                                          "started a new one")
                               .arg(filePath, problem, backup));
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
  return persist();
}

QCoro::Task<> PreferenceStore::persist() {
  // The snapshot is taken now, so each write carries the state as of its own call. After the wait
  // only locals are touched: the store may be gone by then.
  QFuture<QString> written = QtConcurrent::run(m_writer.get(), writeAtomically, m_filePath,
                                               QJsonDocument(m_values).toJson(QJsonDocument::Indented));
  const QString filePath = m_filePath;
  const QString error = co_await written;
  if (!error.isEmpty()) {
    throw PreferenceStoreError(
        QStringLiteral("Failed to write the preference store %1: %2").arg(filePath, error).toStdString());
  }
}

}  // namespace calvane
