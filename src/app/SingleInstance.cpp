#include "app/SingleInstance.h"

#include <QCoroLocalSocket>
#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QPointer>

#include "common/Log.h"
#include "common/Utils.h"

namespace calvane {

namespace {
const Logger kInit(QStringLiteral("Init"));
constexpr QByteArrayView kShowRequest = "show\n";
constexpr QByteArrayView kShowAnswer = "shown\n";
// Unix socket paths are limited to about 108 bytes.
constexpr qsizetype kMaxSocketPath = 100;
}  // namespace

SingleInstance::SingleInstance(QString directory, QObject* parent)
    : QObject(parent), m_directory(std::move(directory)) {
  QDir().mkpath(m_directory);
  m_lock = std::make_unique<QLockFile>(lockPath());
  // Only a lock whose process is gone counts as stale, however old it is.
  m_lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance() {
  if (m_server) m_server->close();
}

QString SingleInstance::lockPath() const { return QDir(m_directory).filePath(QStringLiteral("calvane.lock")); }

QString SingleInstance::socketName() const {
  const QString inFolder = QDir(m_directory).filePath(QStringLiteral("calvane.sock"));
#if defined(Q_OS_WIN)
  const bool usePath = false;
#else
  const bool usePath = inFolder.toLocal8Bit().size() < kMaxSocketPath;
#endif
  if (usePath) return inFolder;
  // A name derived from the folder, so two installations (two users, two HOMEs) never meet.
  const auto digest = QCryptographicHash::hash(QDir(m_directory).absolutePath().toUtf8(), QCryptographicHash::Sha1);
  return QStringLiteral("calvane-") + QString::fromLatin1(digest.toHex().left(20));
}

bool SingleInstance::tryAcquire() {
  if (m_owns) return true;
  m_owns = m_lock->tryLock(0);
  return m_owns;
}

bool SingleInstance::listen() {
  if (!m_owns) return false;
  m_server = std::make_unique<QLocalServer>();
  m_server->setSocketOptions(QLocalServer::UserAccessOption);
  // We own the lock, so a socket file left behind is from a process that died.
  QLocalServer::removeServer(socketName());
  if (!m_server->listen(socketName())) {
    kInit.warning(QStringLiteral("Could not listen for show requests"), m_server->errorString());
    m_server.reset();
    return false;
  }
  connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::onNewConnection);
  return true;
}

void SingleInstance::onNewConnection() {
  while (QLocalSocket* socket = m_server->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
      if (!socket->canReadLine()) {
        // Nothing legitimate is longer than the request.
        if (socket->bytesAvailable() > 64) socket->abort();
        return;
      }
      const QByteArray line = socket->readLine(64);
      if (line == kShowRequest.toByteArray()) {
        socket->write(kShowAnswer.toByteArray());
        socket->flush();
        Q_EMIT showRequested();
      }
      socket->disconnectFromServer();
    });
  }
}

QCoro::Task<bool> SingleInstance::requestShow(std::chrono::milliseconds patience) {
  const QString name = socketName();
  const auto deadline = std::chrono::steady_clock::now() + patience;
  while (true) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (co_await qCoro(socket).waitForConnected(std::chrono::milliseconds(200))) {
      socket.write(kShowRequest.toByteArray());
      co_await qCoro(socket).waitForBytesWritten(std::chrono::milliseconds(200));
      QByteArray answer;
      while (!answer.contains('\n') && co_await qCoro(socket).waitForReadyRead(std::chrono::milliseconds(500))) {
        answer += socket.readAll();
      }
      if (answer == kShowAnswer.toByteArray()) co_return true;
    }
    if (std::chrono::steady_clock::now() >= deadline) co_return false;
    // The owner may still be starting (it listens once its window exists).
    co_await delayMillis(100);
  }
}

}  // namespace calvane
