#pragma once

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>
#include <set>

#include "i18n/AppLocale.h"
#include "i18n/Translations.h"

namespace calvane {

class TranslationProvider;

// Owns the loaded language tables, knows the current language, switches it and optionally follows the
// device's preferred languages. One process-wide instance; tests may build their own with fake sources.
class LocaleSettings : public QObject {
  Q_OBJECT
 public:
  // Returns a language file's bytes; throws (e.g. TranslationLoadError) when it cannot be read.
  using TableSource = std::function<QByteArray(AppLocale)>;
  // Returns the bytes of the key -> section layout; throws when it cannot be read.
  using LayoutSource = std::function<QByteArray()>;
  // The device's preferred locales, most preferred first, as BCP 47 tags.
  using DeviceLocaleSource = std::function<QStringList()>;

  struct Sources {
    TableSource table;
    LayoutSource layout;
    DeviceLocaleSource deviceLocales;
  };
  // The embedded resources and QLocale::system().uiLanguages().
  static Sources defaultSources();

  // Builds the English table at once (English is read synchronously).
  explicit LocaleSettings(Sources sources = defaultSources(), QObject* parent = nullptr);
  ~LocaleSettings() override;

  static LocaleSettings& instance();

  // The current language's table, or English while it is not loaded. Never fails, never waits.
  std::shared_ptr<const Translations> currentTranslations() const;
  AppLocale currentLocale() const { return m_current; }
  bool isRightToLeft() const { return calvane::isRightToLeft(m_current); }
  // True exactly when the last switch came from the device's languages.
  bool followDeviceLocale() const { return m_followDeviceLocale; }

  // Switches with following off. Throws (and changes nothing) when the table cannot be loaded.
  QCoro::Task<> setLocale(AppLocale locale);
  // AppLocaleMatcher::parse of the tag, then as setLocale.
  QCoro::Task<> setLocaleRaw(const QString& tag);
  // The best match of the device's languages, with following on.
  QCoro::Task<> useDeviceLocale();

  // Puts a table of the language into the map unless one is there or being built; a request while a
  // build runs returns at once without waiting for it.
  QCoro::Task<> loadLocale(AppLocale locale);
  // loadLocale for all 22 languages one after another in index order.
  QCoro::Task<> loadAllLocales();
  // Replaces the language's table in the map with one that carries `rule` (loading it first).
  QCoro::Task<> setPluralResolver(AppLocale locale, PluralRule rule);
  // The application's rule for every language but English and German, in index order (start-up).
  QCoro::Task<> installApplicationPluralRules();

  // A new table of the language; loads its file on first demand (asynchronously, at most once).
  QCoro::Task<std::shared_ptr<const Translations>> build(AppLocale locale, PluralRule rule = nullptr);
  // A new table at once; only for a language whose file is loaded already (throws otherwise).
  std::shared_ptr<const Translations> buildSync(AppLocale locale, PluralRule rule = nullptr) const;

  const std::map<AppLocale, std::shared_ptr<const Translations>>& translationMap() const { return m_map; }
  bool isLoading(AppLocale locale) const { return m_loading.count(locale) > 0; }
  bool isUnitLoaded(AppLocale locale) const { return m_units.count(locale) > 0; }

  QStringList deviceLocales() const;
  // Test seams for the process-wide instance.
  void setDeviceLocaleSource(DeviceLocaleSource source);
  void setTableSource(TableSource source);

  // The device's language list changed: while following, switch to its best match (nobody waits).
  void handleDeviceLocalesChanged();

 Q_SIGNALS:
  // A switch completed (also one to the language already current, and one that completes a load an
  // earlier switch had to show in English): readers of texts should read them again.
  void localeChanged();

 private:
  friend class TranslationProvider;
  void registerProvider(TranslationProvider* provider);
  void unregisterProvider(TranslationProvider* provider);

  QCoro::Task<> switchTo(AppLocale locale, bool follow);
  QCoro::Task<std::shared_ptr<const TranslationUnit>> loadUnit(AppLocale locale);
  std::shared_ptr<const TranslationUnit> readUnit(AppLocale locale) const;
  // Gives each of `locales` without texts yet a unit that reads its file at the first lookup: the
  // start-up builds twenty tables of which it shows one.
  void deferUnits(const QList<AppLocale>& locales);
  void refreshProviders(AppLocale locale);

  Sources m_sources;
  std::shared_ptr<const SectionLayout> m_layout;
  std::map<AppLocale, std::shared_ptr<const TranslationUnit>> m_units;
  std::map<AppLocale, std::shared_ptr<const Translations>> m_map;
  std::set<AppLocale> m_loading;
  AppLocale m_current = AppLocale::en;
  bool m_followDeviceLocale = false;
  QList<QPointer<TranslationProvider>> m_providers;
};

}  // namespace calvane
