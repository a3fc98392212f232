#pragma once

#include "app/MainWindowHost.h"
#include "app/SingleInstance.h"
#include "app/TrayHelper.h"
#include "state/Container.h"

namespace calvane {

// Start-time values the start-up makes before the container exists (each overridden by bootstrap).
inline const state::Provider<MainWindowHost> mainWindowHostProvider =
    state::Provider<MainWindowHost>::unset("mainWindowHostProvider", QStringLiteral("mainWindowHostProvider not initialized"));
inline const state::Provider<TrayHelper> trayHelperProvider =
    state::Provider<TrayHelper>::unset("trayHelperProvider", QStringLiteral("trayHelperProvider not initialized"));
inline const state::Provider<SingleInstance> singleInstanceProvider =
    state::Provider<SingleInstance>::unset("singleInstanceProvider", QStringLiteral("singleInstanceProvider not initialized"));

}  // namespace calvane
