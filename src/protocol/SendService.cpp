#include "protocol/SendService.h"

#include <QDateTime>
#include <QElapsedTimer>

#include "common/Utils.h"
#include "common/DiscoveryLogNotifier.h"
#include "protocol/ProgressNotifier.h"
#include "security/FavoritesNotifier.h"
#include "security/HttpClients.h"
#include "settings/DeviceRawInfo.h"
#include "settings/PersistenceService.h"
#include "settings/SettingsNotifier.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

namespace {

qint64 monotonicNowMs() {
  static QElapsedTimer clock = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return clock.elapsed();
}

}  // namespace

bool UploadProgressThrottle::shouldReport() {
  const qint64 now = m_clock();
  if (now - m_last < kIntervalMs) return false;
  m_last = now;
  return true;
}

SendService::SendService(state::Container& container, SendServiceSeams seams)
    : m_container(container), m_seams(std::move(seams)) {
  if (!m_seams.nowMs) m_seams.nowMs = [] { return QDateTime::currentMSecsSinceEpoch(); };
  if (!m_seams.monotonicMs) m_seams.monotonicMs = &monotonicNowMs;
  if (!m_seams.thisDevice) {
    m_seams.thisDevice = [&container] {
      const SettingsState& settings = container.read(settingsProvider).state();
      const DeviceRawInfo& raw = container.read(deviceRawInfoProvider);
      RegisterDto dto;
      dto.alias = settings.deviceName;
      if (!raw.deviceModel.isEmpty()) dto.deviceModel = raw.deviceModel;
      dto.deviceType = raw.deviceType;
      dto.fingerprint = container.read(persistenceProvider).getSecurityContext().certificateHash;
      dto.port = settings.port;
      dto.version = QString::fromLatin1(kProtocolVersion);
      dto.monitorCount = raw.monitorCount;
      return dto;
    };
  }
}

HttpClients& SendService::clients() const { return m_container.read(httpClientsProvider); }
FavoritesNotifier& SendService::favorites() const { return m_container.read(favoritesProvider); }
ProgressNotifier& SendService::progress() const { return m_container.read(progressProvider); }

void SendService::log(const QString& line) const { m_container.read(discoveryLogProvider).addLog(line); }

bool SendService::isSessionActive(const QString& sessionId) const {
  const auto it = state().constFind(sessionId);
  if (it == state().constEnd()) return false;
  return it->status == SessionStatus::sending && it->cancelToken && !it->cancelToken->isCancelled();
}

void SendService::removeSession(const QString& sessionId) {
  if (!state().contains(sessionId)) return;
  progress().removeSessionProgress(sessionId);
  SendSessionMap next = state();
  next.remove(sessionId);
  setState(std::move(next));
}

void SendService::cancelByReceiver(const QString& sessionId) {
  const auto it = state().constFind(sessionId);
  if (it == state().constEnd()) return;
  if (it->cancelToken) it->cancelToken->cancel();
  const qint64 now = m_seams.nowMs();
  updateSession(sessionId, [now](const SendSessionState* s) -> std::optional<SendSessionState> {
    if (!s) return std::nullopt;
    return s->withStatus(SessionStatus::canceledByReceiver).withEndTime(now);
  });
}

void SendService::expectPeerFingerprint(const Device& device) {
  clients().fingerprintCache().expectFingerprint(device.fingerprint, device.ip, device.port);
}

void SendService::warmCaptureRequest(const Device& device) {
  if (device.fingerprint.isEmpty() || device.ip.isEmpty()) return;
  expectPeerFingerprint(device);
  clients().longClient().preconnect(device.ip, device.port);
}

void SendService::warmUpload(const Device& device) {
  // The pre-upload takes the capture request's client; the upload has one of its own.
  warmCaptureRequest(device);
  if (device.fingerprint.isEmpty() || device.ip.isEmpty()) return;
  clients().transferClient().preconnect(device.ip, device.port);
}

SendSessionMap SendService::updateSessionInMap(const SendSessionMap& map, const QString& sessionId,
                                               const SessionStep& step) {
  const auto it = map.constFind(sessionId);
  std::optional<SendSessionState> next = step(it == map.constEnd() ? nullptr : &*it);
  if (!next) return map;
  SendSessionMap copy = map;
  copy.insert(sessionId, std::move(*next));
  return copy;
}

void SendService::updateSession(const QString& sessionId, const SessionStep& step) {
  setState(updateSessionInMap(state(), sessionId, step));
}

SendSessionState SendService::withFileStatus(const SendSessionState& session, const QString& fileId, FileStatus status,
                                             std::optional<QString> errorMessage) {
  return session.withFileStatus(fileId, status, std::move(errorMessage));
}

void SendService::onUploadProgress(UploadProgressThrottle& throttle, const QString& sessionId, const QString& fileId,
                                   qint64 sent, qint64 total) {
  if (total <= 0 || !throttle.shouldReport()) return;
  progress().setProgress(fileId, sessionId, static_cast<double>(sent) / static_cast<double>(total));
}

}  // namespace calvane
