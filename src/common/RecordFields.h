#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

#include <optional>

namespace calvane {

// Typed reads of JSON members for the decoders of stored and received records. "Required" means the
// member must be present and not null; "optional" means missing and null both give nullopt. A member of
// any other JSON type, and a number that is not a whole number in range, throws DecodeError naming the
// key, so a hostile body can only ever fail to decode.
namespace json {

QJsonObject parseObject(const QByteArray& text);  // throws DecodeError unless the text is one JSON object

QString requireString(const QJsonObject& object, QLatin1StringView key);
std::optional<QString> optionalString(const QJsonObject& object, QLatin1StringView key);

qint64 requireInt64(const QJsonObject& object, QLatin1StringView key);
std::optional<qint64> optionalInt64(const QJsonObject& object, QLatin1StringView key);

int requireInt(const QJsonObject& object, QLatin1StringView key);
std::optional<int> optionalInt(const QJsonObject& object, QLatin1StringView key);

bool requireBool(const QJsonObject& object, QLatin1StringView key);
std::optional<bool> optionalBool(const QJsonObject& object, QLatin1StringView key);

QJsonObject requireObject(const QJsonObject& object, QLatin1StringView key);

// True when the member is missing or null.
bool isAbsent(const QJsonObject& object, QLatin1StringView key);

// Writing: an absent value becomes JSON null.
QJsonValue orNull(const std::optional<QString>& value);
QJsonValue orNull(const std::optional<qint64>& value);
QJsonValue orNull(const std::optional<int>& value);
QJsonValue orNull(const std::optional<bool>& value);

}  // namespace json

// The readable form of a record: "Name(field: value, field: value)". Absent values print as "null".
class TextForm {
 public:
  explicit TextForm(QLatin1StringView recordName) : m_name(recordName) {}

  TextForm& field(QLatin1StringView name, const QString& value);
  TextForm& field(QLatin1StringView name, const char* value) { return field(name, QString::fromUtf8(value)); }
  TextForm& field(QLatin1StringView name, qint64 value) { return field(name, QString::number(value)); }
  TextForm& field(QLatin1StringView name, int value) { return field(name, QString::number(value)); }
  TextForm& field(QLatin1StringView name, bool value) {
    return field(name, value ? QStringLiteral("true") : QStringLiteral("false"));
  }
  template <class T>
  TextForm& field(QLatin1StringView name, const std::optional<T>& value) {
    if (!value) return field(name, QStringLiteral("null"));
    return field(name, *value);
  }

  QString text() const;

 private:
  QLatin1StringView m_name;
  QStringList m_fields;
};

}  // namespace calvane
