/*
 * Keeps the progress map and tells listeners after each change, callbacks first and then
 * changed().
 */
#include "protocol/ProgressNotifier.h"

#include <algorithm>
#include <cmath>

namespace calvane {

void ProgressNotifier::setProgress(const QString& fileId, const QString& sessionId, double fraction) {
  // NaN would pass through clamp unchanged, so it becomes 0; 1.2 becomes 1.
  m_progress[sessionId].insert(fileId, std::isnan(fraction) ? 0.0 : std::clamp(fraction, 0.0, 1.0));
  notifyProgress();
}

void ProgressNotifier::removeSessionProgress(const QString& sessionId) {
  m_progress.remove(sessionId);
  notifyProgress();
}

void ProgressNotifier::notifyProgress() {
  // Callbacks may add or remove listeners, so the loop walks a copy. The lookup skips one that an
  // earlier callback removed; one added meanwhile waits for the next change.
  const auto listeners = m_listeners;
  for (const auto& [id, listener] : listeners) {
    if (m_listeners.count(id)) listener();
  }
  Q_EMIT changed();
}

std::optional<double> ProgressNotifier::progress(const QString& sessionId, const QString& fileId) const {
  const auto session = m_progress.constFind(sessionId);
  if (session == m_progress.constEnd()) return std::nullopt;
  const auto file = session->constFind(fileId);
  if (file == session->constEnd()) return std::nullopt;
  return *file;
}

int ProgressNotifier::listen(std::function<void()> listener) {
  const int id = ++m_nextListenerId;
  m_listeners.emplace(id, std::move(listener));
  return id;
}

}  // namespace calvane
