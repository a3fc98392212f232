#pragma once

#include <QCoroTask>
#include <QStringList>

#include <memory>

#include "state/Container.h"

namespace calvane {

// The start-up options read from the command line. Arguments are compared whole and case-sensitively,
// at any position ("/startup" cannot go through QCommandLineParser).
struct StartupArguments {
  bool verbose = false;      // "-v", "--verbose"
  bool startHidden = false;  // "/startup", "-startup"
  static StartupArguments parse(const QStringList& arguments);
};

// Prepares everything that must exist before the first view: logging; the single-instance check
// (before the store is opened, so two processes never share it); the preference store with its
// migrations and this installation's identity; the language tables with the application's plural
// rule; on the desktop the tray, the main window with its bounds and brightness, shown unless
// "/startup"; the picture cache's budget; the page transition; and the state container with its
// start-time values. Returns nothing when another instance runs (it was asked to show its window).
// Throws when a step that cannot be recovered fails; the caller reports it and ends the process.
QCoro::Task<std::unique_ptr<state::Container>> bootstrap(QStringList arguments);

}  // namespace calvane
