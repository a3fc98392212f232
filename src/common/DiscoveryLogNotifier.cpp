#include "common/DiscoveryLogNotifier.h"

#include <QHash>

#include "common/DecodeError.h"
#include "common/Log.h"
#include "common/RecordFields.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

namespace {
const Logger kNetworkLog(u"Network"_s);
}

QJsonObject LogEntry::toJson() const {
  return QJsonObject{{u"timestamp"_s, timestamp.toString(Qt::ISODateWithMs)}, {u"log"_s, log}};
}

LogEntry LogEntry::fromJson(const QJsonObject& json) {
  LogEntry entry;
  const QString time = json::requireString(json, "timestamp"_L1);
  entry.timestamp = QDateTime::fromString(time, Qt::ISODateWithMs);
  if (!entry.timestamp.isValid()) throw DecodeError("LogEntry: \"timestamp\" is no ISO-8601 time");
  entry.log = json::requireString(json, "log"_L1);
  return entry;
}

QString LogEntry::toString() const {
  return TextForm("LogEntry"_L1).field("timestamp"_L1, timestamp.toString(Qt::ISODateWithMs)).field("log"_L1, log).text();
}

size_t qHash(const LogEntry& entry, size_t seed) { return qHashMulti(seed, entry.timestamp, entry.log); }

DiscoveryLogNotifier::DiscoveryLogNotifier(Clock clock)
    : m_clock(clock ? std::move(clock) : Clock([] { return QDateTime::currentDateTime(); })) {}

void DiscoveryLogNotifier::addLog(const QString& text) {
  const QString line = escapeControlCharacters(text);
  kNetworkLog.info(line);
  QList<LogEntry> next = state();
  next.append(LogEntry{m_clock(), line});
  if (next.size() > kMaxEntries) next.remove(0, next.size() - kMaxEntries);
  setState(std::move(next));
}

void DiscoveryLogNotifier::clear() { setState({}); }

}  // namespace calvane
