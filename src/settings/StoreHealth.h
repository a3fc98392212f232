#pragma once

#include <QString>
#include <functional>

namespace calvane {

// Whether the store's writes reach the disk. Every failed write is logged by its writer; the user is
// told once per run of failures (the listener is the interface's notice), not once per write, and
// again only after a write has succeeded in between.
class StoreHealth {
 public:
  using Listener = std::function<void(const QString& error)>;

  void setListener(Listener listener) { m_listener = std::move(listener); }
  bool failing() const { return m_failing; }

  void writeSucceeded() { m_failing = false; }
  void writeFailed(const QString& error) {
    if (m_failing) return;
    m_failing = true;
    if (m_listener) m_listener(error);
  }

 private:
  Listener m_listener;
  bool m_failing = false;
};

}  // namespace calvane
