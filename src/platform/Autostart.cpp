#include "platform/Autostart.h"

#include <QCoreApplication>
#include <QDir>

#include <exception>

#include "common/Log.h"

#if defined(Q_OS_WIN)
#include "platform/windows/AutostartWin32.h"
#elif defined(Q_OS_LINUX)
#include "platform/linux/XdgAutostart.h"
#endif

namespace calvane {

namespace {

bool hasControlCharacter(const QString& text) {
  for (const QChar c : text)
    if (c.unicode() < 0x20 || c.unicode() == 0x7F) return true;
  return false;
}

const Logger& logger() {
  static const Logger logger(QStringLiteral("AutoStartHelper"));
  return logger;
}

}  // namespace

std::optional<QString> autostartRegistryValue(const QString& executablePath) {
  if (executablePath.isEmpty() || executablePath.contains(QLatin1Char('"')) || hasControlCharacter(executablePath))
    return std::nullopt;
  return QLatin1Char('"') + executablePath + QStringLiteral("\" ") + QLatin1String(kStartupArgument);
}

std::optional<QString> desktopEntryExecArgument(const QString& argument) {
  if (hasControlCharacter(argument)) return std::nullopt;
  QString quoted;
  quoted.reserve(argument.size() + 8);
  quoted += QLatin1Char('"');
  for (const QChar c : argument) {
    switch (c.unicode()) {
      case '"':
      case '`':
      case '$':
        // The quoting backslash, itself escaped for the key file's string type.
        quoted += QStringLiteral("\\\\");
        quoted += c;
        break;
      case '\\':
        quoted += QStringLiteral("\\\\\\\\");
        break;
      case '%':
        quoted += QStringLiteral("%%");
        break;
      default:
        quoted += c;
    }
  }
  quoted += QLatin1Char('"');
  return quoted;
}

std::optional<QString> autostartDesktopEntry(const QString& executablePath) {
  if (executablePath.isEmpty()) return std::nullopt;
  const auto program = desktopEntryExecArgument(executablePath);
  if (!program) return std::nullopt;
  return QStringLiteral("[Desktop Entry]\n"
                        "Type=Application\n"
                        "Name=%1\n"
                        "Exec=%2 %3\n"
                        "Terminal=false\n"
                        "X-GNOME-Autostart-enabled=true\n")
      .arg(QLatin1String(kAutostartEntryName), *program, QLatin1String(kStartupArgument));
}

QCoro::Task<bool> applyAutostart(bool enabled) {
  const QString executable = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
#if defined(Q_OS_WIN)
  const auto value = autostartRegistryValue(executable);
  if (!value) {
    logger().warning(QStringLiteral("Failed to save auto start in registry"),
                     QStringLiteral("The executable path cannot be quoted: ") + executable);
    co_return false;
  }
  const Win32Outcome outcome =
      applyRunKeyValue(QString::fromLatin1(kAutostartEntryName).toStdWString(), value->toStdWString(), enabled);
  if (!outcome.ok) {
    logger().warning(QStringLiteral("Failed to save auto start in registry"), QString::fromStdWString(outcome.error));
    co_return false;
  }
  co_return true;
#elif defined(Q_OS_LINUX)
  try {
    applyXdgAutostart(enabled, xdgAutostartFilePath(), executable);
    co_return true;
  } catch (const std::exception& e) {
    logger().warning(QStringLiteral("Failed to save auto start in registry"), QString::fromUtf8(e.what()));
    co_return false;
  }
#else
  (void)enabled;
  (void)executable;
  co_return false;
#endif
}

}  // namespace calvane
