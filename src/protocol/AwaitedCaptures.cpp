#include "protocol/AwaitedCaptures.h"

namespace calvane {

namespace {
QString keyOf(const QString& fingerprint) { return fingerprint.toLower(); }
}  // namespace

AwaitedCaptures::AwaitedCaptures(std::chrono::milliseconds limit, QObject* parent)
    : QObject(parent), m_limit(limit) {}

AwaitedCaptures::~AwaitedCaptures() = default;

void AwaitedCaptures::expect(const QString& fingerprint, const QString& displayName) {
  const QString key = keyOf(fingerprint);
  auto entry = std::make_shared<Entry>();
  entry->displayName = displayName;
  entry->timer = std::make_unique<QTimer>();
  entry->timer->setSingleShot(true);
  Entry* raw = entry.get();
  connect(entry->timer.get(), &QTimer::timeout, this, [this, key, raw] {
    const auto it = m_entries.find(key);
    if (it == m_entries.end() || it.value().get() != raw) return;
    const QString name = raw->displayName;
    // Removed before telling: a listener may ask for another capture of the same peer at once.
    // The timer is inside its own signal here: it goes later.
    it.value()->timer.release()->deleteLater();
    m_entries.erase(it);
    Q_EMIT overdue(key, name);
  });
  entry->timer->start(m_limit);
  m_entries.insert(key, std::move(entry));
}

void AwaitedCaptures::settle(const QString& fingerprint) { m_entries.remove(keyOf(fingerprint)); }

bool AwaitedCaptures::awaiting(const QString& fingerprint) const {
  return m_entries.contains(keyOf(fingerprint));
}

}  // namespace calvane
