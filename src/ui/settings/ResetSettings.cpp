#include "ui/settings/ResetSettings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <exception>

#include "common/Log.h"
#include "common/SnackBar.h"
#include "i18n/LocaleSettings.h"
#include "settings/PersistenceService.h"

namespace calvane {

namespace {
const QString kLogger = QStringLiteral("ResetSettings");

QString catalogText(const char* key) {
  return LocaleSettings::instance().currentTranslations()->text(QString::fromUtf8(key));
}
}  // namespace

bool removeGalleryFolder(const QString& path) {
  const QFileInfo info(path);
  if (path.isEmpty() || !info.isAbsolute() || info.fileName() != QLatin1String("Gallery")) {
    Logger(kLogger).warning(QStringLiteral("Not a gallery folder, left as it is: %1").arg(path));
    return false;
  }
  if (info.isSymLink()) return QFile::remove(path);
  if (!info.isDir()) return false;
  return QDir(path).removeRecursively();
}

ResetSettings::ResetSettings(state::Container& container, ResetSettingsSeams seams)
    : m_persistence(container.readShared(persistenceProvider)),
      m_exit(container.readShared(appExitProvider)),
      m_seams(std::move(seams)) {}

QCoro::Task<bool> ResetSettings::run() {
  // Everything the flow needs lives in locals: the page that started it may be gone after the wait.
  const auto seams = m_seams;
  const auto persistence = m_persistence;
  const auto exit = m_exit;
  const bool confirmed = co_await seams.confirm(catalogText("resetSettings"), catalogText("resetSettingsWarning"));
  if (!confirmed || !seams.isShown()) co_return false;

  Logger(kLogger).info(QStringLiteral("Resetting all settings"));
  // The store first: when it cannot be cleared the pictures its gallery list names are still there.
  try {
    co_await persistence->clearAll();
  } catch (const std::exception& e) {
    // The store still holds everything: say so rather than quit as if it had worked.
    Logger(kLogger).warning(QStringLiteral("Failed to clear the settings"), QString::fromUtf8(e.what()));
    showErrorSnackBar(QString::fromUtf8(e.what()));
    co_return false;
  }
  // A folder that cannot be deleted (in use, permissions) does not stop the reset.
  removeGalleryFolder(persistence->galleryDirectory());
  Logger(kLogger).info(QStringLiteral("Settings reset, quitting"));
  if (exit->exitApp) {
    exit->exitApp();
  } else {
    QCoreApplication::quit();
  }
  co_return true;
}

}  // namespace calvane
