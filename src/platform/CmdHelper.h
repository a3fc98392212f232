#pragma once

#include <QCoroTask>
#include <QString>
#include <QStringList>

#include <stdexcept>

namespace calvane {

// A text that cannot be placed into a command line without changing what the command does.
class CommandArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// PowerShell could not be started (or does not exist on this platform).
class CommandStartError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// `text` as a PowerShell single-quoted string, quotes included. Inside one nothing is expanded; only a
// single quote ends it, and PowerShell takes the typographic single quotes for one as well, so each
// of them is doubled.
QString powershellSingleQuoted(const QString& text);

// Throws CommandArgumentError unless `path` can stand inside double quotes on a cmd.exe line: no double
// quote (it would end the quoting), no percent sign (cmd expands %NAME% even inside quotes) and no
// control character.
void checkConsoleQuotable(const QString& path);

// The PowerShell script that opens one elevated console running `commands` one after another,
// whatever each one's result, then waits for a key:
//   Start-Process -Verb RunAs cmd.exe -Args '/c', '<commands joined by " & "> & echo. & pause'
QString elevatedConsoleScript(const QStringList& commands);

// One argument of a Windows command line, quoted so that the C runtime's (and CommandLineToArgvW's)
// splitting gives it back unchanged.
QString windowsCommandLineArgument(const QString& argument);
QString windowsCommandLine(const QStringList& arguments);

struct ProcessResult {
  int exitCode = 0;
  QString output;
};

// Starts Windows PowerShell with exactly `arguments` (no shell in between), waits for it to end off
// the event loop and completes with its exit code and output. Throws CommandStartError when it cannot
// be started, always so on platforms other than Windows.
QCoro::Task<ProcessResult> runPowershell(QStringList arguments);

enum class ElevationStatus { started, refused, failed, notAvailable };

struct ElevationResult {
  ElevationStatus status = ElevationStatus::started;
  QString message;  // English, for the log and for a notice; empty when started
  bool operator==(const ElevationResult&) const = default;
};

inline constexpr char kNotAvailableOnThisPlatform[] = "not available on this platform";

// Runs `commands` in one elevated console (elevatedConsoleScript through runPowershell). Never
// throws: PowerShell that cannot start is logged as "Could not run command as admin" and answered
// failed; a declined elevation prompt (PowerShell ends with an error) is answered refused.
QCoro::Task<ElevationResult> runAsAdmin(QStringList commands);

}  // namespace calvane
