#pragma once

#include <QHash>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <memory>

#include "state/Container.h"

namespace calvane {

// The captures this computer asked for and a paired peer accepted, until their picture starts to
// arrive (the peer's pre-upload) or the peer tells that the capture failed. A peer that stays silent
// longer than a receive session may stay idle will not send it any more (it went away, or it sends to
// where this computer no longer listens): `overdue` tells who, once, and the capture is given up.
// Keyed by the peer's fingerprint; a second request to the same peer waits anew from its own answer.
class AwaitedCaptures : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kDefaultLimit{120'000};

  explicit AwaitedCaptures(std::chrono::milliseconds limit = kDefaultLimit, QObject* parent = nullptr);
  ~AwaitedCaptures() override;

  void expect(const QString& fingerprint, const QString& displayName);
  // The picture is on its way, or its failure was told: nothing more to say about it.
  void settle(const QString& fingerprint);
  bool awaiting(const QString& fingerprint) const;

  std::chrono::milliseconds limit() const { return m_limit; }
  void setLimit(std::chrono::milliseconds limit) { m_limit = limit; }

 Q_SIGNALS:
  void overdue(const QString& fingerprint, const QString& displayName);

 private:
  struct Entry {
    QString displayName;
    std::unique_ptr<QTimer> timer;
  };
  std::chrono::milliseconds m_limit;
  QHash<QString, std::shared_ptr<Entry>> m_entries;
};

inline const state::Provider<AwaitedCaptures> awaitedCapturesProvider{
    "awaitedCapturesProvider", [](state::Container&) { return std::make_shared<AwaitedCaptures>(); }};

}  // namespace calvane
