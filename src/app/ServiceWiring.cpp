#include "app/ServiceWiring.h"

#include "capture/CaptureBackend.h"
#include "capture/CaptureJob.h"
#include "common/SnackBar.h"
#include "platform/CaptureBackendFactory.h"
#include "platform/DnsSdBackendFactory.h"
#include "platform/WindowManager.h"
#include "protocol/ServerHooks.h"
#include "protocol/ServerNotifier.h"
#include "ui/Navigator.h"
#include "ui/ShellServices.h"

namespace calvane {

namespace {

std::shared_ptr<ServerHooks> makeServerHooks(state::Container& c) {
  state::Container* container = &c;  // outlives every value it holds
  ServerHooks hooks;
  hooks.navigatorMounted = [] { return Navigator::instance().attached() && snackBarHost() != nullptr; };
  hooks.showMainWindow = [container] {
    if (container->exists(windowManagerProvider)) showMainWindow(*container);
  };
  hooks.mainWindowInFront = [container] {
    if (!container->exists(windowManagerProvider)) return true;
    auto& window = container->read(windowManagerProvider);
    return window.isVisible() && !window.isMinimized() && window.isFocused();
  };
  hooks.popToFirstRoute = [] { Navigator::instance().popToFirst(); };
  hooks.runCaptureJob = [container](CaptureDto request, FavoriteDevice favorite,
                                    QString callerIp) -> QCoro::Task<> {
    co_await runCaptureJob(*container, std::move(request), std::move(callerIp), std::move(favorite));
  };
  return std::make_shared<ServerHooks>(hooks.withDefaults());
}

}  // namespace

std::vector<state::Override> applicationServiceOverrides() {
  return {
      captureBackendProvider.overrideWithShared(createPlatformCaptureBackend()),
      dnsSdBackendProvider.overrideWithShared(createPlatformDnsSdBackend()),
      serverHooksProvider.overrideWith(makeServerHooks),
  };
}

void connectShellServices(state::Container& c) {
  state::Container* container = &c;
  auto& services = c.read(shellServicesProvider);
  services.startServerFromSettings = [container]() -> QCoro::Task<> {
    co_await container->read(serverProvider).startServerFromSettings();
  };
  services.restartServerFromSettings = [container]() -> QCoro::Task<> {
    co_await container->read(serverProvider).restartServerFromSettings();
  };
  auto& server = c.read(serverProvider);
  QPointer<ShellServices> target = &services;
  server.listen(
      [target](const std::optional<ServerState>&, const std::optional<ServerState>& next) {
        if (target) target->setServerRunning(next.has_value());
      },
      true);
}

}  // namespace calvane
