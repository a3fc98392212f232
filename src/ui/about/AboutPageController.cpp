#include "ui/about/AboutPageController.h"

#include <QCoreApplication>
#include <QDesktopServices>

#include "common/Platform.h"
#include "i18n/LocaleSettings.h"

namespace calvane {

namespace {
QString catalogText(const char* key, const QHash<QString, QString>& params = {}) {
  return LocaleSettings::instance().currentTranslations()->text(QString::fromUtf8(key), params);
}
}  // namespace

QString appIconPath(double devicePixelRatio) {
  const double pixels = devicePixelRatio * 256;
  if (pixels <= 256) return QStringLiteral(":/assets/img/app_icon-256.png");
  if (pixels <= 512) return QStringLiteral(":/assets/img/app_icon-512.png");
  return QStringLiteral(":/assets/img/app_icon-1024.png");
}

AboutPageController::AboutPageController(QObject* parent)
    : QObject(parent), openUrl([](const QUrl& url) { QDesktopServices::openUrl(url); }) {
  connect(&LocaleSettings::instance(), &LocaleSettings::localeChanged, this, &AboutPageController::textsChanged);
}

QString AboutPageController::appVersion() {
  QString version = QCoreApplication::applicationVersion();
  if (version.isEmpty()) version = QStringLiteral(CALVANE_VERSION);
  // "1.4.0+12": the build number is not part of the version shown.
  return version.section(QLatin1Char('+'), 0, 0).trimmed();
}

QString AboutPageController::versionText() const {
  const QString version = appVersion();
  return version.isEmpty() ? QString() : catalogText("versionLabel", {{QStringLiteral("version"), version}});
}

QString AboutPageController::platformNote() const {
  const bool apple = checkPlatform({TargetPlatform::iOS, TargetPlatform::macOS});
  return catalogText(apple ? "appStoreNotice" : "supportedPlatforms");
}

QString AboutPageController::homeLabel() const { return QUrl(QString::fromUtf8(kMakerHomeUrl)).host(); }

QString AboutPageController::iconSource(double devicePixelRatio) const {
  return QStringLiteral("qrc") + appIconPath(devicePixelRatio);
}

void AboutPageController::openHomePage() const { openUrl(QUrl(QString::fromUtf8(kMakerHomeUrl))); }
void AboutPageController::openTerms() const { openUrl(QUrl(QString::fromUtf8(kMakerTermsUrl))); }
void AboutPageController::openPrivacy() const { openUrl(QUrl(QString::fromUtf8(kMakerPrivacyUrl))); }

}  // namespace calvane
