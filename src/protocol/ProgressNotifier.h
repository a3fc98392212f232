#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <map>
#include <optional>

#include "state/Container.h"
#include "state/Notifier.h"

namespace calvane {

// Transfer progress of both directions: session id -> file id -> fraction in 0..1. Unlike the other
// states it is one mutable map: progress moves many times a second, so it changes in place and then
// tells its listeners (changed(), and the listen() callbacks).
class ProgressNotifier : public state::NotifierBase {
 public:
  using ProgressMap = QHash<QString, QHash<QString, double>>;

  using state::NotifierBase::NotifierBase;

  // The fraction is clamped into 0..1.
  void setProgress(const QString& fileId, const QString& sessionId, double fraction);
  void removeSessionProgress(const QString& sessionId);
  void notifyProgress();

  const ProgressMap& progressMap() const { return m_progress; }
  std::optional<double> progress(const QString& sessionId, const QString& fileId) const;

  int listen(std::function<void()> listener);
  void unlisten(int id) { m_listeners.erase(id); }

 private:
  ProgressMap m_progress;
  std::map<int, std::function<void()>> m_listeners;
  int m_nextListenerId = 0;
};

inline const state::Provider<ProgressNotifier> progressProvider{
    "progressProvider", [](state::Container&) { return std::make_shared<ProgressNotifier>(); }};

}  // namespace calvane
