#pragma once

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>

#include "state/Container.h"

namespace calvane {

class PersistenceService;

// How the application ends once its settings are reset. The shell installs its own exit (window,
// tray and the exit announcement); until then the event loop just ends.
struct AppExit {
  std::function<void()> exitApp;
};

inline const state::Provider<AppExit> appExitProvider{"appExitProvider", [](state::Container&) {
  return std::make_shared<AppExit>();
}};

// Deletes this installation's gallery folder with everything in it. Only a folder named "Gallery" at
// an absolute path is taken, and a link of that name is removed without following it, so a changed
// or planted path never takes another folder's files along. False when nothing was deleted.
bool removeGalleryFolder(const QString& path);

// What the reset asks of the world around it; tests replace them.
struct ResetSettingsSeams {
  // ConfirmDialog: true only when confirmed.
  std::function<QCoro::Task<bool>(QString title, QString message)> confirm;
  // The page that asked is still shown.
  std::function<bool()> isShown;
};

// "Reset": after a confirmation, the gallery folder and every stored preference (settings,
// favourites, this installation's identity) are gone, and the application quits. The warning asks
// for a restart; quitting at once keeps everything still in memory from writing old values back
// into the cleared store.
class ResetSettings {
 public:
  ResetSettings(state::Container& container, ResetSettingsSeams seams);

  // True when the reset ran (and the exit was asked for).
  QCoro::Task<bool> run();

 private:
  std::shared_ptr<PersistenceService> m_persistence;
  std::shared_ptr<AppExit> m_exit;
  ResetSettingsSeams m_seams;
};

}  // namespace calvane
