/*
 * Implements the settings record: the copying setters, the text form, the JSON form and the hash.
 * Nothing here alters an existing record, and fromJson either returns a complete one or throws.
 * The field list is written out by hand in each of these places, so a new field has to be added to
 * all of them, while the defaulted equality picks it up by itself. toJson and fromJson must agree
 * on the keys and on how colour, theme mode and locale are encoded.
 */
#include "settings/SettingsState.h"

#include <QHashFunctions>
#include <cmath>

#include "common/DecodeError.h"
#include "common/RecordFields.h"

using namespace Qt::Literals::StringLiterals;

namespace calvane {

namespace {

// Pads to eight hex digits so that a zero alpha byte stays visible: ARGB 0x10 gives
// "Color(0x00000010)".
QString colorText(const QColor& color) {
  return QStringLiteral("Color(0x%1)").arg(static_cast<quint32>(color.rgba()), 8, 16, QLatin1Char('0'));
}

// Mixes in a presence flag, so an absent optional and a present 0 feed the hash different input.
template <class T>
size_t hashOptional(const std::optional<T>& value, size_t seed) {
  return value ? qHashMulti(seed, true, *value) : qHashMulti(seed, false);
}

// The range is checked before the cast to 32 bits, which would drop the high bits and turn
// 0x1FF000000 into 0xFF000000. fromRgba keeps the alpha byte; QColor's constructor from a QRgb
// ignores it.
QColor colorFromArgb(qint64 argb) {
  if (argb < 0 || argb > 0xFFFFFFFFLL) throw DecodeError("\"primaryColor\" is not a 32-bit ARGB value");
  return QColor::fromRgba(static_cast<QRgb>(argb));
}

}  // namespace

// Each helper copies the record and replaces exactly one field.
#define CALVANE_SETTINGS_WITH(Name, field, Type)              \
  SettingsState SettingsState::with##Name(Type value) const { \
    SettingsState copy = *this;                               \
    copy.field = std::move(value);                            \
    return copy;                                              \
  }
// Port, port and int give withPort(int value) const; the type has to match the declaration in the
// header. The object it is called on stays as it is, so the caller must use the result.
CALVANE_SETTINGS_WITH(DeviceName, deviceName, QString)
CALVANE_SETTINGS_WITH(Port, port, int)
CALVANE_SETTINGS_WITH(MulticastScan, multicastScan, bool)
CALVANE_SETTINGS_WITH(MdnsScan, mdnsScan, bool)
CALVANE_SETTINGS_WITH(MulticastGroup, multicastGroup, QString)
CALVANE_SETTINGS_WITH(MulticastPort, multicastPort, std::optional<int>)
CALVANE_SETTINGS_WITH(FullNetScan, fullNetScan, bool)
CALVANE_SETTINGS_WITH(ScanIpRange, scanIpRange, std::optional<QString>)
CALVANE_SETTINGS_WITH(ThemeMode, themeMode, ThemeMode)
CALVANE_SETTINGS_WITH(PrimaryColor, primaryColor, std::optional<QColor>)
CALVANE_SETTINGS_WITH(Locale, locale, std::optional<AppLocale>)
CALVANE_SETTINGS_WITH(CaptureMode, captureMode, int)
CALVANE_SETTINGS_WITH(GalleryZoom, galleryZoom, int)
CALVANE_SETTINGS_WITH(Autostart, autostart, bool)
CALVANE_SETTINGS_WITH(CloseToTray, closeToTray, bool)
CALVANE_SETTINGS_WITH(SaveRemoteCaptures, saveRemoteCaptures, bool)
CALVANE_SETTINGS_WITH(PreviewCaptures, previewCaptures, bool)
CALVANE_SETTINGS_WITH(IncludeCursor, includeCursor, bool)
CALVANE_SETTINGS_WITH(BlockUnpaired, blockUnpaired, bool)
CALVANE_SETTINGS_WITH(HideUnpaired, hideUnpaired, bool)
CALVANE_SETTINGS_WITH(HideDeviceTypes, hideDeviceTypes, int)
#undef CALVANE_SETTINGS_WITH

QString SettingsState::toString() const {
  // themeMode needs the calvane:: prefix because a plain toString here would find this member,
  // which takes no argument.
  return TextForm("SettingsState"_L1)
      .field("deviceName"_L1, deviceName)
      .field("port"_L1, port)
      .field("multicastScan"_L1, multicastScan)
      .field("mdnsScan"_L1, mdnsScan)
      .field("multicastGroup"_L1, multicastGroup)
      .field("multicastPort"_L1, multicastPort)
      .field("fullNetScan"_L1, fullNetScan)
      .field("scanIpRange"_L1, scanIpRange)
      .field("themeMode"_L1, calvane::toString(themeMode))
      .field("primaryColor"_L1, primaryColor ? colorText(*primaryColor) : QStringLiteral("null"))
      .field("locale"_L1, locale ? appLocaleText(*locale) : QStringLiteral("null"))
      .field("captureMode"_L1, captureMode)
      .field("galleryZoom"_L1, galleryZoom)
      .field("autostart"_L1, autostart)
      .field("closeToTray"_L1, closeToTray)
      .field("saveRemoteCaptures"_L1, saveRemoteCaptures)
      .field("previewCaptures"_L1, previewCaptures)
      .field("includeCursor"_L1, includeCursor)
      .field("blockUnpaired"_L1, blockUnpaired)
      .field("hideUnpaired"_L1, hideUnpaired)
      .field("hideDeviceTypes"_L1, hideDeviceTypes)
      .text();
}

