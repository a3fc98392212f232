#include "common/RecordFields.h"

#include <QJsonDocument>
#include <QJsonParseError>

#include <limits>

#include "common/DecodeError.h"

namespace calvane {
namespace json {

namespace {

[[noreturn]] void fail(QLatin1StringView key, const char* problem) {
  throw DecodeError(QStringLiteral("\"%1\" %2").arg(key, QLatin1StringView(problem)).toStdString());
}

QJsonValue presentValue(const QJsonObject& object, QLatin1StringView key) {
  const QJsonValue value = object.value(key);
  if (value.isUndefined() || value.isNull()) fail(key, "is missing");
  return value;
}

qint64 toWholeNumber(const QJsonValue& value, QLatin1StringView key) {
  if (!value.isDouble()) fail(key, "is not a number");
  // toInteger answers its default for fractions and for values outside qint64, so ask twice with
  // different defaults to tell a real value from the fallback.
  const qint64 first = value.toInteger(0);
  if (first == 0 && value.toInteger(1) != 0) fail(key, "is not a whole number");
  return first;
}

int toInt(const QJsonValue& value, QLatin1StringView key) {
  const qint64 number = toWholeNumber(value, key);
  if (number < std::numeric_limits<int>::min() || number > std::numeric_limits<int>::max()) {
    fail(key, "is out of range");
  }
  return static_cast<int>(number);
}

}  // namespace

QJsonObject parseObject(const QByteArray& text) {
  QJsonParseError error{};
  const QJsonDocument document = QJsonDocument::fromJson(text, &error);
  if (error.error != QJsonParseError::NoError) {
    throw DecodeError("Invalid JSON: " + error.errorString().toStdString());
  }
  if (!document.isObject()) throw DecodeError("JSON text is not an object");
  return document.object();
}

bool isAbsent(const QJsonObject& object, QLatin1StringView key) {
  const QJsonValue value = object.value(key);
  return value.isUndefined() || value.isNull();
}

QString requireString(const QJsonObject& object, QLatin1StringView key) {
  const QJsonValue value = presentValue(object, key);
  if (!value.isString()) fail(key, "is not a string");
  return value.toString();
}

std::optional<QString> optionalString(const QJsonObject& object, QLatin1StringView key) {
  if (isAbsent(object, key)) return std::nullopt;
  return requireString(object, key);
}

qint64 requireInt64(const QJsonObject& object, QLatin1StringView key) {
  return toWholeNumber(presentValue(object, key), key);
}

std::optional<qint64> optionalInt64(const QJsonObject& object, QLatin1StringView key) {
  if (isAbsent(object, key)) return std::nullopt;
  return requireInt64(object, key);
}

int requireInt(const QJsonObject& object, QLatin1StringView key) { return toInt(presentValue(object, key), key); }

std::optional<int> optionalInt(const QJsonObject& object, QLatin1StringView key) {
  if (isAbsent(object, key)) return std::nullopt;
  return requireInt(object, key);
}

bool requireBool(const QJsonObject& object, QLatin1StringView key) {
  const QJsonValue value = presentValue(object, key);
  if (!value.isBool()) fail(key, "is not a boolean");
  return value.toBool();
}

std::optional<bool> optionalBool(const QJsonObject& object, QLatin1StringView key) {
  if (isAbsent(object, key)) return std::nullopt;
  return requireBool(object, key);
}

QJsonObject requireObject(const QJsonObject& object, QLatin1StringView key) {
  const QJsonValue value = presentValue(object, key);
  if (!value.isObject()) fail(key, "is not an object");
  return value.toObject();
}

QJsonValue orNull(const std::optional<QString>& value) { return value ? QJsonValue(*value) : QJsonValue(); }
QJsonValue orNull(const std::optional<qint64>& value) { return value ? QJsonValue(*value) : QJsonValue(); }
QJsonValue orNull(const std::optional<int>& value) { return value ? QJsonValue(*value) : QJsonValue(); }
QJsonValue orNull(const std::optional<bool>& value) { return value ? QJsonValue(*value) : QJsonValue(); }

}  // namespace json

TextForm& TextForm::field(QLatin1StringView name, const QString& value) {
  m_fields << name + QStringLiteral(": ") + value;
  return *this;
}

QString TextForm::text() const {
  return m_name + QLatin1Char('(') + m_fields.join(QStringLiteral(", ")) + QLatin1Char(')');
}

}  // namespace calvane
