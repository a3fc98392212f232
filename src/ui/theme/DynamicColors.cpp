/*
 * Reads the system's colours through two replaceable callbacks and makes a light scheme from the
 * first one that delivers. systemDynamicColorsSource picks the callbacks at compile time for the
 * platform; getDynamicColors tries the core palette, then the accent colour, and reports each find
 * or failure as a line of text.
 */
#include "ui/theme/DynamicColors.h"

#include <cstdio>
#include <exception>

#if defined(_WIN32)
#include "platform/windows/DynamicColorsWindows.h"
#elif defined(Q_OS_LINUX)
#include "platform/linux/DesktopAppearance.h"
#endif

namespace calvane {

namespace {

// The diagnostics go to standard output as plain lines, not through the loggers: they are printed
// before logging is set up for the views.
void printLine(const QString& line) {
  // The converted bytes belong to a temporary that lives until the end of this statement, so the
  // pointer must not be stored for later use.
  std::fputs(qPrintable(line + QLatin1Char('\n')), stdout);
  // Pushes the line out at once, even when standard output is a pipe and would otherwise be
  // buffered.
  std::fflush(stdout);
}

const QString kTag = QStringLiteral("[DynamicColor] ");

// The text of the exception being handled.
QString currentErrorText() {
  // Rethrows the current exception to learn its type, so this may be called only from inside a
  // catch handler; with no exception active, `throw;` ends the program.
  try {
    throw;
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

}  // namespace

#if defined(Q_OS_LINUX)
std::optional<color::Argb> accentFrom(const DesktopAppearance& appearance) {
  const std::optional<QColor> accent = appearance.accentColor();
  if (!accent) return std::nullopt;
  // Forces the alpha byte to ff and leaves the colour bytes alone: 0x803366cc becomes 0xff3366cc.
  return static_cast<color::Argb>(accent->rgba()) | 0xff000000u;
}
#endif

DynamicColorsSource systemDynamicColorsSource() {
  DynamicColorsSource source;
  // Present but empty-handed on every platform, so with this source the accent colour decides.
  source.corePalette = [] { return std::optional<SchemePalettes>(); };
#if defined(_WIN32)
  source.accentColor = [] { return win::readSystemAccentColor(); };
#elif defined(Q_OS_LINUX)
  source.accentColor = [] { return accentFrom(DesktopAppearance::system()); };
#else
  source.accentColor = [] { return std::optional<color::Argb>(); };
#endif
  return source;
}

std::optional<DynamicColors> getDynamicColors(const DynamicColorsSource& source,
                                              const std::function<void(const QString&)>& print) {
  const std::function<void(const QString&)> out = print ? print : printLine;
  if (source.corePalette) {
    // Building the scheme is inside the try as well, so a failure there is reported and the accent
    // colour still gets its turn.
    try {
      if (auto palettes = source.corePalette()) {
        out(kTag + QStringLiteral("Core palette detected."));
        return DynamicColors{colorSchemeFromPalettes(*palettes, Brightness::light)};
      }
    } catch (...) {
      out(kTag + QStringLiteral("Failed to obtain core palette: ") + currentErrorText());
    }
  }
  if (source.accentColor) {
    try {
      if (auto accent = source.accentColor()) {
        out(kTag + QStringLiteral("Accent color detected."));
        // The system-derived seed is this scheme's primary, not the accent itself.
        return DynamicColors{tonalSpotScheme(*accent, Brightness::light)};
      }
    } catch (...) {
      out(kTag + QStringLiteral("Failed to obtain accent color: ") + currentErrorText());
    }
  }
  return std::nullopt;
}

}  // namespace calvane
