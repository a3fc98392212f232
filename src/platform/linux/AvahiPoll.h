#pragma once

#include <avahi-common/watch.h>

namespace calvane {

// Runs Avahi's client on the Qt event loop: one QSocketNotifier per direction for each watch and a
// single-shot QTimer for each timeout. Avahi may free a watch or a timeout from inside its own callback;
// the adapter then defers the release until the callback has returned. Lives on the GUI thread and must
// outlive every Avahi client made with it.
class AvahiQtPoll {
 public:
  AvahiQtPoll();
  ~AvahiQtPoll();
  AvahiQtPoll(const AvahiQtPoll&) = delete;
  AvahiQtPoll& operator=(const AvahiQtPoll&) = delete;

  const AvahiPoll* api() const { return &m_api; }

 private:
  AvahiPoll m_api;
};

}  // namespace calvane
