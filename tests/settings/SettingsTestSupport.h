#pragma once

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>
#include <QTemporaryDir>
#include <memory>

#include "security/SecurityContext.h"
#include "settings/PersistenceService.h"
#include "support/TestSupport.h"

namespace calvane::test {

// A preference file in a temporary folder, plus fakes for the two costly or global collaborators of
// initPersistence: the identity generator (no RSA here) and the language switch (records its calls).
class StoreFixture {
 public:
  StoreFixture() : path(dir.filePath(QString::fromLatin1(kPreferenceFileName))) {}

  void writeFile(const QJsonObject& values) const { writeBytes(QJsonDocument(values).toJson()); }
  void writeBytes(const QByteArray& bytes) const {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
      throw std::runtime_error("fixture");
  }
  QJsonObject readFile() const {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return {};
    return QJsonDocument::fromJson(file.readAll()).object();
  }

  // A consistent fake identity: the "certificate" is any Base64 text and the hash is its fingerprint.
  StoredSecurityContext fakeContext() {
    ++generated;
    const QString certificate =
        QString::fromLatin1(QByteArray("certificate-").append(QByteArray::number(generated)).toBase64());
    return {QStringLiteral("private-key-%1").arg(generated), certificate,
            certificateFingerprint(certificate)};
  }

  LocaleSwitcher localeSwitcher() {
    LocaleSwitcher s;
    s.setLocale = [this](AppLocale l) -> QCoro::Task<> {
      if (failLocaleSwitch) throw std::runtime_error("table not loadable");
      localeCalls << QStringLiteral("set:") + localeTag(l) + QStringLiteral(" stored:") +
                         readFile().value(QStringLiteral("locale")).toString();
      co_return;
    };
    s.useDeviceLocale = [this]() -> QCoro::Task<> {
      localeCalls << QStringLiteral("device fileExists:") +
                         (QFile::exists(path) ? QStringLiteral("yes") : QStringLiteral("no"));
      co_return;
    };
    s.setLocaleRaw = [this](QString tag) -> QCoro::Task<> {
      localeCalls << QStringLiteral("raw:") + tag + QStringLiteral(" version:") +
                         QString::number(readFile().value(QStringLiteral("version")).toInteger(-1));
      co_return;
    };
    return s;
  }

  PersistenceOptions options() {
    PersistenceOptions o;
    o.storePath = path;
    o.galleryDirectory = dir.filePath(QStringLiteral("Gallery"));
    o.securityContextGenerator = [this] { return fakeContext(); };
    o.localeSwitcher = localeSwitcher();
    return o;
  }

  std::shared_ptr<PersistenceService> init() { return run(initPersistence(options())); }

  // A service over the file as it stands, without the start-up steps.
  std::shared_ptr<PersistenceService> open() {
    return std::make_shared<PersistenceService>(
        PreferenceStore::open(path), dir.filePath(QStringLiteral("Gallery")), false, localeSwitcher());
  }

  QTemporaryDir dir;
  QString path;
  int generated = 0;
  bool failLocaleSwitch = false;
  QStringList localeCalls;
};

}  // namespace calvane::test
