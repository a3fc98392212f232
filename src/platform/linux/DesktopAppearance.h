#pragma once

#include <QColor>
#include <QDBusConnection>
#include <QDBusVariant>
#include <QObject>
#include <QVariant>
#include <optional>

namespace calvane {

// The desktop's light or dark preference and accent colour, as the desktop portal's settings offer
// them (namespace "org.freedesktop.appearance"). Read once when made, then followed through the
// portal's SettingChanged signal. Without a portal (no session bus, another desktop) both stay absent
// and the toolkit's palette decides.
class DesktopAppearance : public QObject {
  Q_OBJECT

 public:
  // The desktop's wish, when it states one.
  enum class Scheme { noPreference, dark, light };

  // Reads the current values from the portal on `bus`, waiting at most `timeoutMs` for each.
  explicit DesktopAppearance(QDBusConnection bus, int timeoutMs = 500, QObject* parent = nullptr);

  // The one of this process, on the session bus; made on first use.
  static DesktopAppearance& system();

  Scheme scheme() const { return m_scheme; }
  std::optional<QColor> accentColor() const { return m_accent; }

  // The portal's values, however deeply wrapped in variants: "color-scheme" is 1 for dark, 2 for light,
  // anything else no preference; "accent-color" is three doubles from 0 to 1 (red, green, blue), and
  // values outside that range mean no accent.
  static Scheme schemeOf(const QVariant& value);
  static std::optional<QColor> accentOf(const QVariant& value);

 Q_SIGNALS:
  // The scheme or the accent changed on the desktop.
  void changed();

 private Q_SLOTS:
  void onSettingChanged(const QString& space, const QString& key, const QDBusVariant& value);

 private:
  std::optional<QVariant> readOne(const QString& key, int timeoutMs);

  QDBusConnection m_bus;
  bool m_silent = false;
  Scheme m_scheme = Scheme::noPreference;
  std::optional<QColor> m_accent;
};

}  // namespace calvane
