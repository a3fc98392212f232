/*
 * Keeps a desktop entry in the user's autostart folder in step with a setting. The two path
 * functions work out where the entry belongs, while applyXdgAutostart() works on whatever path it
 * is given and compares before it writes. Failures surface as exceptions, so a normal return means
 * the entry is in the wanted state.
 */
#include "platform/linux/XdgAutostart.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <stdexcept>

#include "platform/Autostart.h"

namespace calvane {

namespace {

[[noreturn]] void fail(const QString& reason) { throw std::runtime_error(reason.toStdString()); }

}  // namespace

QString xdgAutostartDirectory() {
  const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
  const QString base = !configHome.isEmpty() && QDir::isAbsolutePath(configHome)
                           ? configHome
                           : QDir(QDir::homePath()).filePath(QStringLiteral(".config"));
  return QDir::cleanPath(QDir(base).filePath(QStringLiteral("autostart")));
}

QString xdgAutostartFilePath() {
  return QDir(xdgAutostartDirectory()).filePath(QString::fromLatin1(kAutostartEntryName).toLower() +
                                                QStringLiteral(".desktop"));
}

void applyXdgAutostart(bool enabled, const QString& entryPath, const QString& executablePath) {
  QFile existing(entryPath);
  if (!enabled) {
    // A file that is already absent counts as success, so disabling twice is harmless.
    if (existing.exists() && !existing.remove()) fail(QStringLiteral("Cannot remove %1: %2").arg(entryPath, existing.errorString()));
    return;
  }

  const auto entry = autostartDesktopEntry(executablePath);
  if (!entry) fail(QStringLiteral("The executable path cannot be written into a desktop entry: ") + executablePath);
  const QByteArray bytes = entry->toUtf8();
  // An unreadable file falls through to the rewrite just as a differing one does.
  if (existing.open(QIODevice::ReadOnly) && existing.readAll() == bytes) return;
  existing.close();

  const QString folder = QFileInfo(entryPath).absolutePath();
  if (!QDir().mkpath(folder)) fail(QStringLiteral("Cannot create the folder ") + folder);
  QSaveFile file(entryPath);
  if (!file.open(QIODevice::WriteOnly)) fail(QStringLiteral("Cannot write %1: %2").arg(entryPath, file.errorString()));
  // A short write skips commit(), and QSaveFile then drops its temporary file, leaving the old
  // entry untouched.
  if (file.write(bytes) != bytes.size() || !file.commit())
    fail(QStringLiteral("Cannot write %1: %2").arg(entryPath, file.errorString()));
}

}  // namespace calvane
