#pragma once

#include <QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "state/Container.h"

namespace calvane {

// Removes the temporary files that shared media and transfer copies leave behind on phones.
struct ClearCacheAction {};

struct CacheCleanerOptions {
  // Only phones keep such copies; everywhere else the action does nothing (on a desktop the temporary
  // directory is shared with every other program). Absent: true on Android and iOS.
  std::optional<bool> enabled;
  // Whether the app-group folder is cleared as well. Absent: true on iOS.
  std::optional<bool> clearAppGroup;
  // The directory whose direct files are deleted; empty: the platform's temporary directory.
  QString temporaryDirectory;
  // The app-group folder as the native side names it, or absent.
  std::function<QCoro::Task<std::optional<QString>>()> appGroupDirectory;
};

class CacheCleaner : public QObject {
  Q_OBJECT
 public:
  explicit CacheCleaner(CacheCleanerOptions options = {});

  // clearCache: returns at once when disabled. A call made while a run is under way waits for that
  // run; the first call after it ended starts a new one.
  QCoro::Task<> dispatch(ClearCacheAction action);

 Q_SIGNALS:
  void runEnded();

 private:
  // Never fails: every failure is logged on "ClearCacheAction".
  QCoro::Task<> clearCacheNow();
  QCoro::Task<> clearTemporaryDirectory();
  QCoro::Task<> clearAppGroupDirectory();

  CacheCleanerOptions m_options;
  bool m_running = false;
};

inline const state::Provider<CacheCleaner> clearCacheProvider{
    "clearCacheProvider", [](state::Container&) { return std::make_shared<CacheCleaner>(); }};

}  // namespace calvane
