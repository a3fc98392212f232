#pragma once

#include <QColor>
#include <QJsonObject>
#include <QString>
#include <optional>

#include "i18n/AppLocale.h"
#include "settings/ThemeMode.h"

namespace calvane {

// The user's settings as one immutable value. The first record comes from the preference readers
// (SettingsNotifier); the record itself checks nothing. Field order is the order of the text form
// and of the JSON map.
struct SettingsState {
  QString deviceName;
  int port = 0;
  bool multicastScan = false;
  bool mdnsScan = false;
  QString multicastGroup;
  std::optional<int> multicastPort;
  bool fullNetScan = false;
  std::optional<QString> scanIpRange;
  ThemeMode themeMode = ThemeMode::system;
  std::optional<QColor> primaryColor;
  std::optional<AppLocale> locale;
  int captureMode = 0;
  int galleryZoom = 0;
  bool autostart = false;
  bool closeToTray = false;
  bool saveRemoteCaptures = false;
  bool previewCaptures = false;
  bool includeCursor = false;
  bool blockUnpaired = false;
  bool hideUnpaired = false;
  int hideDeviceTypes = 0;  // bit i set: the DeviceType with index i is hidden

  bool operator==(const SettingsState&) const = default;

  // Each replaces one field; for the optional ones nullopt makes the field absent.
  SettingsState withDeviceName(QString value) const;
  SettingsState withPort(int value) const;
  SettingsState withMulticastScan(bool value) const;
  SettingsState withMdnsScan(bool value) const;
  SettingsState withMulticastGroup(QString value) const;
  SettingsState withMulticastPort(std::optional<int> value) const;
  SettingsState withFullNetScan(bool value) const;
  SettingsState withScanIpRange(std::optional<QString> value) const;
  SettingsState withThemeMode(ThemeMode value) const;
  SettingsState withPrimaryColor(std::optional<QColor> value) const;
  SettingsState withLocale(std::optional<AppLocale> value) const;
  SettingsState withCaptureMode(int value) const;
  SettingsState withGalleryZoom(int value) const;
  SettingsState withAutostart(bool value) const;
  SettingsState withCloseToTray(bool value) const;
  SettingsState withSaveRemoteCaptures(bool value) const;
  SettingsState withPreviewCaptures(bool value) const;
  SettingsState withIncludeCursor(bool value) const;
  SettingsState withBlockUnpaired(bool value) const;
  SettingsState withHideUnpaired(bool value) const;
  SettingsState withHideDeviceTypes(int value) const;

  // "SettingsState(deviceName: PC, port: 41283, ..., hideDeviceTypes: 0)": absent values as null,
  // texts without quotes, "ThemeMode.dark", "AppLocale.zhHans", colours as "Color(0xffb8aa2e)".
  QString toString() const;

  // One member per field, named like the field; absent values are null, themeMode is its name,
  // primaryColor the 32-bit ARGB number, locale the language tag.
  QJsonObject toJson() const;
  static SettingsState fromJson(const QJsonObject& json);  // throws DecodeError
};

size_t qHash(const SettingsState& state, size_t seed = 0);

}  // namespace calvane
