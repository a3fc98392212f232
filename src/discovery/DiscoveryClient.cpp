/*
 * Asks a peer who it is and turns the answer into a Device. fetchInfo and sendHello take the same
 * path: register the expected fingerprint, send the request, then let deviceFromAnswer decode and
 * compare. Settings, server state, certificate hash and HTTP client are all read from the
 * container, which must outlive this object. isOwnServerAlive sends the same info request to the
 * loopback address but looks only at the status.
 */
#include "discovery/DiscoveryClient.h"

#include <QUrl>
#include <QUrlQuery>

#include <exception>

#include "common/Log.h"
#include "common/RecordFields.h"
#include "common/DiscoveryLogNotifier.h"
#include "discovery/ThisDevice.h"
#include "protocol/ApiRoute.h"
#include "protocol/ServerNotifier.h"
#include "security/HttpClients.h"
#include "security/PeerHttpClient.h"
#include "security/SecurityContextNotifier.h"
#include "security/TlsFingerprintCache.h"
#include "settings/SettingsNotifier.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

DiscoveryClient::DiscoveryClient(state::Container& container) : m_container(container) {}

void DiscoveryClient::log(const QString& line) const { m_container.read(discoveryLogProvider).addLog(line); }

PeerHttpClient& DiscoveryClient::http() const { return m_container.read(httpClientsProvider).discoveryClient(); }

const QString& DiscoveryClient::ownFingerprint() const {
  // Filled on first use and then kept, so the returned reference stays valid as long as this
  // object lives.
  if (!m_ownFingerprint) m_ownFingerprint = m_container.read(securityContextProvider).state().certificateHash;
  return *m_ownFingerprint;
}

void DiscoveryClient::expectFingerprint(const std::optional<QString>& fingerprint, const QString& ip, int port) {
  // An empty fingerprint counts as no expectation, here as in deviceFromAnswer.
  if (fingerprint && !fingerprint->isEmpty()) {
    m_container.read(httpClientsProvider).fingerprintCache().expectFingerprint(*fingerprint, ip, port);
  }
}

RegisterDto DiscoveryClient::buildRegisterDto() const {
  const auto& server = m_container.read(serverProvider).state();
  const auto& settings = m_container.read(settingsProvider).state();
  const DeviceRawInfo& info = m_container.read(deviceInfoProvider);
  RegisterDto dto;
  // A running server's own alias and port win over the settings, which may have been edited since
  // it started. Peers must be told the port that really listens.
  dto.alias = server ? server->alias : settings.deviceName;
  if (!info.deviceModel.isEmpty()) dto.deviceModel = info.deviceModel;
  dto.deviceType = thisBuildDeviceType();
  dto.fingerprint = m_container.read(securityContextProvider).state().certificateHash;
  dto.port = server ? server->port : settings.port;
  dto.version = QString::fromLatin1(kProtocolVersion);
  dto.monitorCount = info.monitorCount;
  return dto;
}

bool DiscoveryClient::checkTlsFingerprint(const QString& ip, int port, const QString& answerFingerprint) {
  const auto observed = m_container.read(httpClientsProvider).fingerprintCache().observedFingerprint(ip, port);
  // Only the answer is lowered, so the comparison relies on the cache holding lower-case
  // fingerprints.
  if (!observed || *observed == answerFingerprint.toLower()) return true;
  log(u"[TCP] Certificate fingerprint mismatch from "_s + ip + u": expected DTO "_s + answerFingerprint +
      u", observed TLS "_s + *observed);
  return false;
}

std::optional<Device> DiscoveryClient::deviceFromAnswer(const QByteArray& body, const QString& ip, int port,
                                                        const std::optional<QString>& expected) {
  // An exception from decoding passes through to the catch in fetchInfo or sendHello, which makes
  // it nullopt.
  const RegisterDto dto = RegisterDto::fromJson(json::parseObject(body));
  // Both sides are lowered, so an expected "AB12" matches an answer of "ab12". This compares what
  // the caller expected with what the peer claims; the next check compares the claim with the
  // certificate seen.
  if (expected && !expected->isEmpty() && expected->toLower() != dto.fingerprint.toLower()) {
    log(u"[TCP] Device fingerprint mismatch from "_s + ip + u": expected "_s + *expected + u", got "_s +
        dto.fingerprint);
    return std::nullopt;
  }
  if (!checkTlsFingerprint(ip, port, dto.fingerprint)) return std::nullopt;
  return Device::fromRegisterDto(dto, ip, port);
}

// The parameters are taken by value so that they live in the coroutine's frame. References could
// dangle once co_await has suspended and the caller has moved on.
QCoro::Task<std::optional<Device>> DiscoveryClient::fetchInfo(bool announce, QString ip, int port,
                                                              std::optional<QString> expected) {
  try {
    QUrl url(routeUrl(ApiRoute::info, ip, port));
    // Has to precede the request, since the handshake happens within it.
    expectFingerprint(expected, ip, port);
    QUrlQuery query;
    query.addQueryItem(u"deviceId"_s, ownFingerprint());
    if (announce) {
      query.addQueryItem(u"announce"_s, u"true"_s);
      const auto& server = m_container.read(serverProvider).state();
      // Without a running server the port is left out, though announce is still sent.
      if (server) query.addQueryItem(u"port"_s, QString::number(server->port));
    }
    url.setQuery(query);
    const PeerResponse response = co_await http().get(url);
    co_return deviceFromAnswer(response.body, ip, port, expected);
  } catch (...) {
    co_return std::nullopt;
  }
}

QCoro::Task<std::optional<Device>> DiscoveryClient::sendHello(std::optional<QString> expected, QString ip, int port) {
  // Built outside the try block because the catch below needs it for its log line.
  const QString endpoint = ip + u":"_s + QString::number(port);
  try {
    const QUrl url(routeUrl(ApiRoute::hello, ip, port));
    expectFingerprint(expected, ip, port);
    log(u"[TCP] Sending /HELLO to "_s + endpoint);
    // The description is taken before the wait, so a server change during the request does not
    // alter what is sent.
    const QJsonObject body = buildRegisterDto().toJson();
    const PeerResponse response = co_await http().postJson(url, body);
    co_return deviceFromAnswer(response.body, ip, port, expected);
  } catch (...) {
    log(u"[TCP] Failed /HELLO to "_s + endpoint + u": "_s + exceptionText(std::current_exception()));
    co_return std::nullopt;
  }
}

QCoro::Task<bool> DiscoveryClient::isOwnServerAlive(int port) {
  try {
    QUrl url(routeUrl(ApiRoute::info, u"127.0.0.1"_s, port));
    QUrlQuery query;
    query.addQueryItem(u"deviceId"_s, ownFingerprint());
    url.setQuery(query);
    const PeerResponse response = co_await http().get(url);
    // Here 412 is the good result: the server recognised the deviceId as its own. A 200 means that
    // something else answers on this port, so it gives false.
    co_return response.status == 412;
  } catch (const PeerHttpError& error) {
    // The client may report 412 as an exception instead of a response, so both ways are checked.
    // An error can come without a response, which is tested first.
    co_return error.response() && error.response()->status == 412;
  } catch (...) {
    co_return false;
  }
}

}  // namespace calvane
