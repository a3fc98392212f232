/*
 * Gives typed access to the preference store and prepares that store at start-up. initPersistence
 * opens it, applies the stored language, migrates old layouts, makes sure a usable identity
 * exists, fills in an alias, logs refused values and then hands the store to a PersistenceService.
 * Getters check the kind and, where it matters, the range of the raw JSON value and fall back
 * without writing; setters pass their value on to the store. The gallery records live in a
 * separate journal file beside the store, opened on first use and filled once from the old list.
 */
#include "settings/PersistenceService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QSysInfo>
#include <limits>
#include <stdexcept>

#include "common/AppPaths.h"
#include "common/DecodeError.h"
#include "common/Log.h"
#include "common/RecordFields.h"
#include "i18n/LocaleSettings.h"
#include "model/FavoriteDevice.h"
#include "model/GalleryItem.h"
#include "settings/PreferenceKeys.h"

namespace calvane {

namespace {

// Built on first use, so logging does not depend on the order in which static objects of different
// source files are constructed.
const Logger& persistenceLog() {
  static const Logger logger(QStringLiteral("Persistence"));
  return logger;
}

QString key(const char* name) { return QString::fromLatin1(name); }

// A whole number of the JSON value, read with its full 64 bits; nullopt for anything else.
std::optional<qint64> wholeNumber(const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  // toInteger gives back its argument when the number has a fraction or does not fit, so the
  // smallest qint64 serves as the mark for "not whole" and cannot itself be read. 3.0 gives 3; 3.5
  // and the text "3" give nullopt.
  constexpr qint64 kNotWhole = std::numeric_limits<qint64>::min();
  const qint64 number = value.toInteger(kNotWhole);
  if (number == kNotWhole) return std::nullopt;
  return number;
}

std::optional<int> portNumber(const QJsonValue& value) {
  const auto number = wholeNumber(value);
  // The range is tested on the 64-bit number before narrowing: 4294967297 cut to 32 bits would
  // pass as port 1.
  if (!number || *number < 1 || *number > 65535) return std::nullopt;
  return static_cast<int>(*number);
}

int intOr(const QJsonValue& value, int fallback) {
  const auto number = wholeNumber(value);
  // Values outside int take the fallback instead of wrapping around.
  if (!number || *number < std::numeric_limits<int>::min() || *number > std::numeric_limits<int>::max()) {
    return fallback;
  }
  return static_cast<int>(*number);
}

// Strict about the kind: the number 1 or the text "true" gives the fallback.
bool boolOr(const QJsonValue& value, bool fallback) { return value.isBool() ? value.toBool() : fallback; }

// An empty text is still a text, so a stored "" comes back as "" and does not trigger the caller's
// default.
std::optional<QString> textOf(const QJsonValue& value) {
  if (!value.isString()) return std::nullopt;
  return value.toString();
}

std::optional<double> floatOf(const QJsonValue& value) {
  if (!value.isDouble()) return std::nullopt;
  return value.toDouble();
}

// A number in JSON's own spelling, for texts that are assembled by hand.
QString jsonNumber(double value) {
  // QJsonDocument prints arrays and objects, not bare values, so the number goes into an array of
  // one and the brackets are cut off: [12.5] becomes 12.5.
  QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  return QString::fromUtf8(text.mid(1, text.size() - 2));
}

// The stored form of a colour: 32-bit ARGB, each channel its component times 255, rounded.
qint64 argbOf(const QColor& color) { return static_cast<qint64>(color.rgba()); }

// Fills in just the functions the caller left empty, so one can be replaced and the others kept.
// Building the fallback merely creates lambdas; LocaleSettings::instance() is not reached until
// one of them is called. Applying this to a complete switcher changes nothing.
LocaleSwitcher completed(LocaleSwitcher given) {
  const LocaleSwitcher fallback = LocaleSwitcher::fromLocaleSettings();
  if (!given.setLocale) given.setLocale = fallback.setLocale;
  if (!given.useDeviceLocale) given.useDeviceLocale = fallback.useDeviceLocale;
  if (!given.setLocaleRaw) given.setLocaleRaw = fallback.setLocaleRaw;
  return given;
}

// A missing key yields an undefined value, which is not a string, so absent, wrongly typed and
// empty all give false.
bool hasText(const QJsonObject& values, const char* name) {
  const QJsonValue value = values.value(key(name));
  return value.isString() && !value.toString().isEmpty();
}

// The three parts of an identity as `values` holds them; nothing when one is missing or empty.
std::optional<StoredSecurityContext> identityIn(const QJsonObject& values) {
  if (!hasText(values, prefkeys::fingerprint) || !hasText(values, prefkeys::privateKey) ||
      !hasText(values, prefkeys::certificate))
    return std::nullopt;
  return StoredSecurityContext{values.value(key(prefkeys::privateKey)).toString(),
                               values.value(key(prefkeys::certificate)).toString(),
                               values.value(key(prefkeys::fingerprint)).toString()};
}

// The identity of the store's previous generation, read before any write of this start replaces it.
std::optional<StoredSecurityContext> previousIdentity(const PreferenceStore& store) {
  QFile file(PreferenceStore::previousGenerationPath(store.filePath()));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  // Unreadable JSON gives an empty object here, and identityIn then finds no parts, so a damaged
  // previous file counts the same as a missing one.
  return identityIn(QJsonDocument::fromJson(file.readAll()).object());
}

// A certificate whose fingerprint is not the stored one would be announced under an identity that no
// TLS check can confirm, so the server could never be trusted or started with it.
bool securityContextConsistent(const StoredSecurityContext& context) {
  try {
    // The digits are compared without regard to case. An exception while reading the certificate
    // counts as a mismatch, so that it leads to a repair instead of ending the start.
    return certificateFingerprint(context.certificate)
               .compare(context.certificateHash, Qt::CaseInsensitive) == 0;
  } catch (const std::exception&) {
    return false;
  }
}

bool securityContextUsable(const StoredSecurityContext& context, const SecurityContextCheck& check) {
  // The check is optional; without one, matching fingerprints are all that is asked of an
  // identity.
  if (!check) return true;
  try {
    return check(context);
  } catch (const std::exception&) {
    return false;
  }
}

// The context is taken by value so that it lives in the coroutine across the three awaited writes.
// The fingerprint goes last: if a first creation stops half-way, identityIn still misses a part
// and the next start creates a new identity.
QCoro::Task<> storeIdentity(PreferenceStore& store, StoredSecurityContext context) {
  co_await store.setValue(key(prefkeys::privateKey), context.privateKey);
  co_await store.setValue(key(prefkeys::certificate), context.certificate);
  co_await store.setValue(key(prefkeys::fingerprint), context.certificateHash);
}

QCoro::Task<> ensureSecurityContext(PreferenceStore& store, const SecurityContextGenerator& generate,
                                    const SecurityContextCheck& check,
                                    std::optional<StoredSecurityContext> previous) {
  // A copy, so it stays as read while the writes below change the store. Three outcomes follow:
  // missing parts lead to a new identity, a sound identity is left alone, and a damaged one is
  // replaced from the previous generation or, failing that, by a new one.
  const std::optional<StoredSecurityContext> stored = identityIn(store.values());
  if (!stored) {
    // Missing parts are a deliberate reset of the identity, never a damage to mend.
    const StoredSecurityContext context = generate();
    co_await storeIdentity(store, context);
    persistenceLog().info(QStringLiteral("Created a new security context with the fingerprint ") +
                          context.certificateHash);
    co_return;
  }
  QString damage;
  if (!securityContextConsistent(*stored)) {
    damage = QStringLiteral("The stored certificate does not match the stored fingerprint");
  } else if (!securityContextUsable(*stored, check)) {
    // A server that cannot load its own key would stay down on every start.
    damage = QStringLiteral("The stored private key or certificate is damaged");
  } else {
    co_return;
  }
  // The generation before the last write usually still holds the identity whole; going back to it
  // keeps every pairing, where a new identity would lose them all.
  if (previous && *previous != *stored && securityContextConsistent(*previous) &&
      securityContextUsable(*previous, check)) {
    // Reached when the previous identity differs from the stored one and passes both tests itself;
    // an equal one would carry the same damage.
    co_await storeIdentity(store, *previous);
    persistenceLog().warning(damage +
                             QStringLiteral("; went back to the security context of the previous "
                                            "generation, fingerprint ") +
                             previous->certificateHash);
    co_return;
  }
  // The last resort: peers that know the old fingerprint will meet a different one from now on.
  const StoredSecurityContext context = generate();
  co_await storeIdentity(store, context);
  persistenceLog().warning(damage + QStringLiteral("; creating a new security context, fingerprint ") +
                           context.certificateHash);
}

// The stored value as the file spells it, for a log line.
QString storedText(const QJsonValue& value) {
  // Printing through an array keeps JSON's quotes, so a port stored as the text "8080" can be told
  // from the number 8080 in the log.
  const QByteArray text = QJsonDocument(QJsonArray{value}).toJson(QJsonDocument::Compact);
  return escapeControlCharacters(QString::fromUtf8(text.mid(1, text.size() - 2)));
}

// The readers turn these values into their defaults without a word; the user who edited the file, or
// kept it from an older version, learns once per start what was refused and what is used instead.
void warnAboutRefusedSettings(const PreferenceStore& store, const ScanRangeCheck& checkRange) {
  const QJsonValue port = store.value(key(prefkeys::port));
  // Resolved in the same way as getPort does it, because the multicast message below names the
  // port that is really used when the TCP port was refused as well.
  const int portInUse = portNumber(port).value_or(kDefaultPort);
  if (!port.isUndefined() && !portNumber(port)) {
    persistenceLog().warning(
        QStringLiteral("The stored port %1 is not a port from 1 to 65535; using %2 instead")
            .arg(storedText(port))
            .arg(kDefaultPort));
  }
  const QJsonValue multicastPort = store.value(key(prefkeys::multicastPort));
  if (!multicastPort.isUndefined() && !portNumber(multicastPort)) {
    persistenceLog().warning(QStringLiteral("The stored multicast port %1 is not a port from 1 to 65535; "
                                            "announcing on the TCP port %2 instead")
                                 .arg(storedText(multicastPort))
                                 .arg(portInUse));
  }
  const QJsonValue range = store.value(key(prefkeys::scanIpRange));
  // An absent key is a normal state and gives no warning, as with both ports above.
  if (range.isUndefined()) return;
  // A value that is not a text is refused outright; a text is judged by the caller's check, whose
  // answer is the end of the sentence logged below. Without a check a text passes.
  const QString problem = !range.isString() ? QStringLiteral("is not a text")
                          : checkRange      ? checkRange(range.toString())
                                            : QString();
  if (problem.isEmpty()) return;
  persistenceLog().warning(QStringLiteral("The stored IP range %1 %2; no address range is scanned")
                               .arg(storedText(range), problem));
}

// Brings data of older versions up to the current layout; true when the port was moved.
QCoro::Task<bool> migrate(PreferenceStore& store) {
  const QColor seed = QColor::fromRgba(kDefaultPrimaryColor);
  // No version means a store that was not set up yet. It gets its first values and the current
  // version in one go; the port is left unwritten, since getPort supplies the default, and nothing
  // counts as moved.
  if (!store.contains(key(prefkeys::version))) {
    co_await store.setValue(key(prefkeys::primaryColor), argbOf(seed));
    co_await store.setValue(key(prefkeys::welcomeCompleted), false);
    co_await store.setValue(key(prefkeys::version), kCurrentStoreVersion);
    co_return false;
  }
  // A version of another kind than a number is taken for the oldest one.
  const qint64 version = wholeNumber(store.value(key(prefkeys::version))).value_or(0);
  // From version 2 on, a start that finds the welcome not completed marks it as completed.
  // Comparing with a JSON true also catches a missing value or one of another kind.
  if (version >= 2 && store.value(key(prefkeys::welcomeCompleted)) != QJsonValue(true)) {
    co_await store.setValue(key(prefkeys::welcomeCompleted), true);
  }
  // A store of version 1 passes through this block and the port step below; one of version 2 goes
  // to the port step directly.
  if (version < 2) {
    co_await store.setValue(key(prefkeys::primaryColor), argbOf(seed));
    co_await store.setValue(key(prefkeys::welcomeCompleted), false);
    for (const char* legacy :
         {prefkeys::windowPosX, prefkeys::windowPosY, prefkeys::windowWidth, prefkeys::windowHeight}) {
      // getWindowDimensions still falls back to these keys, so removing them makes the window
      // forget its old place and size.
      co_await store.remove(key(legacy));
    }
  }
  if (version >= 3) co_return false;

  bool portMigrated = false;
  const QJsonValue port = store.value(key(prefkeys::port));
  // Moves a port that is absent or still the former default; a number the user chose stays. A
  // value that is not a whole number stays as well and is reported later by
  // warnAboutRefusedSettings.
  if (port.isUndefined() || wholeNumber(port) == kFormerDefaultPort) {
    co_await store.setValue(key(prefkeys::port), kDefaultPort);
    portMigrated = true;
  }
  // Written after the other steps, so a migration that was interrupted runs again at the next
  // start.
  co_await store.setValue(key(prefkeys::version), kCurrentStoreVersion);
  co_return portMigrated;
}

}  // namespace

LocaleSwitcher LocaleSwitcher::fromLocaleSettings() {
  LocaleSwitcher switcher;
  switcher.setLocale = [](AppLocale locale) { return LocaleSettings::instance().setLocale(locale); };
  switcher.useDeviceLocale = [] { return LocaleSettings::instance().useDeviceLocale(); };
  // A coroutine of its own, so that the result of setLocaleRaw is dropped and the type fits. The
  // tag comes by value and is kept in the coroutine until the switch has finished.
  switcher.setLocaleRaw = [](QString tag) -> QCoro::Task<> {
    co_await LocaleSettings::instance().setLocaleRaw(tag);
  };
  return switcher;
}

// Takes over the store and the directory without reading or writing either; the preparation is the
// work of initPersistence. The switcher is completed here too, for a service that is constructed
// directly.
PersistenceService::PersistenceService(std::unique_ptr<PreferenceStore> store, QString galleryDirectory,
                                       bool portMigrated, LocaleSwitcher localeSwitcher)
    : m_store(std::move(store)),
      m_galleryDirectory(std::move(galleryDirectory)),
      m_portMigrated(portMigrated),
      m_localeSwitcher(completed(std::move(localeSwitcher))) {}

QString PersistenceService::getAlias() const {
  // The default covers a missing alias or one that is not a text.
  return textOf(m_store->value(key(prefkeys::alias))).value_or(QString::fromLatin1(kDefaultAlias));
}
QCoro::Task<> PersistenceService::setAlias(const QString& alias) {
  return m_store->setValue(key(prefkeys::alias), alias);
}

int PersistenceService::getPort() const {
  return portNumber(m_store->value(key(prefkeys::port))).value_or(kDefaultPort);
}
// Stores the number unchecked, as the other setters do. The range rule sits in the getter: after
// setPort(0), getPort answers kDefaultPort.
QCoro::Task<> PersistenceService::setPort(int port) { return m_store->setValue(key(prefkeys::port), port); }

bool PersistenceService::getMulticastScan() const {
  // Each switch has its default in its getter, and reading does not write it. A key that is absent
  // therefore follows the default of the running build.
  return boolOr(m_store->value(key(prefkeys::multicastScan)), true);
}
QCoro::Task<> PersistenceService::setMulticastScan(bool enabled) {
  return m_store->setValue(key(prefkeys::multicastScan), enabled);
}

bool PersistenceService::getMdnsScan() const { return boolOr(m_store->value(key(prefkeys::mdnsScan)), true); }
QCoro::Task<> PersistenceService::setMdnsScan(bool enabled) {
  return m_store->setValue(key(prefkeys::mdnsScan), enabled);
}

QString PersistenceService::getMulticastGroup() const {
  return textOf(m_store->value(key(prefkeys::multicastGroup)))
      .value_or(QString::fromLatin1(kDefaultMulticastGroup));
}
QCoro::Task<> PersistenceService::setMulticastGroup(const QString& group) {
  return m_store->setValue(key(prefkeys::multicastGroup), group);
}

QString PersistenceService::getShowToken() const {
  return textOf(m_store->value(key(prefkeys::showToken))).value_or(QString::fromLatin1(kDefaultShowToken));
}
QCoro::Task<> PersistenceService::setShowToken(const QString& token) {
  return m_store->setValue(key(prefkeys::showToken), token);
}

// nullopt stands for "no port of its own"; the start-up warning shows that announcing then uses
// the TCP port.
std::optional<int> PersistenceService::getMulticastPort() const {
  return portNumber(m_store->value(key(prefkeys::multicastPort)));
}
QCoro::Task<> PersistenceService::setMulticastPort(std::optional<int> port) {
  // Clearing removes the key instead of storing a null, so the getter finds it absent and gives
  // nullopt again.
  if (!port) return m_store->remove(key(prefkeys::multicastPort));
  return m_store->setValue(key(prefkeys::multicastPort), *port);
}

bool PersistenceService::getFullNetScan() const {
  return boolOr(m_store->value(key(prefkeys::fullNetScan)), true);
}
QCoro::Task<> PersistenceService::setFullNetScan(bool enabled) {
  return m_store->setValue(key(prefkeys::fullNetScan), enabled);
}

// Returns the text as stored, without judging it; whoever scans has to cope with a range that does
// not parse.
std::optional<QString> PersistenceService::getScanIpRange() const {
  return textOf(m_store->value(key(prefkeys::scanIpRange)));
}
QCoro::Task<> PersistenceService::setScanIpRange(std::optional<QString> range) {
  if (!range) return m_store->remove(key(prefkeys::scanIpRange));
  return m_store->setValue(key(prefkeys::scanIpRange), *range);
}

ThemeMode PersistenceService::getThemeMode() const {
  const auto name = textOf(m_store->value(key(prefkeys::themeMode)));
  // A name that themeModeFromName does not know is treated like a missing one.
  return name ? themeModeFromName(*name).value_or(ThemeMode::system) : ThemeMode::system;
}
QCoro::Task<> PersistenceService::setThemeMode(ThemeMode mode) {
  return m_store->setValue(key(prefkeys::themeMode), themeModeName(mode));
}

std::optional<QColor> PersistenceService::getPrimaryColor() const {
  const auto argb = wholeNumber(m_store->value(key(prefkeys::primaryColor)));
  // The value must fit 32 unsigned bits. Opaque white is stored as 4294967295, which is too large
  // for an int, hence the 64-bit reading; -1 is refused.
  if (!argb || *argb < 0 || *argb > 0xFFFFFFFFLL) return std::nullopt;
  // fromRgba keeps the alpha channel, which the plain QColor constructor for a QRgb ignores.
  return QColor::fromRgba(static_cast<QRgb>(*argb));
}
QCoro::Task<> PersistenceService::setPrimaryColor(std::optional<QColor> color) {
  // Without a key getPrimaryColor gives nullopt, not the seed colour that migrate writes into a
  // new store.
  if (!color) return m_store->remove(key(prefkeys::primaryColor));
  return m_store->setValue(key(prefkeys::primaryColor), argbOf(*color));
}

// nullopt matches what setLocale(nullopt) leaves behind: no tag, so the device's language applies.
std::optional<AppLocale> PersistenceService::getLocale() const {
  const auto tag = textOf(m_store->value(key(prefkeys::locale)));
  return tag ? appLocaleFromTag(*tag) : std::nullopt;
}
QCoro::Task<> PersistenceService::setLocale(std::optional<AppLocale> locale) {
  // The interface switches first: a language whose table cannot be loaded is never stored.
  PreferenceStore* store = m_store.get();
  // If the switcher throws, co_await passes the exception on and the line that changes the store
  // is not reached, so the stored tag stays the one in use before.
  if (!locale) {
    co_await m_localeSwitcher.useDeviceLocale();
    co_await store->remove(key(prefkeys::locale));
  } else {
    co_await m_localeSwitcher.setLocale(*locale);
    co_await store->setValue(key(prefkeys::locale), localeTag(*locale));
  }
}

int PersistenceService::getCaptureMode() const {
  // The number is not compared with a list of known modes, so the caller must handle one it does
  // not know.
  return intOr(m_store->value(key(prefkeys::captureMode)), 0);
}
QCoro::Task<> PersistenceService::setCaptureMode(int mode) {
  return m_store->setValue(key(prefkeys::captureMode), mode);
}

int PersistenceService::getGalleryZoom() const {
  return intOr(m_store->value(key(prefkeys::galleryZoom)), 0);
}
QCoro::Task<> PersistenceService::setGalleryZoom(int zoom) {
  return m_store->setValue(key(prefkeys::galleryZoom), zoom);
}

bool PersistenceService::getAutostart() const {
  return boolOr(m_store->value(key(prefkeys::autostart)), true);
}
QCoro::Task<> PersistenceService::setAutostart(bool enabled) {
  return m_store->setValue(key(prefkeys::autostart), enabled);
}

bool PersistenceService::getCloseToTray() const {
  return boolOr(m_store->value(key(prefkeys::closeToTray)), true);
}
QCoro::Task<> PersistenceService::setCloseToTray(bool enabled) {
  return m_store->setValue(key(prefkeys::closeToTray), enabled);
}

bool PersistenceService::getSaveRemoteCaptures() const {
  return boolOr(m_store->value(key(prefkeys::saveRemoteCaptures)), false);
}
QCoro::Task<> PersistenceService::setSaveRemoteCaptures(bool enabled) {
  return m_store->setValue(key(prefkeys::saveRemoteCaptures), enabled);
}

bool PersistenceService::getPreviewCaptures() const {
  return boolOr(m_store->value(key(prefkeys::previewCaptures)), true);
}
QCoro::Task<> PersistenceService::setPreviewCaptures(bool enabled) {
  return m_store->setValue(key(prefkeys::previewCaptures), enabled);
}

bool PersistenceService::getIncludeCursor() const {
  return boolOr(m_store->value(key(prefkeys::includeCursor)), true);
}
QCoro::Task<> PersistenceService::setIncludeCursor(bool enabled) {
  return m_store->setValue(key(prefkeys::includeCursor), enabled);
}

bool PersistenceService::getHideUnpaired() const {
  return boolOr(m_store->value(key(prefkeys::hideUnpaired)), false);
}
QCoro::Task<> PersistenceService::setHideUnpaired(bool enabled) {
  return m_store->setValue(key(prefkeys::hideUnpaired), enabled);
}

bool PersistenceService::getBlockUnpaired() const {
  return boolOr(m_store->value(key(prefkeys::blockUnpaired)), false);
}
QCoro::Task<> PersistenceService::setBlockUnpaired(bool enabled) {
  return m_store->setValue(key(prefkeys::blockUnpaired), enabled);
}

int PersistenceService::getHideDeviceTypes() const {
  // A set of bits held in one int; the default 0 has none set.
  return intOr(m_store->value(key(prefkeys::hideDeviceTypes)), 0);
}
QCoro::Task<> PersistenceService::setHideDeviceTypes(int bits) {
  return m_store->setValue(key(prefkeys::hideDeviceTypes), bits);
}

bool PersistenceService::getWelcomeCompleted() const {
  return boolOr(m_store->value(key(prefkeys::welcomeCompleted)), false);
}
// Takes no argument because the service only ever completes the welcome; the value false is
// written by migrate.
QCoro::Task<> PersistenceService::setWelcomeCompleted() {
  return m_store->setValue(key(prefkeys::welcomeCompleted), true);
}

WindowDimensions PersistenceService::getWindowDimensions() const {
  // The current form is one text holding a JSON object. It counts when all four numbers are there;
  // if the height is missing, x, y and width are ignored too and the older keys are tried.
  if (const auto text = textOf(m_store->value(key(prefkeys::windowDimensions)))) {
    const QJsonDocument document = QJsonDocument::fromJson(text->toUtf8());
    if (document.isObject()) {
      const QJsonObject bounds = document.object();
      const auto x = floatOf(bounds.value(QStringLiteral("x")));
      const auto y = floatOf(bounds.value(QStringLiteral("y")));
      const auto width = floatOf(bounds.value(QStringLiteral("width")));
      const auto height = floatOf(bounds.value(QStringLiteral("height")));
      if (x && y && width && height) return {QSizeF(*width, *height), QPointF(*x, *y)};
    }
  }
  const auto x = floatOf(m_store->value(key(prefkeys::windowPosX)));
  const auto y = floatOf(m_store->value(key(prefkeys::windowPosY)));
  const auto width = floatOf(m_store->value(key(prefkeys::windowWidth)));
  const auto height = floatOf(m_store->value(key(prefkeys::windowHeight)));
  WindowDimensions dimensions;
  // In the older keys size and position are independent: a width of 800 and a height of 600
  // without a stored position still give the size, and the position keeps its initial state.
  if (width && height) dimensions.size = QSizeF(*width, *height);
  if (x && y) dimensions.position = QPointF(*x, *y);
  return dimensions;
}

QCoro::Task<> PersistenceService::setWindowDimensions(QPointF position, QSizeF size) {
  // Assembled by hand: the members keep the order x, y, width, height, which a JSON object would sort.
  const QString text = QStringLiteral("{\"x\":%1,\"y\":%2,\"width\":%3,\"height\":%4}")
                           .arg(jsonNumber(position.x()), jsonNumber(position.y()), jsonNumber(size.width()),
                                jsonNumber(size.height()));
  // Stored as a text, not as an object, which is what getWindowDimensions parses. Position (10,
  // 20) and size 800 x 600 become {"x":10,"y":20,"width":800,"height":600}.
  return m_store->setValue(key(prefkeys::windowDimensions), text);
}

StoredSecurityContext PersistenceService::getSecurityContext() const {
  const auto privateKey = textOf(m_store->value(key(prefkeys::privateKey)));
  const auto certificate = textOf(m_store->value(key(prefkeys::certificate)));
  const auto fingerprint = textOf(m_store->value(key(prefkeys::fingerprint)));
  // After initPersistence the parts are there, because ensureSecurityContext fills what is missing
  // or empty. Getting here means they were removed since, for example by clearAll, or that the
  // service was built on an unprepared store.
  if (!privateKey || !certificate || !fingerprint) {
    throw PreferenceStoreError("The security context is not in the preference store");
  }
  return StoredSecurityContext{*privateKey, *certificate, *fingerprint};
}

// One damaged record never costs the user every other one. The log names the entry, never its content.
void PersistenceService::forEachRecord(const char* listKey, const std::function<void(const QJsonObject&)>& take) const {
  const QJsonValue stored = m_store->value(key(listKey));
  // Nothing stored yet is no damage, so it passes without a warning.
  if (stored.isUndefined() || stored.isNull()) return;
  if (!stored.isArray()) {
    persistenceLog().warning(QStringLiteral("Ignoring \"%1\": it is not a list").arg(key(listKey)));
    return;
  }
  const QJsonArray entries = stored.toArray();
  for (qsizetype index = 0; index < entries.size(); ++index) {
    // The try stands inside the loop, so an exception ends one entry and not the list. That
    // includes what `take` throws, which lets a caller reject a record by throwing from its own
    // decoding.
    try {
      const QJsonValue entry = entries.at(index);
      // Each record is a text that itself holds a JSON object, the form setRecordMaps writes; an
      // object placed directly in the list is skipped.
      if (!entry.isString()) throw DecodeError("the entry is not a text");
      take(json::parseObject(entry.toString().toUtf8()));
    } catch (const std::exception& e) {
      persistenceLog().warning(
          QStringLiteral("Skipping entry %1 of \"%2\": it does not decode").arg(index).arg(key(listKey)),
          escapeControlCharacters(QString::fromUtf8(e.what())));
    }
  }
}

// The counterpart of forEachRecord: it replaces the whole list, so a caller changing one record
// must pass the others along. A record {"a":1} is stored as the text "{\"a\":1}", and an empty
// list is stored as an empty array.
QCoro::Task<> PersistenceService::setRecordMaps(const char* listKey, const QList<QJsonObject>& maps) {
  QJsonArray entries;
  for (const auto& map : maps) {
    entries.append(QString::fromUtf8(QJsonDocument(map).toJson(QJsonDocument::Compact)));
  }
  return m_store->setValue(key(listKey), entries);
}

QCoro::Task<> PersistenceService::clearAll() {
  // Fetched before the store is cleared, because opening the journal for the first time may have
  // to read the old gallery list and the file path from the store.
  RecordJournal& gallery = galleryJournal();
  co_await m_store->clear();
  co_await gallery.clear();
}

RecordJournal& PersistenceService::galleryJournal() const {
  if (m_galleryJournal) return *m_galleryJournal;
  // The journal lies in the folder of the preference file, so a store opened at another path gets
  // a journal of its own.
  const QString path =
      QFileInfo(m_store->filePath()).dir().filePath(QString::fromLatin1(kGalleryJournalFileName));
  const QJsonValue legacy = m_store->value(key(prefkeys::galleryItems));
  // The old list is used just while no journal file exists. Once there is one, its records are
  // newer, and seeding again would bring back what was changed or deleted since.
  if (!QFileInfo::exists(path) && !legacy.isUndefined()) {
    QList<QJsonObject> maps;
    // Undecodable entries are skipped and logged here, so they do not reach the journal.
    forEachRecord(prefkeys::galleryItems, [&](const QJsonObject& map) { maps.append(map); });
    m_galleryJournal = RecordJournal::seed(path, std::move(maps));
  } else {
    m_galleryJournal = RecordJournal::open(path);
  }
  // The journal reports into the same health object as the store, so trouble with either file
  // shows up in one place.
  m_galleryJournal->setHealth(m_store->health());
  return *m_galleryJournal;
}

QCoro::Task<std::shared_ptr<PersistenceService>> initPersistence(PersistenceOptions options) {
  // Tested before a file is opened or created. As this is a coroutine, the exception reaches the
  // caller when the task is awaited.
  if (!options.securityContextGenerator) {
    throw std::invalid_argument("initPersistence needs a security context generator");
  }
  const QString storePath =
      options.storePath.isEmpty()
          ? QDir(applicationSupportDirectory()).filePath(QString::fromLatin1(kPreferenceFileName))
          : options.storePath;
  std::unique_ptr<PreferenceStore> store = PreferenceStore::open(storePath);
  LocaleSwitcher localeSwitcher = completed(std::move(options.localeSwitcher));

  // The tag goes on as stored, without the parsing that getLocale does. Nothing is written in this
  // step, so the previous generation read below is still the one that the last run left.
  if (const auto tag = textOf(store->value(key(prefkeys::locale)))) {
    co_await localeSwitcher.setLocaleRaw(*tag);
  } else {
    co_await localeSwitcher.useDeviceLocale();
  }

  // Read before the migration writes: each write makes the file as it stands the previous generation.
  std::optional<StoredSecurityContext> previous = previousIdentity(*store);
  // Must come after previousIdentity: its writes would push the older file out, and with it the
  // identity that could be restored.
  const bool portMigrated = co_await migrate(*store);

  co_await ensureSecurityContext(*store, options.securityContextGenerator, options.securityContextCheck,
                                 std::move(previous));

  // Fills in a missing alias or one of the wrong kind; an empty text stays. Because the host name
  // is stored once, renaming the computer later does not change the alias.
  if (!textOf(store->value(key(prefkeys::alias)))) {
    const QString alias = co_await getDefaultAlias();
    co_await store->setValue(key(prefkeys::alias), alias);
  }

  // Runs after the migration, so it judges the values that this run will use and not a port that
  // was just moved.
  warnAboutRefusedSettings(*store, options.scanRangeCheck);

  QString galleryDirectory =
      options.galleryDirectory.isEmpty() ? getGalleryDirectory() : options.galleryDirectory;
  // The store changes hands here; from now on it is reached through the service, and the local
  // pointer is empty.
  auto service = std::make_shared<PersistenceService>(std::move(store), std::move(galleryDirectory),
                                                      portMigrated, std::move(localeSwitcher));
  // The gallery list of older versions moves to its own file; the old key goes once the file holds it.
  if (service->store().contains(key(prefkeys::galleryItems)) && service->galleryJournal().written()) {
    persistenceLog().info(QStringLiteral("Moved the gallery list to ") + service->galleryJournal().path());
    // Removed once written() confirms the new file. Otherwise the old list stays in the store, and
    // the next start seeds from it again if there is still no journal file.
    co_await service->store().remove(key(prefkeys::galleryItems));
  }
  co_return service;
}

QCoro::Task<QString> getDefaultAlias() {
  // A computer without a host name gets the fixed default, so the alias stored from here is not
  // empty through a missing name.
  const QString name = QSysInfo::machineHostName();
  co_return name.isEmpty() ? QString::fromLatin1(kDefaultAlias) : name;
}

}  // namespace calvane
