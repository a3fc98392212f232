#pragma once

#include <QtQml/qqmlregistration.h>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>

namespace calvane {

// The maker's pages the about page links to.
inline constexpr const char* kMakerHomeUrl = "https://calvane.example/";
inline constexpr const char* kMakerTermsUrl = "https://calvane.example/terms";
inline constexpr const char* kMakerPrivacyUrl = "https://calvane.example/privacy";

// The application icon for a device pixel ratio: the smallest of 256, 512 and 1024 pixels that the
// 256-point icon needs.
QString appIconPath(double devicePixelRatio);

// The about page's texts and links; AboutPage.qml lays them out.
class AboutPageController : public QObject {
  Q_OBJECT
  QML_ELEMENT
  // "Version: 1.0.0"; empty when the version cannot be read.
  Q_PROPERTY(QString versionText READ versionText NOTIFY textsChanged)
  Q_PROPERTY(QString platformNote READ platformNote NOTIFY textsChanged)
  Q_PROPERTY(QString homeLabel READ homeLabel CONSTANT)
  Q_PROPERTY(QString version READ appVersion CONSTANT)

 public:
  explicit AboutPageController(QObject* parent = nullptr);

  // The application's version without a build number; empty when unknown.
  static QString appVersion();

  QString versionText() const;
  QString platformNote() const;
  QString homeLabel() const;

  Q_INVOKABLE QString iconSource(double devicePixelRatio) const;
  // Links that cannot be opened are not reported.
  Q_INVOKABLE void openHomePage() const;
  Q_INVOKABLE void openTerms() const;
  Q_INVOKABLE void openPrivacy() const;

  // The URL launcher; QDesktopServices by default.
  std::function<void(const QUrl&)> openUrl;

 Q_SIGNALS:
  void textsChanged();
};

}  // namespace calvane
