#pragma once

#include <QColor>
#include <QJsonObject>
#include <QCoroTask>
#include <QList>
#include <QPointF>
#include <QSizeF>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "i18n/AppLocale.h"
#include "model/StoredSecurityContext.h"
#include "settings/PreferenceStore.h"
#include "settings/RecordJournal.h"
#include "settings/ThemeMode.h"
#include "state/Container.h"

namespace calvane {

inline constexpr int kDefaultPort = 41283;
inline constexpr int kFormerDefaultPort = 49283;
inline constexpr char kDefaultMulticastGroup[] = "224.0.0.192";
inline constexpr char kDefaultAlias[] = "My Device";
inline constexpr quint32 kDefaultPrimaryColor = 0xFFB8AA2E;
// What a second start sends to the show route of the running instance, unless the store names another.
inline constexpr char kDefaultShowToken[] = "calvane-single-instance-show";
inline constexpr int kCurrentStoreVersion = 3;
// The store's file inside the application-support folder.
inline constexpr char kPreferenceFileName[] = "preferences.json";

// The saved bounds of the main window; each half is absent when it was never stored.
struct WindowDimensions {
  std::optional<QSizeF> size;
  std::optional<QPointF> position;
  bool operator==(const WindowDimensions&) const = default;
};

// How the store switches the interface language. The default goes to LocaleSettings::instance();
// tests give their own.
struct LocaleSwitcher {
  std::function<QCoro::Task<>(AppLocale)> setLocale;
  std::function<QCoro::Task<>()> useDeviceLocale;
  std::function<QCoro::Task<>(QString)> setLocaleRaw;

  static LocaleSwitcher fromLocaleSettings();
};

using SecurityContextGenerator = std::function<StoredSecurityContext()>;
// Whether a stored identity can serve TLS (its key parses and belongs to its certificate).
using SecurityContextCheck = std::function<bool(const StoredSecurityContext&)>;
// Why a stored address range cannot be scanned, empty when it can (the discovery layer knows ranges).
using ScanRangeCheck = std::function<QString(const QString& range)>;
// The gallery list's own file beside the preference file.
inline constexpr char kGalleryJournalFileName[] = "gallery_items.jsonl";

struct PersistenceOptions {
  // Empty: applicationSupportDirectory() / kPreferenceFileName.
  QString storePath;
  // Empty: getGalleryDirectory().
  QString galleryDirectory;
  // Makes this installation's identity when the store has none (start-up passes the key generator of
  // the security layer); initPersistence throws std::invalid_argument when it is empty.
  SecurityContextGenerator securityContextGenerator;
  // Empty: only the certificate's fingerprint is compared with the stored one.
  SecurityContextCheck securityContextCheck;
  // Empty: a stored range is not checked at start.
  ScanRangeCheck scanRangeCheck;
  // Any empty member: LocaleSwitcher::fromLocaleSettings().
  LocaleSwitcher localeSwitcher;
};

// The one door to the preference store: a typed reader and writer per key with the defaults and checks
// the whole system relies on. Readers never wait (they read the in-memory copy); writers complete when
// the file holds the change and fail when it could not be written.
class PersistenceService {
 public:
  PersistenceService(std::unique_ptr<PreferenceStore> store, QString galleryDirectory, bool portMigrated,
                     LocaleSwitcher localeSwitcher);

  PreferenceStore& store() { return *m_store; }
  const PreferenceStore& store() const { return *m_store; }
  // The folder every received, captured, imported and edited picture lives in.
  const QString& galleryDirectory() const { return m_galleryDirectory; }
  // This start moved the stored port from the former default to the current one.
  bool portMigrated() const { return m_portMigrated; }

