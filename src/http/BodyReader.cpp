/*
 * Gathers a request body chunk by chunk under a byte cap and turns it into text, which
 * parseJsonObject() can then read as a JSON object.
 */
#include "http/BodyReader.h"

#include <QJsonDocument>
#include <QJsonParseError>
#include <QStringDecoder>

namespace calvane {

QCoro::Task<std::optional<QString>> readBodyLimited(HttpRequest& request, qint64 cap) {
  auto& body = request.body();
  if (request.contentLength() && *request.contentLength() > quint64(cap)) {
    body.cancel();
    co_return std::nullopt;
  }
  QByteArray bytes;
  while (auto chunk = co_await body.next()) {
    // Checked before appending, so at most cap bytes are kept: with a cap of 65,536, 65,000 bytes
    // held plus a chunk of 536 passes, and a chunk of 537 does not.
    if (bytes.size() + chunk->size() > cap) {
      body.cancel();
      co_return std::nullopt;
    }
    bytes += *chunk;
  }
  QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
  QString text = decoder.decode(bytes);
  if (decoder.hasError()) throw BodyEncodingError("Request body is not valid UTF-8");
  co_return text;
}

std::optional<QJsonObject> parseJsonObject(const QString& text) {
  QJsonParseError error;
  const auto document = QJsonDocument::fromJson(text.toUtf8(), &error);
  // Valid JSON of another kind, such as an array, gives nothing too.
  if (error.error != QJsonParseError::NoError || !document.isObject()) return std::nullopt;
  return document.object();
}

}  // namespace calvane
