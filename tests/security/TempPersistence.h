#pragma once

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

#include "security/SecurityContext.h"
#include "settings/PersistenceService.h"
#include "support/TestSupport.h"

namespace calvane::test {

// A preference store of its own in a temporary folder, with the given identity and no language switch.
class TempPersistence {
 public:
  explicit TempPersistence(const StoredSecurityContext& identity) {
    QDir().mkpath(storeDir());
    PersistenceOptions options;
    options.storePath = QDir(storeDir()).filePath(QString::fromLatin1(kPreferenceFileName));
    options.galleryDirectory = dir.filePath(QStringLiteral("Gallery"));
    options.securityContextGenerator = [identity] { return identity; };
    options.localeSwitcher.setLocale = [](AppLocale) -> QCoro::Task<> { co_return; };
    options.localeSwitcher.useDeviceLocale = []() -> QCoro::Task<> { co_return; };
    options.localeSwitcher.setLocaleRaw = [](QString) -> QCoro::Task<> { co_return; };
    service = run(initPersistence(options));
  }

  QString storeDir() const { return dir.filePath(QStringLiteral("store")); }
  // A service reading the file as it stands now.
  std::shared_ptr<PersistenceService> reopen() const {
    return std::make_shared<PersistenceService>(
        PreferenceStore::open(QDir(storeDir()).filePath(QString::fromLatin1(kPreferenceFileName))),
        dir.filePath(QStringLiteral("Gallery")), false, LocaleSwitcher{});
  }
  // Every later write fails: the store's folder becomes a plain file.
  void breakWrites() const {
    QDir(storeDir()).removeRecursively();
    QFile blocker(storeDir());
    blocker.open(QIODevice::WriteOnly);
  }

  QTemporaryDir dir;
  std::shared_ptr<PersistenceService> service;
};

}  // namespace calvane::test
