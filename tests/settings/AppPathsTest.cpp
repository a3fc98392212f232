/*
 * Checks that the application's identity decides the support folder, and that the gallery folder
 * lies inside it.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>

#include "common/AppPaths.h"

using namespace calvane;

TEST(AppPaths, GalleryLivesInTheApplicationSupportFolderNamedAfterTheApplication) {
  const QString organization = QCoreApplication::organizationName();
  const QString application = QCoreApplication::applicationName();
  setApplicationIdentity();
  const QString support = applicationSupportDirectory();
  const QString gallery = getGalleryDirectory();
  // The names are global to the process, so they are put back before the checks; the last check
  // also needs the former names in force.
  QCoreApplication::setOrganizationName(organization);
  QCoreApplication::setApplicationName(application);

  EXPECT_TRUE(support.endsWith(QDir::separator() + QStringLiteral("share") + QDir::separator() + "Calvane"))
      << support.toStdString();
  EXPECT_EQ(gallery, support + QDir::separator() + "Gallery");
  EXPECT_NE(applicationSupportDirectory(), support);  // the names decide the folder
}
