#include <QGuiApplication>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "common/Log.h"

// Every test executable runs with a Qt application (offscreen) and an isolated application-support
// folder, so tests never touch a real user's preferences.
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
  QStandardPaths::setTestModeEnabled(true);
  QGuiApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("CalvaneTests"));
  QCoreApplication::setApplicationName(QStringLiteral("calvane-tests"));
  calvane::logging::installQtMessageHandler();
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
