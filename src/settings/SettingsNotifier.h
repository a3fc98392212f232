#pragma once

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <functional>
#include <map>
#include <memory>
#include <optional>

#include "model/DeviceType.h"
#include "settings/PersistenceService.h"
#include "settings/SettingsState.h"
#include "state/Container.h"
#include "state/Notifier.h"

namespace calvane {

// The settings that decide how this computer is reached: the server's name and port and the ways of
// discovery. Their writes are told apart from the others (see SettingsNotifier::listenNetworkWrites).
enum class NetworkSetting { deviceName, port, multicastScan, mdnsScan, multicastGroup, multicastPort };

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

  // Told after every completed write of a network setting, also of an unchanged value: storing the
  // same name while no server runs still asks for the server.
  using NetworkWriteListener = std::function<void(NetworkSetting)>;
  int listenNetworkWrites(NetworkWriteListener listener);
  void unlistenNetworkWrites(int id) { m_networkWriteListeners.erase(id); }

  // Held while a screen stores several settings that belong together (a dialog's save): whoever acts
  // on the writes waits for the batch to end and acts once. Batches may nest and overlap.
  class Batch {
   public:
    Batch() = default;
    explicit Batch(SettingsNotifier& notifier);
    Batch(Batch&& other) noexcept;
    Batch& operator=(Batch&& other) noexcept;
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;
    ~Batch();

   private:
    void release();
    QPointer<SettingsNotifier> m_notifier;
  };
  Batch batch() { return Batch(*this); }
  bool batchOpen() const { return m_openBatches > 0; }
  // Called when the last open batch ends.
  void setBatchEndListener(std::function<void()> listener) { m_batchEndListener = std::move(listener); }

  // For the setters: tells the network write listeners.
  void networkWritten(NetworkSetting setting);

 private:
  std::shared_ptr<PersistenceService> m_persistence;
  std::map<int, NetworkWriteListener> m_networkWriteListeners;
  int m_nextNetworkListenerId = 0;
  int m_openBatches = 0;
  std::function<void()> m_batchEndListener;
};

// The bit set of "hide_device_types" for a list of types.
int hiddenDeviceTypeBits(const QList<DeviceType>& types);

inline const state::Provider<SettingsNotifier> settingsProvider{
    "settingsProvider", [](state::Container& c) { return std::make_shared<SettingsNotifier>(c); }};

}  // namespace calvane
