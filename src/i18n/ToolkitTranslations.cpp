/*
 * Keeps at most one qtbase translator from this object installed in the application. apply() first
 * takes out the previous one, then loads and installs the new one, so a failed load leaves none
 * installed.
 */
#include "i18n/ToolkitTranslations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

#include "common/Log.h"

namespace calvane {

namespace {
const Logger& logger() {
  static const Logger instance(QStringLiteral("LocaleSettings"));
  return instance;
}
}  // namespace

ToolkitTranslations::ToolkitTranslations(QString directory)
    : m_directory(directory.isEmpty() ? QLibraryInfo::path(QLibraryInfo::TranslationsPath)
                                      : std::move(directory)) {}

ToolkitTranslations::~ToolkitTranslations() {
  // The application object may already be gone here; the translator itself is freed by m_installed
  // either way.
  if (m_installed && QCoreApplication::instance()) QCoreApplication::removeTranslator(m_installed.get());
}

bool ToolkitTranslations::apply(AppLocale locale) {
  if (m_installed) {
    QCoreApplication::removeTranslator(m_installed.get());
    m_installed.reset();
  }
  if (locale == AppLocale::en) return false;
  auto translator = std::make_unique<QTranslator>();
  if (!translator->load(toolkitLocale(locale), QStringLiteral("qtbase"), QStringLiteral("_"), m_directory)) {
    logger().fine(QStringLiteral("No toolkit texts for ") + localeTag(locale) + QStringLiteral(" in ") +
                  m_directory);
    return false;
  }
  // installTranslator() takes no ownership, so m_installed has to keep the translator alive while
  // it is installed.
  QCoreApplication::installTranslator(translator.get());
  m_installed = std::move(translator);
  return true;
}

}  // namespace calvane
