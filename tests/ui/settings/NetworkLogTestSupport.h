/*
 * Test double that takes over the global snack bar host for its own lifetime and hands the earlier
 * host back afterwards.
 */
#pragma once

#include <QList>
#include <QString>

#include "common/SnackBar.h"

namespace calvane::test {

// Records the notices shown while it is installed.
class RecordingSnackBars : public SnackBarHost {
 public:
  // The earlier host is read before it is replaced; nested recorders must therefore end in reverse
  // order.
  RecordingSnackBars() : m_previous(snackBarHost()) { setSnackBarHost(this); }
  ~RecordingSnackBars() override { setSnackBarHost(m_previous); }
  void show(const SnackBarOptions& options) override { shown.append(options); }
  QStringList messages() const {
    QStringList out;
    for (const auto& options : shown) out.append(options.message);
    return out;
  }
  QList<SnackBarOptions> shown;

 private:
  SnackBarHost* m_previous;
};

}  // namespace calvane::test
