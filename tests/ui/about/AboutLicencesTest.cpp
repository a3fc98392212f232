/*
 * Checks that the about page can show a full licence text for each component it lists, and that
 * its home link appears only when the build sets an address.
 */
#include <gtest/gtest.h>

#include "ui/about/AboutPageController.h"

namespace calvane {
namespace {

TEST(AboutLicences, EveryListedComponentCarriesItsPackagesLicenceText) {
  // An empty list would let the loop below pass without checking anything.
  ASSERT_FALSE(licensedComponents().isEmpty());
  for (const auto& component : licensedComponents()) {
    const QString text = licenceText(component);
    // A Debian copyright file names its holders and the licence's terms, not only a name.
    EXPECT_GT(text.size(), 500) << component.package.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("Copyright"), Qt::CaseInsensitive)) << component.package.toStdString();
  }
  AboutPageController about;
  EXPECT_EQ(about.components().size(), licensedComponents().size());
}

TEST(AboutLicences, TheHomeLinkShowsOnlyWhenTheBuildNamesAHomePage) {
  AboutPageController about;
  QList<QUrl> opened;
  about.openUrl = [&](const QUrl& url) { opened << url; };
  about.openHomePage();
  // The build decides which branch runs; without an address, openHomePage() must not call openUrl
  // at all.
  if (makerHomeUrl().isEmpty()) {
    EXPECT_FALSE(about.homeShown());
    EXPECT_TRUE(opened.isEmpty());
  } else {
    EXPECT_TRUE(about.homeShown());
    EXPECT_EQ(opened, QList<QUrl>{makerHomeUrl()});
  }
}

}  // namespace
}  // namespace calvane
