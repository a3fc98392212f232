#pragma once

#include <QString>
#include <QStringList>

#include <chrono>
#include <exception>
#include <functional>
#include <optional>

namespace calvane {

// Numeric levels as the log output names them; a record prints when its level is at or above the
// root level. Loggers are flat: the root level governs every named logger.
enum class LogLevel : int { All = 0, Fine = 500, Info = 800, Warning = 900, Severe = 1000, Off = 2000 };

QString logLevelName(LogLevel level);

struct LogRecord {
  std::chrono::system_clock::time_point time;
  LogLevel level = LogLevel::Info;
  QString loggerName;
  QString message;
  std::optional<QString> error;
  std::optional<QString> stackTrace;
};

// "YYYY-MM-DD HH:MM:SS.mmm" in local time, with three more digits when the microseconds are not zero.
QString formatLogTime(std::chrono::system_clock::time_point time);

// The texts one record prints, in order: the line, then the error and the stack trace when present.
QStringList formatLogRecord(const LogRecord& record);

// The one printer of the system: writes formatLogRecord's texts to standard output.
void printLogRecord(const LogRecord& record);

// Text from peers goes through this before it reaches a log line: control characters become escapes.
QString escapeControlCharacters(const QString& text);

// The text of a caught exception, for the error line of a record ("unknown error" when it is no
// std::exception).
QString exceptionText(std::exception_ptr error);

namespace logging {
void setRootLevel(LogLevel level);
LogLevel rootLevel();
// Replaces the listener of every record (printLogRecord by default); tests capture records with it.
using Sink = std::function<void(const LogRecord&)>;
void setSink(Sink sink);
void resetSink();
// Routes Qt's own messages (qDebug, qWarning, ...) through the same printer.
void installQtMessageHandler();
}  // namespace logging

class Logger {
 public:
  explicit Logger(QString name) : m_name(std::move(name)) {}

  const QString& name() const { return m_name; }

  void log(LogLevel level, const QString& message, std::optional<QString> error = std::nullopt,
           std::optional<QString> stackTrace = std::nullopt) const;
  void fine(const QString& message) const { log(LogLevel::Fine, message); }
  void info(const QString& message) const { log(LogLevel::Info, message); }
  void warning(const QString& message, std::optional<QString> error = std::nullopt,
               std::optional<QString> stackTrace = std::nullopt) const {
    log(LogLevel::Warning, message, std::move(error), std::move(stackTrace));
  }
  void severe(const QString& message, std::optional<QString> error = std::nullopt) const {
    log(LogLevel::Severe, message, std::move(error));
  }
  bool isLoggable(LogLevel level) const;

 private:
  QString m_name;
};

}  // namespace calvane
