#pragma once

#include <QCoroTask>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

#include "model/DeviceType.h"
#include "settings/PersistenceService.h"
#include "settings/SettingsState.h"
#include "state/Container.h"
#include "state/Notifier.h"

namespace calvane {

// The one owner of the current SettingsState. Every setter writes its preference key first and
// publishes a copy with that one field changed only after the write completed; a failed write reaches
// the caller and publishes nothing. A value equal to the current one is still written but tells no
// listener (the notifier's equality strategy).
class SettingsNotifier : public state::Notifier<SettingsState> {
 public:
  // Reads persistenceProvider once; the first state comes from the preference readers.
  explicit SettingsNotifier(state::Container& container);
  explicit SettingsNotifier(std::shared_ptr<PersistenceService> persistence);

  static SettingsState readState(const PersistenceService& persistence);

  QCoro::Task<> setDeviceName(QString name);
  QCoro::Task<> setPort(int port);  // outside 1..65535 becomes 41283
  QCoro::Task<> setMulticastScan(bool enabled);
  QCoro::Task<> setMdnsScan(bool enabled);
  QCoro::Task<> setMulticastGroup(QString group);
  QCoro::Task<> setMulticastPort(std::optional<int> port);  // outside 1..65535 becomes absent
  QCoro::Task<> setFullNetScan(bool enabled);
  QCoro::Task<> setScanIpRange(std::optional<QString> range);
  QCoro::Task<> setThemeMode(ThemeMode mode);
  QCoro::Task<> setPrimaryColor(std::optional<QColor> color);
  // Also switches the interface language (absent: the device's). The tray menu is not rebuilt here.
  QCoro::Task<> setLocale(std::optional<AppLocale> locale);
  QCoro::Task<> setCaptureMode(int mode);
  QCoro::Task<> setGalleryZoom(int zoom);
  // Stores the flag only; the operating system's entry is applied elsewhere.
  QCoro::Task<> setAutostart(bool enabled);
  QCoro::Task<> setCloseToTray(bool enabled);
  QCoro::Task<> setSaveRemoteCaptures(bool enabled);
  QCoro::Task<> setPreviewCaptures(bool enabled);
  QCoro::Task<> setIncludeCursor(bool enabled);
  QCoro::Task<> setBlockUnpaired(bool enabled);
  QCoro::Task<> setHideUnpaired(bool enabled);
  // The bit set of 1 << index of each listed type; duplicates add nothing.
  QCoro::Task<> setHiddenDeviceTypes(QList<DeviceType> types);

 private:
  std::shared_ptr<PersistenceService> m_persistence;
};

// The bit set of "hide_device_types" for a list of types.
int hiddenDeviceTypeBits(const QList<DeviceType>& types);

inline const state::Provider<SettingsNotifier> settingsProvider{
    "settingsProvider", [](state::Container& c) { return std::make_shared<SettingsNotifier>(c); }};

}  // namespace calvane
