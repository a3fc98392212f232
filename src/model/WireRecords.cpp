#include "model/WireRecords.h"

#include <QStringList>

#include "common/DecodeError.h"
#include "common/Utils.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

namespace {

template <class Value, class Print>
QString mapText(const QMap<QString, Value>& map, Print print) {
  QStringList entries;
  for (auto it = map.cbegin(); it != map.cend(); ++it) entries << it.key() + u": "_s + print(it.value());
  return u"{"_s + entries.join(u", "_s) + u"}"_s;
}

}  // namespace

QJsonObject RegisterDto::toJson() const {
  return QJsonObject{
      {u"alias"_s, alias},
      {u"deviceModel"_s, json::orNull(deviceModel)},
      {u"deviceType"_s, deviceType ? deviceTypeToJson(*deviceType) : QJsonValue()},
      {u"fingerprint"_s, fingerprint},
      {u"port"_s, json::orNull(port)},
      {u"version"_s, version},
      {u"monitorCount"_s, json::orNull(monitorCount)},
  };
}

RegisterDto RegisterDto::fromJson(const QJsonObject& json) {
  RegisterDto dto;
  dto.alias = json::requireString(json, "alias"_L1);
  dto.deviceModel = json::optionalString(json, "deviceModel"_L1);
  if (const auto type = json::optionalString(json, "deviceType"_L1)) dto.deviceType = deviceTypeFromName(*type);
  dto.fingerprint = json::requireString(json, "fingerprint"_L1);
  dto.port = json::optionalInt(json, "port"_L1);
  dto.version = json::requireString(json, "version"_L1);
  dto.monitorCount = json::optionalInt(json, "monitorCount"_L1);
  return dto;
}

QString RegisterDto::toString() const {
  return TextForm("RegisterDto"_L1)
      .field("alias"_L1, alias)
      .field("deviceModel"_L1, deviceModel)
      .field("deviceType"_L1, deviceType ? calvane::toString(*deviceType) : u"null"_s)
      .field("fingerprint"_L1, fingerprint)
      .field("port"_L1, port)
      .field("version"_L1, version)
      .field("monitorCount"_L1, monitorCount)
      .text();
}

QJsonObject PairDto::toJson() const { return QJsonObject{{u"info"_s, info.toJson()}, {u"pairId"_s, pairId}}; }

PairDto PairDto::fromJson(const QJsonObject& json) {
  return PairDto{RegisterDto::fromJson(json::requireObject(json, "info"_L1)), json::requireString(json, "pairId"_L1)};
}

QString PairDto::toString() const {
  return TextForm("PairDto"_L1).field("info"_L1, info.toString()).field("pairId"_L1, pairId).text();
}

QJsonObject CaptureDto::toJson() const {
  return QJsonObject{
      {u"pairId"_s, pairId},
      {u"captureId"_s, captureId},
      {u"captureMode"_s, captureMode},
      {u"monitor"_s, json::orNull(monitor)},
      {u"includeCursor"_s, json::orNull(includeCursor)},
  };
}

CaptureDto CaptureDto::fromJson(const QJsonObject& json) {
  CaptureDto dto;
  dto.pairId = json::requireString(json, "pairId"_L1);
  dto.captureId = json::requireString(json, "captureId"_L1);
  dto.captureMode = json::requireInt(json, "captureMode"_L1);
  dto.monitor = json::optionalInt(json, "monitor"_L1);
  dto.includeCursor = json::optionalBool(json, "includeCursor"_L1);
  return dto;
}

QString CaptureDto::toString() const {
  return TextForm("CaptureDto"_L1)
      .field("pairId"_L1, pairId)
      .field("captureId"_L1, captureId)
      .field("captureMode"_L1, captureMode)
      .field("monitor"_L1, monitor)
      .field("includeCursor"_L1, includeCursor)
      .text();
}

QJsonObject NotifyDto::toJson() const {
  QJsonObject object{{u"pairId"_s, pairId}, {u"code"_s, code}, {u"text"_s, json::orNull(text)}};
  if (reason) object.insert(u"reason"_s, *reason);
  return object;
}

NotifyDto NotifyDto::fromJson(const QJsonObject& json) {
  return NotifyDto{json::requireString(json, "pairId"_L1), json::requireInt(json, "code"_L1),
                   json::optionalString(json, "text"_L1), json::optionalString(json, "reason"_L1)};
}

QString NotifyDto::toString() const {
  return TextForm("NotifyDto"_L1)
      .field("pairId"_L1, pairId)
      .field("code"_L1, code)
      .field("text"_L1, text)
      .field("reason"_L1, reason)
      .text();
}

QJsonObject PrepareUploadRequestDto::toJson() const {
  QJsonObject fileMap;
  for (auto it = files.cbegin(); it != files.cend(); ++it) fileMap.insert(it.key(), FileDtoCodec::toJson(it.value()));
  return QJsonObject{{u"pairId"_s, pairId}, {u"files"_s, fileMap}};
}

PrepareUploadRequestDto PrepareUploadRequestDto::fromJson(const QJsonObject& json) {
  PrepareUploadRequestDto dto;
  dto.pairId = json::requireString(json, "pairId"_L1);
  const QJsonObject fileMap = json::requireObject(json, "files"_L1);
  for (auto it = fileMap.constBegin(); it != fileMap.constEnd(); ++it) {
    if (!it.value().isObject()) throw DecodeError("\"files\" holds a member that is not an object");
    dto.files.insert(it.key(), FileDtoCodec::fromJson(it.value().toObject()));
  }
  return dto;
}

QString PrepareUploadRequestDto::toString() const {
  return TextForm("PrepareUploadRequestDto"_L1)
      .field("pairId"_L1, pairId)
      .field("files"_L1, mapText(files, [](const FileDto& file) { return file.toString(); }))
      .text();
}

QJsonObject PrepareUploadResponseDto::toJson() const {
  QJsonObject tokens;
  for (auto it = files.cbegin(); it != files.cend(); ++it) tokens.insert(it.key(), it.value());
  return QJsonObject{{u"sessionId"_s, sessionId}, {u"files"_s, tokens}};
}

PrepareUploadResponseDto PrepareUploadResponseDto::fromJson(const QJsonObject& json) {
  PrepareUploadResponseDto dto;
  dto.sessionId = json::requireString(json, "sessionId"_L1);
  const QJsonObject tokens = json::requireObject(json, "files"_L1);
  for (auto it = tokens.constBegin(); it != tokens.constEnd(); ++it) {
    if (!it.value().isString()) throw DecodeError("\"files\" holds a token that is not a string");
    dto.files.insert(it.key(), it.value().toString());
  }
  return dto;
}

QString PrepareUploadResponseDto::toString() const {
  return TextForm("PrepareUploadResponseDto"_L1)
      .field("sessionId"_L1, sessionId)
      .field("files"_L1, mapText(files, [](const QString& token) { return token; }))
      .text();
}

QString newPairId() { return compactUuid(); }

}  // namespace calvane
