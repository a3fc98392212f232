// Streams a 256 MiB file to a loopback HTTPS peer through the transfer client and prints the resident
// memory it takes beyond idle; the upload must stay within 64 MiB of it. Run it only inside a network
// namespace of its own, e.g.
//   unshare --map-root-user --net --fork bash -c 'ip link set lo up; build/bench/PeerUploadMemoryBench'

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QTimer>

#include <cstdio>
#include <memory>

#include "protocol/SendTransfer.h"
#include "security/HttpClients.h"
#include "security/PeerHttpClient.h"
#include "security/SecurityContext.h"
#include "security/TlsFingerprintCache.h"
#include "common/MemoryTuning.h"

namespace {

using namespace calvane;

// Measures how far this process's resident memory rises above idle while one large POST goes to a
// TLS server living in the same process. The server parses just enough of each request to count
// its body, so it discards data as it arrives. Both ends share the process, so their buffers all
// count towards the peak. The kernel's resident figure is read once before the upload, by a timer
// during it and once after it, and the largest reading decides the exit code.
qint64 residentBytes() {
  QFile status(QStringLiteral("/proc/self/status"));
  if (!status.open(QIODevice::ReadOnly)) return -1;
  for (const QByteArray& line : status.readAll().split('\n')) {
    if (line.startsWith("VmRSS:")) return line.mid(6).trimmed().split(' ').first().toLongLong() * 1024;
  }
  return -1;
}

// Reads every request's body and throws it away; answers 200 once Content-Length bytes have arrived.
class SinkServer {
 public:
  explicit SinkServer(const StoredSecurityContext& identity) {
    QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
    tls.setLocalCertificate(QSslCertificate(certificatePem(identity.certificate).toLatin1(), QSsl::Pem));
    tls.setPrivateKey(QSslKey(privateKeyPem(identity.privateKey).toLatin1(), QSsl::Rsa, QSsl::Pem));
    // Asks the client for its certificate but lets the handshake go on whatever the answer.
    tls.setPeerVerifyMode(QSslSocket::QueryPeer);
    m_server.setSslConfiguration(tls);
    QObject::connect(&m_server, &QTcpServer::pendingConnectionAvailable, &m_server, [this] {
      while (m_server.hasPendingConnections()) serve(static_cast<QSslSocket*>(m_server.nextPendingConnection()));
    });
    // Port 0 lets the system pick a free port, so port() is meaningful only after this call.
    m_server.listen(QHostAddress::LocalHost, 0);
  }
  quint16 port() const { return m_server.serverPort(); }

 private:
  void serve(QSslSocket* socket) {
    auto head = std::make_shared<QByteArray>();
    // Negative while the header is being collected, otherwise the body bytes still to come. Both
    // values are shared with the handler and live as long as its connection.
    auto remaining = std::make_shared<qint64>(-1);
    QObject::connect(socket, &QIODevice::readyRead, socket, [socket, head, remaining] {
      QByteArray data = socket->readAll();
      if (*remaining < 0) {
        // A header may be split over several reads, so the whole collected text is searched each
        // time.
        head->append(data);
        const qsizetype end = head->indexOf("\r\n\r\n");
        if (end < 0) return;
        const QByteArray lower = head->left(end).toLower();
        const qsizetype at = lower.indexOf("content-length:");
        *remaining = lower.mid(at + 15, lower.indexOf('\r', at) - at - 15).trimmed().toLongLong();
        // Bytes after the blank line already belong to the body: with a length of 1000 and 200
        // bytes here, 800 remain.
        data = head->mid(end + 4);
        head->clear();
      }
      *remaining -= data.size();
      // Going back to -1 makes the next read on a kept-alive connection start a new header.
      if (*remaining <= 0) {
        *remaining = -1;
        socket->write("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\n{}");
      }
    });
  }
  QSslServer m_server;
};

}  // namespace

int main(int argc, char** argv) {
  calvane::tuneAllocator();
  QCoreApplication app(argc, argv);
  constexpr qint64 kFileBytes = 256LL * 1024 * 1024;
  constexpr qint64 kBudget = 64LL * 1024 * 1024;

  const StoredSecurityContext sender = generateSecurityContext(QStringLiteral("Sender"));
  const StoredSecurityContext receiver = generateSecurityContext(QStringLiteral("Receiver"));
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("upload.bin"));
  {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return 2;
    const QByteArray block(1024 * 1024, 'u');
    for (qint64 written = 0; written < kFileBytes; written += block.size()) file.write(block);
  }

  SinkServer server(receiver);
  auto cache = std::make_shared<TlsFingerprintCache>();
  HttpClients clients(sender, cache);
  // Must follow the server's construction, since the expected certificate hash is tied to the port
  // it was given.
  cache->expectFingerprint(receiver.certificateHash, QStringLiteral("127.0.0.1"), server.port());

  // Taken after the keys, server and clients exist, so their memory counts as idle.
  const qint64 idle = residentBytes();
  qint64 peak = idle;
  QTimer sampler;
  QObject::connect(&sampler, &QTimer::timeout, [&] { peak = std::max(peak, residentBytes()); });
  sampler.start(20);

  PeerRequest request;
  request.method = "POST";
  request.url = QUrl(QStringLiteral("https://127.0.0.1:%1/tolmek/ostel/upload?fileId=f&token=t").arg(server.port()));
  request.body = std::make_shared<FileBody>(path, kFileBytes, chunkSizeFor(kFileBytes, true));
  QElapsedTimer clock;
  clock.start();
  int status = 0;
  try {
    // Waiting runs an event loop, which lets the server's handlers and the sampler work on this
    // same thread during the upload.
    status = QCoro::waitFor(clients.transferClient().send(std::move(request))).status;
  } catch (const std::exception& e) {
    std::printf("upload failed: %s\n", e.what());
    return 1;
  }
  const double seconds = static_cast<double>(clock.elapsed()) / 1000.0;
  peak = std::max(peak, residentBytes());

  const double mib = 1024.0 * 1024.0;
  std::printf("status %d, %.0f MiB in %.2f s (%.0f MiB/s)\n", status, kFileBytes / mib, seconds,
              kFileBytes / mib / seconds);
  std::printf("resident: idle %.1f MiB, peak %.1f MiB, above idle %.1f MiB (budget %.0f MiB, ratio %.2f)\n",
              idle / mib, peak / mib, (peak - idle) / mib, kBudget / mib,
              static_cast<double>(peak - idle) / static_cast<double>(kBudget));
  // A rise of exactly 64 MiB still passes.
  return peak - idle <= kBudget ? 0 : 1;
}
