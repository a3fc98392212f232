#pragma once

#include <memory>

#include "security/SecurityContext.h"
#include "settings/PersistenceService.h"
#include "state/Container.h"
#include "state/Notifier.h"

namespace calvane {

// Holds this installation's identity for the whole run. The identity is created while the preference
// store opens and never changes afterwards, so the notifier has no operation of its own.
class SecurityContextNotifier : public state::Notifier<StoredSecurityContext> {
 public:
  explicit SecurityContextNotifier(StoredSecurityContext context) : Notifier(std::move(context)) {}
};

// First read: PersistenceService::getSecurityContext (fails when one of the three preferences is absent).
inline const state::Provider<SecurityContextNotifier> securityContextProvider{
    "securityContextProvider", [](state::Container& container) {
      return std::make_shared<SecurityContextNotifier>(container.read(persistenceProvider).getSecurityContext());
    }};

}  // namespace calvane
