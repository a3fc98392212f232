#pragma once

#include <QCoroTask>
#include <QFuture>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QThreadPool>
#include <memory>
#include <optional>
#include <stdexcept>

#include "settings/StoreHealth.h"

namespace calvane {

// A store that cannot be opened, or a write that did not reach the file.
class PreferenceStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The key-value store behind PersistenceService: one JSON object in one file, with an in-memory copy
// that every read uses. A change applies to the copy at once; the returned task completes when the
// file holds it (or a later state) and fails when that write failed. Writes go through one serial
// queue, so the file always moves forward in call order, and each one replaces the file atomically
// with owner-only permissions: written in full and synced before it is renamed into place, so a full
// disk fails the write and leaves the last good file byte for byte. The file it replaces stays as the
// previous generation (previousGenerationPath), which the next start falls back to when the file
// itself cannot be read.
class PreferenceStore {
 public:
  // Loads `filePath`; a missing file is an empty store. A file that is unreadable or not a JSON object
  // is moved aside to a timestamped backup next to it (kept, never deleted); the store then holds the
  // previous generation when that one reads (and puts it back in place), else starts empty. Throws
  // PreferenceStoreError when the file can neither be read nor moved aside.
  static std::unique_ptr<PreferenceStore> open(const QString& filePath);
  static QString previousGenerationPath(const QString& filePath);

  ~PreferenceStore();
  PreferenceStore(const PreferenceStore&) = delete;
  PreferenceStore& operator=(const PreferenceStore&) = delete;

  const QString& filePath() const { return m_filePath; }
  // Where an unreadable file was moved when the store was opened.
  const std::optional<QString>& backupPath() const { return m_backupPath; }
  // The unreadable file was replaced by the previous generation.
  bool restoredPreviousGeneration() const { return m_restored; }

  // Told about every write's outcome; shared with the other files of the store.
  void setHealth(std::shared_ptr<StoreHealth> health) { m_health = std::move(health); }
  const std::shared_ptr<StoreHealth>& health() const { return m_health; }

  bool contains(const QString& key) const { return m_values.contains(key); }
  // QJsonValue::Undefined when the key is absent.
  QJsonValue value(const QString& key) const { return m_values.value(key); }
  const QJsonObject& values() const { return m_values; }

  QCoro::Task<> setValue(const QString& key, const QJsonValue& value);
  QCoro::Task<> remove(const QString& key);
  // Every key goes from the copy, and the file goes from the disk with every generation, backup and
  // temporary file kept beside it. A later write starts a new file.
  QCoro::Task<> clear();

 private:
  PreferenceStore(QString filePath, QJsonObject values, std::optional<QString> backupPath);
  QCoro::Task<> persist();
  QCoro::Task<> finishWrite(QFuture<QString> written);

  QString m_filePath;
  QJsonObject m_values;
  std::optional<QString> m_backupPath;
  bool m_restored = false;
  std::shared_ptr<StoreHealth> m_health = std::make_shared<StoreHealth>();
  // One thread: the queue of file writes, in the order they were asked for.
  std::unique_ptr<QThreadPool> m_writer;
};

}  // namespace calvane
