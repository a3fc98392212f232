#pragma once

#include <QString>
#include <QUrl>

#include <functional>

namespace calvane {

class Navigator;

// The texts the application carries itself (assets/docs/), opened like links.
inline const QUrl kCaptureGuideDocument{QStringLiteral("qrc:/assets/docs/capture-guide.md")};
inline const QUrl kTermsOfUseDocument{QStringLiteral("qrc:/assets/docs/terms-of-use.md")};
inline const QUrl kPrivacyPolicyDocument{QStringLiteral("qrc:/assets/docs/privacy-policy.md")};

// The page that shows a bundled text under a title.
QUrl bundledTextPage();

// The content of a bundled resource (a document or a licence text) as UTF-8; empty when there is no
// such resource.
QString bundledText(const QString& resourcePath);

// Opens a link as a user expects it: a bundled document on a page of its own, any other address in the
// system's browser. When no browser takes the address, a notice says so (without one the click would
// do nothing visible). `openExternal` is the browser's opener (QDesktopServices by default), true when
// it took the address.
class LinkOpener {
 public:
  using External = std::function<bool(const QUrl&)>;
  explicit LinkOpener(Navigator& navigator, External openExternal = {});

  void open(const QUrl& url) const;

 private:
  Navigator& m_navigator;
  External m_openExternal;
};

// The application's: the shell's navigator and the system's browser.
void openLink(const QUrl& url);

}  // namespace calvane
