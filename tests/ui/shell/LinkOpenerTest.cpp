/*
 * Checks where a link ends up: bundled documents become a page on the navigator, other addresses
 * go to a callback that stands in for the browser. The callback's return value says whether a
 * browser took the address, and false leads to an error notice.
 */
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "ui/shell/LinkOpener.h"
#include "ui/shell/Navigator.h"
#include "ui/shell/SnackBarPresenter.h"

namespace calvane {
namespace {

TEST(LinkOpenerTest, BundledDocumentsOpenInsideTheApplicationUnderTheirTitle) {
  Navigator navigator;
  navigator.attachHost();
  int external = 0;
  // Reports success, so a document sent outside by mistake shows only in the count, which must
  // stay 0.
  LinkOpener opener(navigator, [&](const QUrl&) { return ++external, true; });
  struct Case {
    QUrl document;
    const char* title;
  };
  const Case cases[] = {{kCaptureGuideDocument, "Need help?"},
                        {kTermsOfUseDocument, "Terms of Use"},
                        {kPrivacyPolicyDocument, "Privacy Policy"}};
  for (const auto& c : cases) {
    QSignalSpy opened(&navigator, &Navigator::routeOpened);
    opener.open(c.document);
    ASSERT_EQ(opened.count(), 1) << c.title;
    // The signal carries id, kind, source and properties, in that order.
    EXPECT_EQ(opened[0][2].toUrl(), bundledTextPage()) << c.title;
    const QVariantMap properties = opened[0][3].toMap();
    EXPECT_EQ(properties.value(QStringLiteral("pageTitle")).toString(), QString::fromUtf8(c.title));
    // The text is the bundled one, headed like the page.
    EXPECT_TRUE(properties.value(QStringLiteral("text")).toString().startsWith(QStringLiteral("# "))) << c.title;
  }
  EXPECT_EQ(external, 0);
  navigator.detachHost();
}

TEST(LinkOpenerTest, AnAddressNoBrowserTakesShowsANotice) {
  Navigator navigator;
  SnackBarPresenter presenter;
  presenter.install();
  QList<QUrl> asked;
  bool browser = true;
  // The comma records the address first and then returns the current value of browser, so flipping
  // the flag changes the outcome of the next open.
  LinkOpener opener(navigator, [&](const QUrl& url) { return asked << url, browser; });

  opener.open(QUrl(QStringLiteral("https://maker.test/")));
  EXPECT_FALSE(presenter.visible());
  browser = false;
  opener.open(QUrl(QStringLiteral("https://maker.test/contact")));
  // Both addresses were handed over; the notice depends on the answer alone.
  EXPECT_EQ(asked.size(), 2);
  ASSERT_TRUE(presenter.visible());
  EXPECT_EQ(presenter.message(), QStringLiteral("Could not open https://maker.test/contact: no web browser is set up."));
  EXPECT_EQ(presenter.backgroundRole(), QStringLiteral("error"));
}

}  // namespace
}  // namespace calvane
