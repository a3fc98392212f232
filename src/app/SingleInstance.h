#pragma once

#include <QCoroTask>
#include <QLocalServer>
#include <QLockFile>
#include <QObject>
#include <QString>

#include <chrono>
#include <memory>

namespace calvane {

// Keeps a second process off the store and hands its start over to the first one. The lock file in
// the application-support folder says which process owns this installation's store; the owner
// listens on a local socket beside it (owner-only access) for "show" requests, so a second start can
// bring the first window forward before it has opened anything. Unlike a request to the server's show
// route, this works while the first instance is still starting or when its port is taken.
class SingleInstance : public QObject {
  Q_OBJECT
 public:
  // `directory`: the application-support folder (created when missing).
  explicit SingleInstance(QString directory, QObject* parent = nullptr);
  ~SingleInstance() override;

  // True when this process now owns the store. A lock left by a process that died is taken over.
  bool tryAcquire();
  bool owns() const { return m_owns; }

  // Owner only: starts accepting show requests. False when the socket cannot be opened (logged).
  bool listen();

  // Second start: asks the owner to show its window and waits for its answer; keeps trying for
  // `patience` while the owner is still starting. True when the owner confirmed.
  QCoro::Task<bool> requestShow(std::chrono::milliseconds patience = std::chrono::milliseconds(3000));

  QString lockPath() const;
  QString socketName() const;

 Q_SIGNALS:
  void showRequested();

 private:
  void onNewConnection();

  QString m_directory;
  std::unique_ptr<QLockFile> m_lock;
  std::unique_ptr<QLocalServer> m_server;
  bool m_owns = false;
};

}  // namespace calvane