  QString getAlias() const;  // "My Device"
  QCoro::Task<> setAlias(const QString& alias);
  int getPort() const;  // 41283; also for a stored value outside 1..65535
  QCoro::Task<> setPort(int port);
  bool getMulticastScan() const;  // true
  QCoro::Task<> setMulticastScan(bool enabled);
  bool getMdnsScan() const;  // true
  QCoro::Task<> setMdnsScan(bool enabled);
  QString getMulticastGroup() const;  // "224.0.0.192"
  QCoro::Task<> setMulticastGroup(const QString& group);
  std::optional<int> getMulticastPort() const;  // absent; also for a stored value outside 1..65535
  QCoro::Task<> setMulticastPort(std::optional<int> port);  // absent removes the key
  bool getFullNetScan() const;                              // true
  QCoro::Task<> setFullNetScan(bool enabled);
  std::optional<QString> getScanIpRange() const;
  QCoro::Task<> setScanIpRange(std::optional<QString> range);  // absent removes the key
  ThemeMode getThemeMode() const;                              // system; also for any unknown text
  QCoro::Task<> setThemeMode(ThemeMode mode);
  std::optional<QColor> getPrimaryColor() const;               // sRGB from the stored 32-bit ARGB value
  QCoro::Task<> setPrimaryColor(std::optional<QColor> color);  // absent removes the key
  std::optional<AppLocale> getLocale() const;  // absent also for a text that is no language tag
  // Switches the interface language first (absent: the device's), then writes or removes "locale".
  QCoro::Task<> setLocale(std::optional<AppLocale> locale);
  int getCaptureMode() const;  // 0
  QCoro::Task<> setCaptureMode(int mode);
  int getGalleryZoom() const;  // 0
  QCoro::Task<> setGalleryZoom(int zoom);
  bool getAutostart() const;  // true
  QCoro::Task<> setAutostart(bool enabled);
  bool getCloseToTray() const;  // true
  QCoro::Task<> setCloseToTray(bool enabled);
  bool getSaveRemoteCaptures() const;  // false
  QCoro::Task<> setSaveRemoteCaptures(bool enabled);
  bool getPreviewCaptures() const;  // true
  QCoro::Task<> setPreviewCaptures(bool enabled);
  bool getIncludeCursor() const;  // true
  QCoro::Task<> setIncludeCursor(bool enabled);
  bool getHideUnpaired() const;  // false
  QCoro::Task<> setHideUnpaired(bool enabled);
  bool getBlockUnpaired() const;  // false
  QCoro::Task<> setBlockUnpaired(bool enabled);
  int getHideDeviceTypes() const;  // 0; bit i = the DeviceType with index i is hidden
  QCoro::Task<> setHideDeviceTypes(int bits);
  QString getShowToken() const;  // kDefaultShowToken
  QCoro::Task<> setShowToken(const QString& token);
  bool getWelcomeCompleted() const;     // false
  QCoro::Task<> setWelcomeCompleted();  // always writes true

  // "window_dimensions", or the bounds that older versions kept in four keys of their own.
  WindowDimensions getWindowDimensions() const;
  QCoro::Task<> setWindowDimensions(QPointF position, QSizeF size);

  // Throws PreferenceStoreError when one of "key", "cert", "fingerprint" is absent (never after
  // initPersistence).
  StoredSecurityContext getSecurityContext() const;

  // A list of records kept as one text of JSON per entry ("devices", "gallery_items"). Each record's
  // owner encodes and decodes its own entries; entries that do not decode are skipped and logged, the
  // others come back in stored order.
  template <class T>
  QList<T> getRecords(const char* listKey, const std::function<T(const QJsonObject&)>& decode) const {
    QList<T> result;
    forEachRecord(listKey, [&](const QJsonObject& map) { result.append(decode(map)); });
    return result;
  }
  template <class T>
  QCoro::Task<> setRecords(const char* listKey, const QList<T>& values,
                           const std::function<QJsonObject(const T&)>& encode) {
    QList<QJsonObject> maps;
    maps.reserve(values.size());
    for (const auto& value : values) maps.append(encode(value));
    return setRecordMaps(listKey, maps);
  }

  // Removes every key from the in-memory copy and empties the gallery list; on the disk both files go
  // with every generation, backup and temporary file of theirs.
  QCoro::Task<> clearAll();

  // The gallery list ("gallery_items"), kept in a journal of its own so that one picture more costs one
  // short append. Opened on first use; a list that an older version kept in the preference file moves
  // there then (initPersistence also drops the old key).
  RecordJournal& galleryJournal() const;

  // Whether the store's writes reach the disk; the interface listens to tell the user once.
  StoreHealth& health() const { return *m_store->health(); }

 private:
  // Calls `take` with every entry of the list that parses; an entry that throws in `take` or does not
  // parse is skipped and logged.
  void forEachRecord(const char* listKey, const std::function<void(const QJsonObject&)>& take) const;
  QCoro::Task<> setRecordMaps(const char* listKey, const QList<QJsonObject>& maps);

  std::unique_ptr<PreferenceStore> m_store;
  mutable std::unique_ptr<RecordJournal> m_galleryJournal;
  QString m_galleryDirectory;
  bool m_portMigrated;
  LocaleSwitcher m_localeSwitcher;
};

// Opens the store, switches to the stored (or the device's) language, migrates data of older versions,
// makes sure this installation has a consistent security context and a device name, and returns the
// service. Throws PreferenceStoreError when the store cannot be opened or a write fails, and the
// generator's error when a needed security context cannot be made.
QCoro::Task<std::shared_ptr<PersistenceService>> initPersistence(PersistenceOptions options = {});

// The computer's name, or "My Device" when it has none. Never fails.
QCoro::Task<QString> getDefaultAlias();

// Set at start-up with overrideWithShared(the result of initPersistence).
inline const state::Provider<PersistenceService> persistenceProvider =
    state::Provider<PersistenceService>::unset("persistenceProvider",
                                               QStringLiteral("persistenceProvider not initialized"));

}  // namespace calvane
