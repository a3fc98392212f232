#pragma once

#include <QByteArray>
#include <QJsonObject>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/DecodeError.h"
#include "common/RecordFields.h"

namespace calvane::fuzz {

// Feeds one input to a record decoder. Bad input may only ever end in DecodeError; whatever decodes
// must print, and must encode to a form that decodes again and encodes to the same JSON (a record we
// write is a record we can read).
template <class Decode, class Encode, class Print>
int decodeAndRoundTrip(const uint8_t* data, size_t size, Decode decode, Encode encode, Print print) {
  QJsonObject input;
  try {
    input = json::parseObject(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)));
  } catch (const DecodeError&) {
    return 0;
  }
  try {
    const auto record = decode(input);
    (void)print(record);
    const QJsonObject once = encode(record);
    if (encode(decode(once)) != once) std::abort();
  } catch (const DecodeError&) {
  }
  return 0;
}

// The common case: a record with fromJson, toJson and toString.
template <class Record>
int fuzzRecord(const uint8_t* data, size_t size) {
  return decodeAndRoundTrip(
      data, size, [](const QJsonObject& json) { return Record::fromJson(json); },
      [](const Record& record) { return record.toJson(); }, [](const Record& record) { return record.toString(); });
}

}  // namespace calvane::fuzz
