#include "protocol/SendRequests.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QUrl>

#include "security/PeerHttpClient.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

namespace {

// A peer's error text is shown to the user: keep it to one reasonable line.
constexpr qsizetype kMaxPeerText = 300;

QString describeAnswer(const PeerResponse& response) {
  const QString status = QString::number(response.status);
  QJsonParseError parseError{};
  const QJsonDocument document = QJsonDocument::fromJson(response.body, &parseError);
  if (parseError.error == QJsonParseError::NoError && document.isObject()) {
    const QJsonObject body = document.object();
    const QJsonValue message = body.value("message"_L1);
    const QJsonValue code = body.value("code"_L1);
    if (message.isString() && (code.isString() || code.isUndefined())) {
      const QString text = message.toString().left(kMaxPeerText);
      if (code.isString()) return u"["_s + status + u"/"_s + code.toString().left(kMaxPeerText) + u"] "_s + text;
      return u"["_s + status + u"] "_s + text;
    }
  } else if (parseError.error != QJsonParseError::NoError && !response.body.trimmed().isEmpty()) {
    const QString text = QString::fromUtf8(response.body).trimmed();
    if (!text.contains(QChar::ReplacementCharacter)) return u"["_s + status + u"] "_s + text.left(kMaxPeerText);
  }
  // Neither a message nor a text: the status line says what there is to say.
  const QString reason = QString::fromLatin1(response.reason).trimmed();
  return u"["_s + status + u"] "_s + (reason.isEmpty() ? u"Request failed"_s : reason.left(kMaxPeerText));
}

}  // namespace

QString deviceRouteUrl(ApiRoute route, const Device& device, const std::optional<QueryList>& query) {
  QString url = routeUrl(route, device.ip, device.port);
  if (!query) return url;
  QStringList entries;
  // The protocol's ids and tokens are hexadecimal, so this changes nothing for them; a token or session
  // id that a peer made up can no longer add parameters or end the query.
  auto encode = [](const QString& text) { return QString::fromLatin1(QUrl::toPercentEncoding(text)); };
  for (const auto& [key, value] : *query) entries << encode(key) + u"="_s + encode(value);
  return url + u"?"_s + entries.join(u"&"_s);
}

QString describeRequestError(const std::exception& error) {
  if (const auto* http = dynamic_cast<const PeerHttpError*>(&error)) {
    if (http->response()) return describeAnswer(*http->response());
    return http->message();
  }
  return QString::fromUtf8(error.what());
}

QString describeRequestError(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return describeRequestError(e);
  } catch (...) {
    return u"Unknown error"_s;
  }
}

}  // namespace calvane