QJsonObject SettingsState::toJson() const {
  QJsonObject json;
  json.insert("deviceName"_L1, deviceName);
  json.insert("port"_L1, port);
  json.insert("multicastScan"_L1, multicastScan);
  json.insert("mdnsScan"_L1, mdnsScan);
  json.insert("multicastGroup"_L1, multicastGroup);
  json.insert("multicastPort"_L1, json::orNull(multicastPort));
  json.insert("fullNetScan"_L1, fullNetScan);
  json.insert("scanIpRange"_L1, json::orNull(scanIpRange));
  json.insert("themeMode"_L1, themeModeName(themeMode));
  // With alpha 0x80 or more the number exceeds a signed 32-bit int, hence qint64: 0xffb8aa2e is
  // stored as 4290292270. rgba() gives eight bits per channel, so finer colour detail is not kept.
  json.insert("primaryColor"_L1,
              primaryColor ? QJsonValue(static_cast<qint64>(primaryColor->rgba())) : QJsonValue());
  json.insert("locale"_L1, locale ? QJsonValue(localeTag(*locale)) : QJsonValue());
  json.insert("captureMode"_L1, captureMode);
  json.insert("galleryZoom"_L1, galleryZoom);
  json.insert("autostart"_L1, autostart);
  json.insert("closeToTray"_L1, closeToTray);
  json.insert("saveRemoteCaptures"_L1, saveRemoteCaptures);
  json.insert("previewCaptures"_L1, previewCaptures);
  json.insert("includeCursor"_L1, includeCursor);
  json.insert("blockUnpaired"_L1, blockUnpaired);
  json.insert("hideUnpaired"_L1, hideUnpaired);
  json.insert("hideDeviceTypes"_L1, hideDeviceTypes);
  return json;
}

SettingsState SettingsState::fromJson(const QJsonObject& json) {
  // Theme mode, locale and colour can be present yet invalid, so they are decoded first and a bad
  // one throws before a record is built.
  const auto mode = themeModeFromName(json::requireString(json, "themeMode"_L1));
  if (!mode) throw DecodeError("\"themeMode\" is not a theme mode");
  std::optional<AppLocale> locale;
  // No tag leaves the locale absent, but a tag that matches no AppLocale is an error.
  if (const auto tag = json::optionalString(json, "locale"_L1)) {
    locale = appLocaleFromTag(*tag);
    if (!locale) throw DecodeError("\"locale\" is not a language tag");
  }
  std::optional<QColor> primaryColor;
  if (const auto argb = json::optionalInt64(json, "primaryColor"_L1)) primaryColor = colorFromArgb(*argb);
  // Designated initialisers must follow the declaration order in the header, so reordering fields
  // there means reordering them here. A field left out still compiles and takes its default from
  // the header.
  return SettingsState{
      .deviceName = json::requireString(json, "deviceName"_L1),
      .port = json::requireInt(json, "port"_L1),
      .multicastScan = json::requireBool(json, "multicastScan"_L1),
      .mdnsScan = json::requireBool(json, "mdnsScan"_L1),
      .multicastGroup = json::requireString(json, "multicastGroup"_L1),
      .multicastPort = json::optionalInt(json, "multicastPort"_L1),
      .fullNetScan = json::requireBool(json, "fullNetScan"_L1),
      .scanIpRange = json::optionalString(json, "scanIpRange"_L1),
      .themeMode = *mode,
      .primaryColor = primaryColor,
      .locale = locale,
      .captureMode = json::requireInt(json, "captureMode"_L1),
      .galleryZoom = json::requireInt(json, "galleryZoom"_L1),
      .autostart = json::requireBool(json, "autostart"_L1),
      .closeToTray = json::requireBool(json, "closeToTray"_L1),
      .saveRemoteCaptures = json::requireBool(json, "saveRemoteCaptures"_L1),
      .previewCaptures = json::requireBool(json, "previewCaptures"_L1),
      .includeCursor = json::requireBool(json, "includeCursor"_L1),
      .blockUnpaired = json::requireBool(json, "blockUnpaired"_L1),
      .hideUnpaired = json::requireBool(json, "hideUnpaired"_L1),
      .hideDeviceTypes = json::requireInt(json, "hideDeviceTypes"_L1),
  };
}

// Equal records must hash equally, so nothing that operator== ignores may go in. The seed is
// handed from step to step, which carries the earlier fields into the final result.
size_t qHash(const SettingsState& s, size_t seed) {
  seed = qHashMulti(seed, s.deviceName, s.port, s.multicastScan, s.mdnsScan, s.multicastGroup);
  seed = hashOptional(s.multicastPort, seed);
  seed = qHashMulti(seed, s.fullNetScan);
  seed = hashOptional(s.scanIpRange, seed);
  seed = qHashMulti(seed, static_cast<int>(s.themeMode));
  // rgba64 packs 16 bits per channel into one number, so colours closer than one 8-bit step can
  // still hash apart.
  seed = hashOptional(s.primaryColor ? std::optional<quint64>(s.primaryColor->rgba64()) : std::nullopt, seed);
  seed = hashOptional(s.locale ? std::optional<int>(static_cast<int>(*s.locale)) : std::nullopt, seed);
  return qHashMulti(seed, s.captureMode, s.galleryZoom, s.autostart, s.closeToTray, s.saveRemoteCaptures,
                    s.previewCaptures, s.includeCursor, s.blockUnpaired, s.hideUnpaired, s.hideDeviceTypes);
}

}  // namespace calvane
