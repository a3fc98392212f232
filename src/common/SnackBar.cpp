/*
 * Passes short notices to one installed host and logs them. The error and info variants only fill
 * in SnackBarOptions; showSnackBar then decides between the host and the log.
 */
#include "common/SnackBar.h"

#include "common/Log.h"

namespace calvane {

namespace {
SnackBarHost* g_host = nullptr;
const Logger kLog(QStringLiteral("SnackBar"));
}  // namespace

// The pointer is not owned here. Replace it or set it to null before the host is destroyed, or the
// next notice calls a dead object.
void setSnackBarHost(SnackBarHost* host) { g_host = host; }
SnackBarHost* snackBarHost() { return g_host; }

void showSnackBar(const SnackBarOptions& options) {
  if (g_host) {
    kLog.fine(QStringLiteral("Notice: ") + escapeControlCharacters(options.message));
    g_host->show(options);
    return;
  }
  kLog.fine(QStringLiteral("No window for the notice: ") + options.message);
}

void showErrorSnackBar(const QString& message, std::optional<QMarginsF> margin, std::optional<SnackBarAction> action) {
  SnackBarOptions options;
  options.message = message;
  // A bar carries either an action button or a close icon, not both.
  options.showCloseIcon = !action.has_value();
  options.action = std::move(action);
  options.iconCodePoint = kErrorSnackBarIcon;
  options.margin = margin;
  options.contentColor = SnackBarColor::onError;
  options.backgroundColor = SnackBarColor::error;
  // Errors stay for ten seconds; the info variant keeps the default of 4000 ms.
  options.durationMs = 10000;
  showSnackBar(options);
}

void showInfoSnackBar(const QString& message, std::optional<QMarginsF> margin, std::optional<SnackBarAction> action) {
  SnackBarOptions options;
  options.message = message;
  options.showCloseIcon = !action.has_value();
  options.action = std::move(action);
  options.iconCodePoint = kInfoSnackBarIcon;
  options.margin = margin;
  showSnackBar(options);
}

}  // namespace calvane
