#pragma once

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <functional>

#include "state/Container.h"
#include "state/Notifier.h"

namespace calvane {

// One line of the discovery log: when it was added (local time) and its text.
struct LogEntry {
  QDateTime timestamp;
  QString log;

  bool operator==(const LogEntry&) const = default;
  // Keys "timestamp" (ISO-8601 text) and "log"; decoding throws DecodeError.
  QJsonObject toJson() const;
  static LogEntry fromJson(const QJsonObject& json);
  QString toString() const;  // "LogEntry(timestamp: ..., log: ...)"
};

size_t qHash(const LogEntry& entry, size_t seed = 0);

// The short, user-visible history of what the network side did, oldest first, at most 300 lines; not
// persisted. Callers start their lines with a source tag ("[TCP] ", "[UDP] ", "[mDNS] ", "[Scan] ").
class DiscoveryLogNotifier : public state::Notifier<QList<LogEntry>> {
 public:
  static constexpr int kMaxEntries = 300;
  using Clock = std::function<QDateTime()>;

  explicit DiscoveryLogNotifier(Clock clock = {});

  // Prints the line at INFO on the logger "Network" and appends it, dropping the oldest beyond 300.
  // Lines often carry peers' names: control characters are escaped before the text goes anywhere.
  void addLog(const QString& text);
  // The network log page's "clear".
  void clear();

 private:
  Clock m_clock;
};

inline const state::Provider<DiscoveryLogNotifier> discoveryLogProvider{
    "discoveryLogProvider", [](state::Container&) { return std::make_shared<DiscoveryLogNotifier>(); }};

}  // namespace calvane
