/*
 * Opens a persistence service on files in a temporary folder and puts a container on top of it.
 * Opening runs to its end inside the constructor, so a test can use both at once.
 */
#pragma once

#include <QTemporaryDir>

#include <memory>

#include "security/SecurityContext.h"
#include "settings/PersistenceService.h"
#include "state/Container.h"
#include "support/TestSupport.h"

namespace calvane::test {

// A container over a preference store in a temporary folder, without key generation or language
// switches.
class ShellFixture {
 public:
  ShellFixture() {
    PersistenceOptions options;
    options.storePath = dir.filePath(QStringLiteral("preferences.json"));
    options.galleryDirectory = dir.filePath(QStringLiteral("Gallery"));
    options.securityContextGenerator = [] {
      // The fingerprint is worked out from the same certificate text, so the two fields agree as
      // in a generated identity.
      return StoredSecurityContext{QStringLiteral("key"), QStringLiteral("Y2VydA=="),
                                   certificateFingerprint(QStringLiteral("Y2VydA=="))};
    };
    options.localeSwitcher.setLocale = [](AppLocale) -> QCoro::Task<> { co_return; };
    options.localeSwitcher.useDeviceLocale = []() -> QCoro::Task<> { co_return; };
    options.localeSwitcher.setLocaleRaw = [](QString) -> QCoro::Task<> { co_return; };
    persistence = test::run(initPersistence(options));
    container = std::make_unique<state::Container>(
        std::vector<state::Override>{persistenceProvider.overrideWithShared(persistence)});
  }

  // Has to stay the first member: members go in reverse order, so the folder is removed only after
  // the container and the fixture's hold on the service are gone.
  QTemporaryDir dir;
  std::shared_ptr<PersistenceService> persistence;
  std::unique_ptr<state::Container> container;
};

}  // namespace calvane::test
