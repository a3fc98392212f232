/*
 * Supplies the about page with its texts, its component list and the actions behind its links.
 * Texts come from the current translations each time they are read, and textsChanged tells QML to
 * read them again after a language change. Links go through the replaceable openUrl function,
 * while licence texts open directly as a page of the Navigator.
 */
#include "ui/about/AboutPageController.h"

#include <QCoreApplication>
#include <QVariantMap>

#include "common/Platform.h"
#include "i18n/LocaleSettings.h"
#include "ui/shell/LinkOpener.h"
#include "ui/shell/Navigator.h"

namespace calvane {

namespace {
QString catalogText(const char* key, const QHash<QString, QString>& params = {}) {
  return LocaleSettings::instance().currentTranslations()->text(QString::fromUtf8(key), params);
}
}  // namespace

QUrl makerHomeUrl() { return QUrl(QStringLiteral(CALVANE_HOMEPAGE_URL)); }

const QList<LicensedComponent>& licensedComponents() {
  // The packages are those the build copies the copyright files of (CMakeLists.txt).
  static const QList<LicensedComponent> components{
      {QStringLiteral("Qt 6"), QStringLiteral("GNU Lesser General Public License v3"), QStringLiteral("qt6-base-dev")},
      {QStringLiteral("Qt Quick and Qt QML"), QStringLiteral("GNU Lesser General Public License v3"),
       QStringLiteral("qt6-declarative-dev")},
      {QStringLiteral("QCoro"), QStringLiteral("MIT License"), QStringLiteral("qcoro-qt6-dev")},
      {QStringLiteral("OpenSSL 3"), QStringLiteral("Apache License 2.0"), QStringLiteral("libssl-dev")},
      {QStringLiteral("http-parser"), QStringLiteral("MIT License"), QStringLiteral("libhttp-parser-dev")},
      {QStringLiteral("Avahi"), QStringLiteral("GNU Lesser General Public License v2.1"),
       QStringLiteral("libavahi-client-dev")},
      {QStringLiteral("zlib"), QStringLiteral("zlib License"), QStringLiteral("zlib1g-dev")},
      {QStringLiteral("libX11"), QStringLiteral("MIT/X11 License"), QStringLiteral("libx11-dev")},
      {QStringLiteral("libxcb"), QStringLiteral("MIT/X11 License"), QStringLiteral("libxcb-shm0-dev")},
      {QStringLiteral("libXfixes"), QStringLiteral("MIT/X11 License"), QStringLiteral("libxfixes-dev")},
      {QStringLiteral("Material Icons"), QStringLiteral("Apache License 2.0"),
       QStringLiteral("fonts-material-design-icons-iconfont")},
  };
  return components;
}

// The package name selects the resource: "libssl-dev" reads ":/licenses/libssl-dev.txt".
QString licenceText(const LicensedComponent& component) {
  return bundledText(QStringLiteral(":/licenses/%1.txt").arg(component.package));
}

// openUrl starts out as openLink and can be replaced, since it is a public member.
AboutPageController::AboutPageController(QObject* parent) : QObject(parent), openUrl(&openLink) {
  connect(&LocaleSettings::instance(), &LocaleSettings::localeChanged, this, &AboutPageController::textsChanged);
}

// The version set on the application wins, and the build's own version is the fallback. Cutting at
// the first plus sign turns "1.4.0+12" into "1.4.0"; a version without one passes whole.
QString AboutPageController::appVersion() {
  QString version = QCoreApplication::applicationVersion();
  if (version.isEmpty()) version = QStringLiteral(CALVANE_VERSION);
  // "1.4.0+12": the build number is not part of the version shown.
  return version.section(QLatin1Char('+'), 0, 0).trimmed();
}

QString AboutPageController::versionText() const {
  const QString version = appVersion();
  // An empty version gives an empty text, so that no label appears without a number.
  return version.isEmpty() ? QString() : catalogText("versionLabel", {{QStringLiteral("version"), version}});
}

QString AboutPageController::platformNote() const {
  const bool apple = checkPlatform({TargetPlatform::iOS, TargetPlatform::macOS});
  return catalogText(apple ? "appStoreNotice" : "supportedPlatforms");
}

// Shows only the host part of the address; with no home page the label is empty.
QString AboutPageController::homeLabel() const { return makerHomeUrl().host(); }

QVariantList AboutPageController::components() const {
  QVariantList list;
  const auto& all = licensedComponents();
  for (qsizetype i = 0; i < all.size(); ++i) {
    // The index is the position in licensedComponents(), which QML hands back to openLicence, so
    // both must use the same order.
    list << QVariantMap{{QStringLiteral("name"), all[i].name},
                        {QStringLiteral("licence"), all[i].licence},
                        {QStringLiteral("index"), int(i)}};
  }
  return list;
}

QString AboutPageController::iconSource(double devicePixelRatio) const {
  // Turns a resource path such as ":/x" into the URL form "qrc:/x" that QML image sources need.
  return QStringLiteral("qrc") + appIconPath(devicePixelRatio);
}

void AboutPageController::openHomePage() const {
  if (homeShown()) openUrl(makerHomeUrl());
}
void AboutPageController::openTerms() const { openUrl(kTermsOfUseDocument); }
void AboutPageController::openPrivacy() const { openUrl(kPrivacyPolicyDocument); }

void AboutPageController::openLicence(int index) const {
  const auto& all = licensedComponents();
  // The index comes from QML, so one outside the list is ignored; with eleven components, 0 to 10
  // are valid.
  if (index < 0 || index >= all.size()) return;
  Navigator::instance().open(RouteKind::page, bundledTextPage(),
                             {{QStringLiteral("pageTitle"), all[index].name}, {QStringLiteral("text"), licenceText(all[index])}});
}

}  // namespace calvane
