/*
 * Sorts an address into one of two ways: a known bundled document is read from the resources and
 * opened as a page on the navigator, everything else goes to the external opener. If that refuses,
 * a warning is logged and an error snack bar shown. The title lookup decides the way, so a new
 * document needs an entry there besides its constant.
 */
#include "ui/shell/LinkOpener.h"

#include <QDesktopServices>
#include <QFile>
#include <QVariantMap>

#include "common/Log.h"
#include "common/SnackBar.h"
#include "i18n/LocaleSettings.h"
#include "ui/shell/Navigator.h"

namespace calvane {

namespace {
const Logger kLogger(QStringLiteral("Links"));

QString catalogText(const QString& key, const QHash<QString, QString>& params = {}) {
  return LocaleSettings::instance().currentTranslations()->text(key, params);
}

// The catalog key of a bundled document's page title; empty for an address that is no document.
QString documentTitleKey(const QUrl& url) {
  if (url == kCaptureGuideDocument) return QStringLiteral("needHelp");
  if (url == kTermsOfUseDocument) return QStringLiteral("termsOfUse");
  if (url == kPrivacyPolicyDocument) return QStringLiteral("privacyPolicy");
  return {};
}
}  // namespace

QUrl bundledTextPage() { return QUrl(QStringLiteral("qrc:/qt/qml/Calvane/BundledTextPage.qml")); }

QString bundledText(const QString& resourcePath) {
  QFile file(resourcePath);
  if (!file.open(QIODevice::ReadOnly)) return {};
  return QString::fromUtf8(file.readAll());
}

// An empty opener is replaced by the desktop's here, so open() can call it without a check.
LinkOpener::LinkOpener(Navigator& navigator, External openExternal)
    : m_navigator(navigator),
      m_openExternal(openExternal ? std::move(openExternal) : [](const QUrl& url) { return QDesktopServices::openUrl(url); }) {}

void LinkOpener::open(const QUrl& url) const {
  if (const QString titleKey = documentTitleKey(url); !titleKey.isEmpty()) {
    QVariantMap properties;
    properties.insert(QStringLiteral("pageTitle"), catalogText(titleKey));
    // The path of qrc:/assets/docs/terms-of-use.md is /assets/docs/terms-of-use.md; the colon in
    // front makes it the resource name that QFile takes.
    properties.insert(QStringLiteral("text"), bundledText(QLatin1Char(':') + url.path()));
    properties.insert(QStringLiteral("markdown"), true);
    m_navigator.open(RouteKind::page, bundledTextPage(), properties);
    return;
  }
  if (m_openExternal(url)) return;
  kLogger.warning(QStringLiteral("No application opened ") + url.toString());
  showErrorSnackBar(catalogText(QStringLiteral("linkOpenFailed"), {{QStringLiteral("url"), url.toString()}}));
}

void openLink(const QUrl& url) { LinkOpener(Navigator::instance()).open(url); }

}  // namespace calvane
