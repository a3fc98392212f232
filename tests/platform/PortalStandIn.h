#pragma once

// A private session bus (a dbus-daemon of the test's own, which starts no services) and the stand-in
// desktop portal of tests/fixtures/portal_standin.py on it.

#include <QDBusConnection>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QUuid>

#include "support/TestSupport.h"

namespace calvane::test {

class PrivateSessionBus {
 public:
  PrivateSessionBus() {
    const QString config = m_dir.filePath(QStringLiteral("bus.conf"));
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly)) return;
    // No service folders: a name nobody owns stays unowned instead of starting the real portal.
    file.write(
        QStringLiteral("<busconfig><type>session</type><listen>unix:dir=%1</listen><auth>EXTERNAL</auth>"
                       "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                       "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>")
            .arg(m_dir.path())
            .toUtf8());
    file.close();
    m_daemon.start(QStringLiteral("dbus-daemon"),
                   {QStringLiteral("--config-file=") + config, QStringLiteral("--nofork"),
                    QStringLiteral("--print-address=1")});
    if (!m_daemon.waitForStarted(5000) || !m_daemon.waitForReadyRead(5000)) return;
    m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
  }
  ~PrivateSessionBus() {
    if (m_connected) QDBusConnection::disconnectFromBus(m_name);
    m_daemon.kill();
    m_daemon.waitForFinished(2000);
  }

  QString address() const { return m_address; }
  // A connection of this process to the bus.
  QDBusConnection connection() {
    m_connected = true;
    return QDBusConnection::connectToBus(m_address, m_name);
  }

 private:
  QTemporaryDir m_dir;
  QProcess m_daemon;
  QString m_address;
  QString m_name = QStringLiteral("test-bus-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
  bool m_connected = false;
};

class PortalStandIn {
 public:
  // Starts the stand-in with its options; true once it owns the portal's name.
  bool start(const QString& busAddress, const QStringList& options) {
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), busAddress);
    m_process.setProcessEnvironment(environment);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Debian's own interpreter: python3-dbus and python3-gi are installed for it, not for another one
    // that may come first on the PATH.
    m_process.start(QStringLiteral("/usr/bin/python3"),
                    QStringList{fixturePath(QStringLiteral("portal_standin.py"))} + options);
    if (!m_process.waitForStarted(5000)) return false;
    while (m_process.waitForReadyRead(10000)) {
      if (m_process.readLine().trimmed() == "ready") return true;
    }
    return false;
  }
  ~PortalStandIn() {
    m_process.closeWriteChannel();
    if (!m_process.waitForFinished(2000)) m_process.kill();
    m_process.waitForFinished(2000);
  }

 private:
  QProcess m_process;
};

}  // namespace calvane::test
