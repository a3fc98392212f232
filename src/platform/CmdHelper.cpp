#include "platform/CmdHelper.h"

#include <exception>

#include "common/Log.h"
#include "common/Platform.h"

#ifdef Q_OS_WIN
#include <QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include "platform/windows/CmdHelperWin32.h"
#endif

namespace calvane {

namespace {

const Logger& logger() {
  static const Logger logger(QStringLiteral("CmdHelper"));
  return logger;
}

// Built outside the coroutines (docs/DEVELOPING.md, "Compiler pitfalls").
ElevationResult notAvailableHere() {
  return {ElevationStatus::notAvailable,
          QStringLiteral("Running commands as administrator is ") + QLatin1String(kNotAvailableOnThisPlatform)};
}

ElevationResult notStarted(const ProcessResult& result) {
  return {ElevationStatus::refused, QStringLiteral("The elevated console was not started (exit code %1): %2")
                                        .arg(result.exitCode)
                                        .arg(result.output.trimmed())};
}

QStringList elevatedConsoleArguments(const QStringList& commands) {
  return {QStringLiteral("-Command"), elevatedConsoleScript(commands)};
}

bool isSingleQuote(QChar c) {
  // ' and the typographic forms PowerShell also accepts: U+2018, U+2019, U+201A, U+201B.
  return c == QLatin1Char('\'') || (c.unicode() >= 0x2018 && c.unicode() <= 0x201B);
}

}  // namespace

QString powershellSingleQuoted(const QString& text) {
  QString quoted;
  quoted.reserve(text.size() + 2);
  quoted += QLatin1Char('\'');
  for (const QChar c : text) {
    quoted += c;
    if (isSingleQuote(c)) quoted += c;
  }
  quoted += QLatin1Char('\'');
  return quoted;
}

void checkConsoleQuotable(const QString& path) {
  if (path.isEmpty()) throw CommandArgumentError("The path is empty");
  for (const QChar c : path) {
    if (c == QLatin1Char('"'))
      throw CommandArgumentError("The path holds a double quote, which would end its quoting: " + path.toStdString());
    if (c == QLatin1Char('%'))
      throw CommandArgumentError("The path holds a percent sign, which the console would expand: " +
                                 path.toStdString());
    if (c.unicode() < 0x20 || c.unicode() == 0x7F)
      throw CommandArgumentError("The path holds a control character: " + path.toStdString());
  }
}

QString elevatedConsoleScript(const QStringList& commands) {
  const QString console = commands.join(QStringLiteral(" & ")) + QStringLiteral(" & echo. & pause");
  return QStringLiteral("Start-Process -Verb RunAs cmd.exe -Args '/c', ") + powershellSingleQuoted(console);
}

QString windowsCommandLineArgument(const QString& argument) {
  static const QString kNeedsQuotes = QStringLiteral(" \t\n\v\"");
  bool plain = !argument.isEmpty();
  for (const QChar c : argument)
    if (kNeedsQuotes.contains(c)) plain = false;
  if (plain) return argument;

  QString quoted = QStringLiteral("\"");
  for (qsizetype i = 0;; ++i) {
    qsizetype backslashes = 0;
    while (i < argument.size() && argument[i] == QLatin1Char('\\')) {
      ++backslashes;
      ++i;
    }
    if (i == argument.size()) {
      // Doubled, so the closing quote stays a quote.
      quoted += QString(backslashes * 2, QLatin1Char('\\'));
      break;
    }
    if (argument[i] == QLatin1Char('"')) {
      quoted += QString(backslashes * 2 + 1, QLatin1Char('\\'));
      quoted += QLatin1Char('"');
    } else {
      quoted += QString(backslashes, QLatin1Char('\\'));
      quoted += argument[i];
    }
  }
  quoted += QLatin1Char('"');
  return quoted;
}

QString windowsCommandLine(const QStringList& arguments) {
  QStringList quoted;
  for (const QString& argument : arguments) quoted << windowsCommandLineArgument(argument);
  return quoted.join(QLatin1Char(' '));
}

QCoro::Task<ProcessResult> runPowershell(QStringList arguments) {
#ifdef Q_OS_WIN
  const std::wstring line = windowsCommandLine(arguments).toStdWString();
  // Named first (docs/DEVELOPING.md, "Compiler pitfalls").
  auto running = QtConcurrent::run([line] { return runPowershellWin32(line); });
  const Win32ProcessResult result = co_await running;
  if (!result.outcome.ok) throw CommandStartError(QString::fromStdWString(result.outcome.error).toStdString());
  co_return ProcessResult{static_cast<int>(result.exitCode),
                          QString::fromLocal8Bit(result.output.data(), static_cast<qsizetype>(result.output.size()))};
#else
  (void)arguments;
  throw CommandStartError(std::string("PowerShell is ") + kNotAvailableOnThisPlatform);
  co_return ProcessResult{};
#endif
}

QCoro::Task<ElevationResult> runAsAdmin(QStringList commands) {
  if (!checkPlatform({TargetPlatform::windows})) co_return notAvailableHere();
  ProcessResult result;
  try {
    result = co_await runPowershell(elevatedConsoleArguments(commands));
  } catch (const std::exception& e) {
    logger().warning(QStringLiteral("Could not run command as admin"), QString::fromUtf8(e.what()));
    co_return ElevationResult{ElevationStatus::failed, QString::fromUtf8(e.what())};
  }
  // PowerShell ends with 1 when Start-Process failed, which is what a declined prompt does.
  if (result.exitCode != 0) {
    const ElevationResult refused = notStarted(result);
    logger().warning(refused.message);
    co_return refused;
  }
  co_return ElevationResult{};
}

}  // namespace calvane
