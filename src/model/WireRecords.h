#pragma once

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <optional>

#include "common/RecordFields.h"
#include "model/DeviceType.h"
#include "model/FileDto.h"

namespace calvane {

// The request and answer bodies of the peer protocol. JSON form: one member per field, keyed by the
// field's name; every member is written, null for an absent value. Decoding looks members up by key,
// ignores unknown ones, and throws DecodeError for a missing/null required member or any member of the
// wrong JSON type.

// The protocol version this build speaks; servers accept any version that begins with "S".
inline constexpr char kProtocolVersion[] = "S10";

// A device's description (info, hello and pair routes, discovery client).
struct RegisterDto {
  QString alias;
  std::optional<QString> deviceModel;
  std::optional<DeviceType> deviceType;  // a text that is no DeviceType name reads as unknown
  QString fingerprint;
  std::optional<int> port;
  QString version;
  std::optional<int> monitorCount;

  bool operator==(const RegisterDto&) const = default;
  QJsonObject toJson() const;
  static RegisterDto fromJson(const QJsonObject& json);
  QString toString() const;
};

// A pairing request and its 200 answer.
struct PairDto {
  RegisterDto info;
  QString pairId;

  bool operator==(const PairDto&) const = default;
  QJsonObject toJson() const;
  static PairDto fromJson(const QJsonObject& json);
  QString toString() const;
};

// A capture request.
struct CaptureDto {
  QString pairId;
  QString captureId;
  int captureMode = 0;               // 1 = the active window; every other value is a screen
  std::optional<int> monitor;        // absent means monitor 0
  std::optional<bool> includeCursor;  // absent means the capturer's own setting

  bool operator==(const CaptureDto&) const = default;
  bool isWindowCapture() const { return captureMode == 1; }
  int monitorIndex() const { return monitor.value_or(0); }
  QJsonObject toJson() const;
  static CaptureDto fromJson(const QJsonObject& json);
  QString toString() const;
};

// A notice from a capturer to a requester.
struct NotifyDto {
  static constexpr int kCaptureFailed = -1;  // `text` carries the failed request's captureId

  QString pairId;
  int code = 0;
  std::optional<QString> text;
  // With kCaptureFailed: why the capturer has no picture, for the requester's user. Peers that do not
  // know the member ignore it, and a notice without it reads as before.
  std::optional<QString> reason;

  bool operator==(const NotifyDto&) const = default;
  QJsonObject toJson() const;
  static NotifyDto fromJson(const QJsonObject& json);
  QString toString() const;
};

// The files a sender offers, by file id.
struct PrepareUploadRequestDto {
  QString pairId;
  QMap<QString, FileDto> files;

  bool operator==(const PrepareUploadRequestDto&) const = default;
  QJsonObject toJson() const;
  static PrepareUploadRequestDto fromJson(const QJsonObject& json);
  QString toString() const;
};

// The receiver's answer: its session id and an upload token per accepted file (none accepted: empty).
struct PrepareUploadResponseDto {
  QString sessionId;
  QMap<QString, QString> files;

  bool operator==(const PrepareUploadResponseDto&) const = default;
  QJsonObject toJson() const;
  static PrepareUploadResponseDto fromJson(const QJsonObject& json);
  QString toString() const;
};

// Each side of a pairing makes its own pair id: a random UUID v4 as 32 lower-case hex digits. Random
// rather than time-based, so an id reveals nothing about when or where it was made.
QString newPairId();

// A body as compact UTF-8 JSON text, and the reverse for any record above (or FileDto).
inline QByteArray encodeJsonBody(const QJsonObject& json) {
  return QJsonDocument(json).toJson(QJsonDocument::Compact);
}
template <class Record>
Record decodeJsonBody(const QByteArray& body) {
  return Record::fromJson(json::parseObject(body));
}

}  // namespace calvane
