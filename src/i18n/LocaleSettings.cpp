/*
 * Loads the texts of the languages, builds lookup tables from them and switches the interface from
 * one to another. m_units holds the texts and m_map the finished tables, each made of its own
 * unit, the English unit and the section layout. The constructor puts English into both maps, and
 * later code relies on finding it there. A switch goes through loadLocale, build and loadUnit
 * before it changes the current language and tells the readers. Coroutines that use members after
 * a wait check a QPointer first, as this object may be destroyed meanwhile.
 */
#include "i18n/LocaleSettings.h"

#include <QCoroFuture>
#include <QFile>
#include <QtConcurrent/QtConcurrentMap>

#include <utility>
#include <vector>

#include "common/Log.h"
#include "common/Utils.h"
#include "i18n/TranslationProvider.h"

namespace calvane {

namespace {

const Logger kLog(QStringLiteral("LocaleSettings"));

QByteArray readResource(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw TranslationLoadError(("Cannot read " + path).toStdString());
  return file.readAll();
}

}  // namespace

LocaleSettings::Sources LocaleSettings::defaultSources() {
  return Sources{
      [](AppLocale locale) { return readResource(translationAssetPath(locale)); },
      [] { return readResource(QStringLiteral(":/assets/i18n/sections.json")); },
      [] { return AppLocaleMatcher::systemPreferredLocales(); },
  };
}

// The order matters: buildSync needs both the layout and the English unit. If either cannot be
// read, the failure is logged and an empty object takes its place, so construction still
// completes.
LocaleSettings::LocaleSettings(Sources sources, QObject* parent) : QObject(parent), m_sources(std::move(sources)) {
  try {
    m_layout = std::make_shared<const SectionLayout>(SectionLayout::parse(m_sources.layout()));
  } catch (const std::exception& e) {
    kLog.warning(QStringLiteral("Section layout unavailable; every key reads from the root"), QString::fromUtf8(e.what()));
    m_layout = std::make_shared<const SectionLayout>();
  }
  // English is part of the program and must be there before anything reads a text.
  try {
    m_units[AppLocale::en] = readUnit(AppLocale::en);
  } catch (const std::exception& e) {
    kLog.severe(QStringLiteral("English texts unavailable"), QString::fromUtf8(e.what()));
    m_units[AppLocale::en] = std::make_shared<const TranslationUnit>();
  }
  m_map[AppLocale::en] = buildSync(AppLocale::en);
}

LocaleSettings::~LocaleSettings() = default;

LocaleSettings& LocaleSettings::instance() {
  // Never destroyed: texts may be read until the very end of the process.
  static LocaleSettings* settings = new LocaleSettings();
  return *settings;
}

// The current language lacks a table when a switch found its load already running, because
// loadLocale then returns at once. The caller shares ownership, so its table survives when
// setPluralResolver replaces the one in the map.
std::shared_ptr<const Translations> LocaleSettings::currentTranslations() const {
  const auto it = m_map.find(m_current);
  return it != m_map.end() ? it->second : m_map.at(AppLocale::en);
}

QCoro::Task<> LocaleSettings::setLocale(AppLocale locale) { co_await switchTo(locale, false); }

// The tag is parsed before the first suspension, so the reference is not needed afterwards. A
// malformed tag switches to English instead of failing.
QCoro::Task<> LocaleSettings::setLocaleRaw(const QString& tag) {
  co_await switchTo(AppLocaleMatcher::parse(tag), false);
}

QCoro::Task<> LocaleSettings::useDeviceLocale() {
  co_await switchTo(AppLocaleMatcher::findDeviceLocale(deviceLocales()), true);
}

QCoro::Task<> LocaleSettings::switchTo(AppLocale locale, bool follow) {
  QPointer self(this);
  // A failed load leaves the language, the providers and the follow flag as they were.
  co_await loadLocale(locale);
  if (!self) co_return;
  // State comes first, then the providers, then the signal, so whoever reads the current language
  // in refresh or in a slot already gets the new one.
  m_current = locale;
  m_followDeviceLocale = follow;
  refreshProviders(locale);
  Q_EMIT localeChanged();
}

void LocaleSettings::handleDeviceLocalesChanged() {
  if (!m_followDeviceLocale) return;
  const AppLocale locale = AppLocaleMatcher::findDeviceLocale(deviceLocales());
  // Nobody awaits this switch, so its failure can only be logged.
  [](QPointer<LocaleSettings> self, AppLocale target) -> QCoro::Task<> {
    // The lambda must not capture anything: it is a temporary that is gone once the coroutine
    // suspends, while its parameters live on in the coroutine frame.
    try {
      co_await self->switchTo(target, true);
    } catch (const std::exception& e) {
      kLog.warning(QStringLiteral("Switching to the device language ") + localeTag(target) + QStringLiteral(" failed"),
                   QString::fromUtf8(e.what()));
    }
  }(QPointer(this), locale);
}

QCoro::Task<> LocaleSettings::loadLocale(AppLocale locale) {
  if (m_map.count(locale) || m_loading.count(locale)) co_return;
  // Set before the first suspension, so a second request for the language turns back at the check
  // above instead of building it again.
  m_loading.insert(locale);
  QPointer self(this);
  std::shared_ptr<const Translations> table;
  try {
    table = co_await build(locale);
  } catch (...) {
    // Without this a failed language would count as loading for good and never be tried again.
    // build also throws when this object was destroyed, hence the test of self.
    if (self) m_loading.erase(locale);
    throw;
  }
  if (!self) co_return;
  // A table stored meanwhile (one with a plural rule) is newer than this plain one.
  if (!m_map.count(locale)) m_map[locale] = std::move(table);
  m_loading.erase(locale);
}

QCoro::Task<> LocaleSettings::loadAllLocales() {
  QPointer self(this);
  for (AppLocale locale : allAppLocales()) {
    co_await loadLocale(locale);
    if (!self) co_return;
  }
  // The caller shows every table's own name: the texts the start-up left unread are read side by side
  // on the worker pool, not one after another at the first frame of that list.
  std::vector<std::shared_ptr<const TranslationUnit>> units;
  // The copied pointers keep the units alive and spare the workers any access to m_units, which
  // may change or vanish while they run.
  for (const auto& [locale, unit] : m_units) units.push_back(unit);
  co_await QtConcurrent::map(units, [](const std::shared_ptr<const TranslationUnit>& unit) { unit->load(); });
}

QCoro::Task<> LocaleSettings::setPluralResolver(AppLocale locale, PluralRule rule) {
  QPointer self(this);
  co_await loadLocale(locale);
  if (!self) co_return;
  auto table = co_await build(locale, rule);
  if (!self) co_return;
  // Replaces a plain table if there is one. No signal is emitted, so readers meet the rule only
  // when they next ask for the table.
  m_map[locale] = std::move(table);
}

QCoro::Task<> LocaleSettings::installApplicationPluralRules() {
  QPointer self(this);
  QList<AppLocale> locales;
  for (AppLocale locale : allAppLocales()) {
    if (locale != AppLocale::en && locale != AppLocale::de) locales.append(locale);
  }
  // Must come before the loop: loadUnit then finds a unit for each of the twenty languages and
  // does not read the files itself.
  deferUnits(locales);
  for (AppLocale locale : std::as_const(locales)) {
    co_await setPluralResolver(locale, &pluralFallbackResolver);
    if (!self) co_return;
  }
}

void LocaleSettings::deferUnits(const QList<AppLocale>& locales) {
  const std::shared_ptr<const TranslationUnit> english = m_units.at(AppLocale::en);
  for (AppLocale locale : locales) {
    if (m_units.count(locale)) continue;
    // The lambda holds copies instead of this object, since it may run on a worker thread through
    // loadAllLocales or after setTableSource has changed the source. From here on isUnitLoaded is
    // true although the file may still be unread.
    m_units[locale] = TranslationUnit::deferred([source = m_sources.table, english, locale] {
      try {
        return TranslationUnit::parse(source(locale), english.get());
      } catch (const std::exception& e) {
        kLog.warning(QStringLiteral("The texts of %1 cannot be read; it shows English").arg(localeTag(locale)),
                     QString::fromUtf8(e.what()));
        // An exception would surface in the middle of a text lookup, so a failure gives an empty
        // unit here. In loadUnit it reaches the caller instead.
        return TranslationUnit();
      }
    });
  }
}

// Stores no table in m_map; loadLocale and setPluralResolver do that with the result.
QCoro::Task<std::shared_ptr<const Translations>> LocaleSettings::build(AppLocale locale, PluralRule rule) {
  QPointer self(this);
  auto unit = co_await loadUnit(locale);
  // The caller expects a table, so destruction is reported by an exception and not by a plain
  // return as in loadLocale.
  if (!self) throw TranslationLoadError("Language settings were destroyed while loading");
  co_return std::make_shared<const Translations>(TranslationMeta{locale, rule}, std::move(unit),
                                                 m_units.at(AppLocale::en), m_layout);
}

std::shared_ptr<const Translations> LocaleSettings::buildSync(AppLocale locale, PluralRule rule) const {
  const auto unit = m_units.find(locale);
  if (unit == m_units.end())
    throw TranslationLoadError(("Texts of " + localeTag(locale) + " are not loaded").toStdString());
  return std::make_shared<const Translations>(TranslationMeta{locale, rule}, unit->second, m_units.at(AppLocale::en),
                                              m_layout);
}

QCoro::Task<std::shared_ptr<const TranslationUnit>> LocaleSettings::loadUnit(AppLocale locale) {
  // Copies: `co_return` of the stored pointer itself would move it out of the map (docs/DEVELOPING.md).
  using Unit = std::shared_ptr<const TranslationUnit>;
  if (const auto it = m_units.find(locale); it != m_units.end()) co_return Unit(it->second);
  QPointer self(this);
  // Reading and parsing happen on a later turn of the event loop, never inside the caller's turn.
  co_await delayMillis(0);
  if (!self) throw TranslationLoadError("Language settings were destroyed while loading");
  // Another request may have loaded the same file while this one waited.
  if (const auto it = m_units.find(locale); it != m_units.end()) co_return Unit(it->second);
  // Nothing suspends between the check above and the store below, so two waiting requests cannot
  // both read the file. A failed read throws before the map is touched, and a later request tries
  // again.
  auto unit = readUnit(locale);
  m_units[locale] = unit;
  co_return unit;
}

std::shared_ptr<const TranslationUnit> LocaleSettings::readUnit(AppLocale locale) const {
  const auto english = m_units.find(AppLocale::en);
  // English is read before m_units has it and so gets a null pointer; the other languages are
  // parsed with the English unit at hand.
  const TranslationUnit* keysOf = english == m_units.end() ? nullptr : english->second.get();
  return std::make_shared<const TranslationUnit>(TranslationUnit::parse(m_sources.table(locale), keysOf));
}

// With no source set the list is empty, for which findDeviceLocale answers English.
QStringList LocaleSettings::deviceLocales() const {
  return m_sources.deviceLocales ? m_sources.deviceLocales() : QStringList{};
}

void LocaleSettings::setDeviceLocaleSource(DeviceLocaleSource source) { m_sources.deviceLocales = std::move(source); }

// Affects later reads only: loaded units keep their texts, and deferred ones keep the source they
// copied.
void LocaleSettings::setTableSource(TableSource source) { m_sources.table = std::move(source); }

// The provider is not owned. Once destroyed, its entry turns null, is skipped by refreshProviders
// and goes with the next unregisterProvider.
void LocaleSettings::registerProvider(TranslationProvider* provider) { m_providers.append(QPointer(provider)); }

void LocaleSettings::unregisterProvider(TranslationProvider* provider) {
  m_providers.removeIf([provider](const QPointer<TranslationProvider>& p) { return !p || p == provider; });
}

void LocaleSettings::refreshProviders(AppLocale locale) {
  // Loops over a copy, as a refresh may register or unregister providers and so change the list.
  // The test below catches a provider destroyed by an earlier refresh.
  const auto providers = m_providers;
  for (const auto& provider : providers)
    if (provider) provider->refresh(locale);
}

}  // namespace calvane
