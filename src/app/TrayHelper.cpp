#include "app/TrayHelper.h"

#include <QIcon>
#include <QMenu>
#include <QImageReader>
#include <QPixmap>
#include <QSystemTrayIcon>

#include <exception>
#include <stdexcept>

#include "common/Log.h"
#include "common/Platform.h"
#include "i18n/LocaleSettings.h"

namespace calvane {

namespace {
const Logger kTray(QStringLiteral("TrayHelper"));

QString trayIconPath() {
  return checkPlatform({TargetPlatform::windows}) ? QStringLiteral(":/assets/img/app_icon.ico")
                                                  : QStringLiteral(":/assets/img/menubar-36.png");
}
// A PNG is read as one. QIcon's own reading of a file asks every image plugin what it might be, which
// loads them all before the first frame.
QIcon trayIcon(const QString& path) {
  if (!path.endsWith(QLatin1String(".png"))) return QIcon(path);
  QImageReader reader(path, "png");
  reader.setAutoDetectImageFormat(false);
  const QImage image = reader.read();
  return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}
}  // namespace

QString trayEntryName(TrayEntry entry) {
  return entry == TrayEntry::open ? QStringLiteral("open") : QStringLiteral("close");
}

QString toString(TrayEntry entry) { return QStringLiteral("TrayEntry.") + trayEntryName(entry); }

std::optional<TrayEntry> trayEntryMatches(const QString& key) {
  for (auto entry : {TrayEntry::open, TrayEntry::close})
    if (trayEntryName(entry) == key) return entry;
  return std::nullopt;
}

TrayHelper::TrayHelper(QObject* parent) : QObject(parent) {}
TrayHelper::~TrayHelper() { destroyTray(); }

bool TrayHelper::isAvailable() { return QSystemTrayIcon::isSystemTrayAvailable(); }

void TrayHelper::initTray() {
  try {
    buildTray();
  } catch (const std::exception& e) {
    destroyTray();
    kTray.warning(QStringLiteral("Failed to init tray"), QString::fromUtf8(e.what()));
  }
}

void TrayHelper::buildTray() {
  destroyTray();
  const QIcon icon = trayIcon(trayIconPath());
  if (icon.isNull()) throw std::runtime_error("tray icon asset missing: " + trayIconPath().toStdString());
  const auto texts = LocaleSettings::instance().currentTranslations();

  m_menu = std::make_unique<QMenu>();
  const auto addEntry = [this](TrayEntry entry, const QString& label) {
    QAction* action = m_menu->addAction(label);
    action->setData(trayEntryName(entry));
    connect(action, &QAction::triggered, this, [this, key = trayEntryName(entry)] { Q_EMIT menuItemClicked(key); });
  };
  addEntry(TrayEntry::open, texts->text(QStringLiteral("showApp")));
  addEntry(TrayEntry::close, texts->text(QStringLiteral("quit")));

  m_icon = std::make_unique<QSystemTrayIcon>(icon);
  m_icon->setContextMenu(m_menu.get());
  m_icon->setToolTip(texts->appName());
  connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    // A left click toggles the window; the context menu opens by itself on a right click.
    if (reason == QSystemTrayIcon::Trigger) Q_EMIT iconClicked();
  });
  m_icon->show();
  // The menu is drawn by the desktop, out of the window's reach: scripts read its language here.
  kTray.fine(QStringLiteral("Tray menu: %1").arg(menuLabels().join(QStringLiteral(" | "))));
}

void TrayHelper::destroyTray() {
  // The menu may be in the middle of delivering the click that led here (Quit): it and the icon go
  // once the event loop is back, the icon disappears at once.
  if (m_icon) {
    m_icon->hide();
    m_icon.release()->deleteLater();
  }
  if (m_menu) m_menu.release()->deleteLater();
}

QStringList TrayHelper::menuLabels() const {
  QStringList labels;
  if (m_menu)
    for (const QAction* action : m_menu->actions()) labels << action->text();
  return labels;
}

}  // namespace calvane
