#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

class QMenu;
class QSystemTrayIcon;

namespace calvane {

// The entries of the tray menu, in menu order; the name is also the menu item's key.
enum class TrayEntry { open, close };

QString trayEntryName(TrayEntry entry);  // "open"
QString toString(TrayEntry entry);       // "TrayEntry.open"
// The first entry whose name equals the clicked item's key.
std::optional<TrayEntry> trayEntryMatches(const QString& key);

// The tray icon with its menu and tooltip. initTray() may run any number of times (after a change of
// language): it replaces the icon, so there is never a second one.
class TrayHelper : public QObject {
  Q_OBJECT
 public:
  explicit TrayHelper(QObject* parent = nullptr);
  ~TrayHelper() override;

  // Icon, menu in the current language, tooltip. Never throws: failures are logged as
  // "Failed to init tray" on "TrayHelper" and the icon is left out.
  void initTray();
  void destroyTray();
  bool hasIcon() const { return m_icon != nullptr; }
  // Whether the desktop has somewhere to show a tray icon.
  static bool isAvailable();
  // The menu's item labels in order (for checks of the language).
  QStringList menuLabels() const;

 Q_SIGNALS:
  void iconClicked();
  void menuItemClicked(const QString& key);

 private:
  void buildTray();

  std::unique_ptr<QSystemTrayIcon> m_icon;
  std::unique_ptr<QMenu> m_menu;
};

}  // namespace calvane
