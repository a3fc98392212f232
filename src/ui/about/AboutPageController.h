#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>

#include <functional>

#include "ui/shell/AppIcon.h"

namespace calvane {

// The maker's product page, a build option (CALVANE_HOMEPAGE_URL); empty when the build sets none.
QUrl makerHomeUrl();

// One component the application is built from, with the licence text its Debian package gives.
struct LicensedComponent {
  QString name;
  QString licence;
  // The Debian package whose copyright file is bundled as ":/licenses/<package>.txt".
  QString package;
};
const QList<LicensedComponent>& licensedComponents();
// The bundled copyright file of a component; empty when it was not bundled.
QString licenceText(const LicensedComponent& component);

// The about page's texts and links; AboutPage.qml lays them out.
class AboutPageController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // "Version: 1.0.0"; empty when the version cannot be read.
  Q_PROPERTY(QString versionText READ versionText NOTIFY textsChanged)
  Q_PROPERTY(QString platformNote READ platformNote NOTIFY textsChanged)
  // The home page's link shows only when the build names a home page.
  Q_PROPERTY(bool homeShown READ homeShown CONSTANT)
  Q_PROPERTY(QString homeLabel READ homeLabel CONSTANT)
  Q_PROPERTY(QString version READ appVersion CONSTANT)
  // {name, licence, index} of each component, for the licences page.
  Q_PROPERTY(QVariantList components READ components CONSTANT)

 public:
  explicit AboutPageController(QObject* parent = nullptr);

  // The application's version without a build number; empty when unknown.
  static QString appVersion();

  QString versionText() const;
  QString platformNote() const;
  bool homeShown() const { return !makerHomeUrl().isEmpty(); }
  QString homeLabel() const;
  QVariantList components() const;

  Q_INVOKABLE QString iconSource(double devicePixelRatio) const;
  Q_INVOKABLE void openHomePage() const;
  // The terms and the privacy policy are texts the application carries.
  Q_INVOKABLE void openTerms() const;
  Q_INVOKABLE void openPrivacy() const;
  // A component's licence text on a page of its own.
  Q_INVOKABLE void openLicence(int index) const;

  // Opens a link (LinkOpener: bundled documents on a page, other addresses in the browser, with a
  // notice when none opens).
  std::function<void(const QUrl&)> openUrl;

 Q_SIGNALS:
  void textsChanged();
};

}  // namespace calvane
