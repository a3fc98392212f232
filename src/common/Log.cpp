#include "common/Log.h"

#include <QDateTime>
#include <QtGlobal>

#include <cstdio>
#include <ctime>
#include <mutex>

namespace calvane {

namespace {

LogLevel g_rootLevel = LogLevel::Info;
logging::Sink g_sink;
std::mutex g_printMutex;

LogLevel levelForQt(QtMsgType type) {
  switch (type) {
    case QtDebugMsg: return LogLevel::Fine;
    case QtInfoMsg: return LogLevel::Info;
    case QtWarningMsg: return LogLevel::Warning;
    case QtCriticalMsg:
    case QtFatalMsg: return LogLevel::Severe;
  }
  return LogLevel::Info;
}

void qtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  const QString category = context.category && qstrcmp(context.category, "default") != 0
                               ? QString::fromLatin1(context.category)
                               : QStringLiteral("Qt");
  Logger(category).log(levelForQt(type), message);
  if (type == QtFatalMsg) std::abort();
}

}  // namespace

QString logLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::All: return QStringLiteral("ALL");
    case LogLevel::Fine: return QStringLiteral("FINE");
    case LogLevel::Info: return QStringLiteral("INFO");
    case LogLevel::Warning: return QStringLiteral("WARNING");
    case LogLevel::Severe: return QStringLiteral("SEVERE");
    case LogLevel::Off: return QStringLiteral("OFF");
  }
  return QStringLiteral("LEVEL");
}

QString formatLogTime(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto sinceEpoch = time.time_since_epoch();
  const auto totalMicros = duration_cast<microseconds>(sinceEpoch).count();
  qint64 secs = totalMicros / 1'000'000;
  qint64 micros = totalMicros % 1'000'000;
  if (micros < 0) {
    micros += 1'000'000;
    secs -= 1;
  }
  const QDateTime local = QDateTime::fromSecsSinceEpoch(secs);
  QString text = local.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
  text += QLatin1Char('.') + QString::number(micros / 1000).rightJustified(3, QLatin1Char('0'));
  if (micros % 1000 != 0) text += QString::number(micros % 1000).rightJustified(3, QLatin1Char('0'));
  return text;
}

QStringList formatLogRecord(const LogRecord& record) {
  const QString label = (QLatin1Char('[') + logLevelName(record.level) + QLatin1Char(']'))
                            .rightJustified(9, QLatin1Char(' '));
  QStringList texts;
  texts << formatLogTime(record.time) + QLatin1Char(' ') + label + QStringLiteral(" [") + record.loggerName +
               QStringLiteral("] ") + record.message;
  if (record.error) texts << *record.error;
  if (record.stackTrace) texts << *record.stackTrace;
  return texts;
}

void printLogRecord(const LogRecord& record) {
  const QStringList texts = formatLogRecord(record);
  std::lock_guard lock(g_printMutex);
  for (const QString& text : texts) {
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stdout);
    std::fputc('\n', stdout);
  }
  std::fflush(stdout);
}

QString escapeControlCharacters(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    if (u == '\n') out += QStringLiteral("\\n");
    else if (u == '\r') out += QStringLiteral("\\r");
    else if (u == '\t') out += QStringLiteral("\\t");
    else if (u < 0x20 || u == 0x7f || (u >= 0x80 && u < 0xa0) || u == 0x2028 || u == 0x2029)
      out += QStringLiteral("\\u%1").arg(static_cast<int>(u), 4, 16, QLatin1Char('0'));
    else out += c;
  }
  return out;
}

namespace logging {
void setRootLevel(LogLevel level) { g_rootLevel = level; }
LogLevel rootLevel() { return g_rootLevel; }
void setSink(Sink sink) { g_sink = std::move(sink); }
void resetSink() { g_sink = nullptr; }
void installQtMessageHandler() { qInstallMessageHandler(qtMessageHandler); }
}  // namespace logging

bool Logger::isLoggable(LogLevel level) const { return static_cast<int>(level) >= static_cast<int>(g_rootLevel); }

void Logger::log(LogLevel level, const QString& message, std::optional<QString> error,
                 std::optional<QString> stackTrace) const {
  if (!isLoggable(level)) return;
  LogRecord record{std::chrono::system_clock::now(), level, m_name, message, std::move(error), std::move(stackTrace)};
  if (g_sink) g_sink(record);
  else printLogRecord(record);
}

QString exceptionText(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

}  // namespace calvane
