#include "protocol/ClearCache.h"

#include <QCoroSignal>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <exception>

#include "common/Log.h"
#include "common/Platform.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

namespace {

const Logger& logger() {
  static const Logger instance(u"ClearCacheAction"_s);
  return instance;
}

void logClearFailure(const QString& error) { logger().warning(u"Failed to clear cache: "_s + error, error); }

void deleteLogged(const QString& path) {
  QFile file(path);
  if (!file.remove()) logger().warning(u"Failed to delete file: "_s + file.errorString());
}

}  // namespace

CacheCleaner::CacheCleaner(CacheCleanerOptions options) : m_options(std::move(options)) {
  if (!m_options.enabled) m_options.enabled = isMobile();
  if (!m_options.clearAppGroup) m_options.clearAppGroup = checkPlatform({TargetPlatform::iOS});
  if (!m_options.appGroupDirectory) {
    // This build has no native side that knows an app-group folder.
    m_options.appGroupDirectory = []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; };
  }
}

QCoro::Task<> CacheCleaner::dispatch(ClearCacheAction) {
  if (!*m_options.enabled) co_return;
  QPointer self = this;
  if (m_running) {
    co_await qCoro(this, &CacheCleaner::runEnded);
    co_return;
  }
  m_running = true;
  co_await clearCacheNow();
  if (!self) co_return;
  m_running = false;
  Q_EMIT runEnded();
}

QCoro::Task<> CacheCleaner::clearCacheNow() {
  auto temporary = clearTemporaryDirectory();
  auto appGroup = clearAppGroupDirectory();
  co_await std::move(temporary);
  co_await std::move(appGroup);
}

QCoro::Task<> CacheCleaner::clearTemporaryDirectory() {
  try {
    const QString folder =
        m_options.temporaryDirectory.isEmpty() ? QDir::tempPath() : m_options.temporaryDirectory;
    const auto entries = QDir(folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QFileInfo& entry : entries) deleteLogged(entry.filePath());
  } catch (const std::exception& error) {
    logClearFailure(QString::fromUtf8(error.what()));
  } catch (...) {
    logClearFailure(u"Unknown error"_s);
  }
  co_return;
}

QCoro::Task<> CacheCleaner::clearAppGroupDirectory() {
  if (!*m_options.clearAppGroup) co_return;
  try {
    const std::optional<QString> folder = co_await m_options.appGroupDirectory();
    if (!folder) {
      logger().warning(u"Failed to get app group directory"_s);
      co_return;
    }
    logger().info(u"GROUP DIRECTORY: "_s + *folder);
    const auto entries =
        QDir(*folder).entryInfoList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
      QString name = entry.filePath();
      name.replace(u'\\', u'/');
      if (name.section(u'/', -1).startsWith(u'.')) continue;
      logger().info(u"Deleting "_s + entry.filePath());
      deleteLogged(entry.filePath());
    }
  } catch (const std::exception& error) {
    logClearFailure(QString::fromUtf8(error.what()));
  } catch (...) {
    logClearFailure(u"Unknown error"_s);
  }
}

}  // namespace calvane
