/*
 * Follows the desktop's colour scheme and accent colour through the XDG settings portal on D-Bus.
 * The constructor reads both values with blocking calls and then subscribes to the portal's change
 * signal, whose handler updates the same two members and emits changed(). Both paths share
 * schemeOf() and accentOf(), so a value is judged alike whether it was read or signalled.
 */
#include "platform/linux/DesktopAppearance.h"

#include <QDBusArgument>
#include <QDBusMessage>
#include <QDBusReply>

#include "common/Log.h"

namespace calvane {

namespace {

const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearance = QStringLiteral("org.freedesktop.appearance");
const QString kColorScheme = QStringLiteral("color-scheme");
const QString kAccentColor = QStringLiteral("accent-color");

const Logger& logger() {
  static const Logger instance(QStringLiteral("Theme"));
  return instance;
}

// The older Read call wraps its value in one more variant than ReadOne; signals carry one as well.
QVariant unwrap(QVariant value) {
  // A Read reply holding variant(variant(1)) takes two rounds to reach 1, a ReadOne reply takes
  // one. The limit of four bounds the work on a deeply nested value, which then stays wrapped.
  for (int depth = 0; depth < 4 && value.userType() == qMetaTypeId<QDBusVariant>(); ++depth) {
    value = qvariant_cast<QDBusVariant>(value).variant();
  }
  return value;
}

}  // namespace

DesktopAppearance::DesktopAppearance(QDBusConnection bus, int timeoutMs, QObject* parent)
    : QObject(parent), m_bus(std::move(bus)) {
  // Without a bus the members keep their initial values and no signal is awaited.
  if (!m_bus.isConnected()) return;
  if (const auto scheme = readOne(kColorScheme, timeoutMs)) m_scheme = schemeOf(*scheme);
  if (const auto accent = readOne(kAccentColor, timeoutMs)) m_accent = accentOf(*accent);
  // Subscribed after a first round trip: on a connection made a moment ago, a subscription made
  // before any call never heard a signal.
  m_bus.connect(QString(), kPortalPath, kSettingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant)));
}

DesktopAppearance& DesktopAppearance::system() {
  // Created on first use and never deleted, so it stays valid for callers during static
  // destruction.
  static DesktopAppearance* instance = new DesktopAppearance(QDBusConnection::sessionBus());
  return *instance;
}

std::optional<QVariant> DesktopAppearance::readOne(const QString& key, int timeoutMs) {
  // A portal that did not answer in time once is not waited for again at this start.
  if (m_silent) return std::nullopt;
  // The second round is reached only when ReadOne is an unknown method; any other error returns
  // from the first.
  for (const QString& method : {QStringLiteral("ReadOne"), QStringLiteral("Read")}) {
    QDBusMessage call =
        QDBusMessage::createMethodCall(kPortalService, kPortalPath, kSettingsInterface, method);
    call << kAppearance << key;
    const QDBusMessage reply = m_bus.call(call, QDBus::Block, timeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty()) {
      return unwrap(reply.arguments().constFirst());
    }
    const QString error = reply.errorName();
    if (error == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
        error == QLatin1String("org.freedesktop.DBus.Error.Timeout")) {
      // Makes the following readOne() return at once, so a silent portal costs the constructor one
      // timeout and not one for each value.
      m_silent = true;
    }
    // Only a portal without ReadOne is worth the older call; anything else means the value is not there.
    if (error != QLatin1String("org.freedesktop.DBus.Error.UnknownMethod")) {
      logger().fine(QStringLiteral("The desktop portal offers no ") + key + QStringLiteral(": ") + error);
      return std::nullopt;
    }
  }
  return std::nullopt;
}

// 1 means dark and 2 light; any other number, or a value that is not a number, counts as no
// preference.
DesktopAppearance::Scheme DesktopAppearance::schemeOf(const QVariant& value) {
  const QVariant plain = unwrap(value);
  bool ok = false;
  const uint number = plain.toUInt(&ok);
  if (!ok) return Scheme::noPreference;
  if (number == 1) return Scheme::dark;
  if (number == 2) return Scheme::light;
  return Scheme::noPreference;
}

std::optional<QColor> DesktopAppearance::accentOf(const QVariant& value) {
  const QVariant plain = unwrap(value);
  // Qt leaves a D-Bus structure undecoded as a QDBusArgument, so any other type cannot be a
  // colour.
  if (plain.userType() != qMetaTypeId<QDBusArgument>()) return std::nullopt;
  const QDBusArgument argument = qvariant_cast<QDBusArgument>(plain);
  // Checked before reading, because the extraction below expects exactly three doubles.
  if (argument.currentSignature() != QLatin1String("(ddd)")) return std::nullopt;
  double red = -1, green = -1, blue = -1;
  argument.beginStructure();
  argument >> red >> green >> blue;
  argument.endStructure();
  // Any part outside 0 to 1 rejects the whole colour: (1.2, 0, 0) gives no accent instead of a
  // clamped red. NaN fails both comparisons and is rejected too.
  const auto inRange = [](double part) { return part >= 0.0 && part <= 1.0; };
  if (!inRange(red) || !inRange(green) || !inRange(blue)) return std::nullopt;
  return QColor::fromRgbF(static_cast<float>(red), static_cast<float>(green), static_cast<float>(blue));
}

void DesktopAppearance::onSettingChanged(const QString& space, const QString& key,
                                         const QDBusVariant& value) {
  if (space != kAppearance) return;
  if (key == kColorScheme) {
    const Scheme scheme = schemeOf(value.variant());
    // A repeated signal with the same value stops here, so changed() is emitted only for a real
    // difference.
    if (scheme == m_scheme) return;
    m_scheme = scheme;
  } else if (key == kAccentColor) {
    const std::optional<QColor> accent = accentOf(value.variant());
    if (accent == m_accent) return;
    // An unusable colour arrives as nullopt and clears the earlier accent, which counts as a
    // change.
    m_accent = accent;
  } else {
    return;
  }
  Q_EMIT changed();
}

}  // namespace calvane
