#pragma once

#include <QColor>
#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>

#include "i18n/ToolkitTranslations.h"
#include "state/Container.h"
#include "ui/shell/AppFrame.h"

namespace calvane {

class ExitSequence;
class HomeController;
class MainWindowHost;
class PowerEvents;
class SingleInstance;
class SnackBarPresenter;
class Theme;
class TranslationProvider;
class TrayHelper;
class WindowManager;
class WindowWatcher;

// The tray's left click hides a window that is in front and shows one that is not: visible, not
// minimised and on top of the desktop's windows (the keyboard focus where the platform cannot tell).
bool isMainWindowOnTop(const WindowManager& window);

// The view tree's frame and everything around it: the root view in the main window, the window
// and tray watchers, the one exit, the shortcuts' actions, the welcome gate and the first-frame
// work. QML reaches it as the "App" singleton (the frame of its engine's scope).
class AppShell : public AppFrame {
  Q_OBJECT
  Q_PROPERTY(bool darkTheme READ darkTheme NOTIFY themeChanged)
  Q_PROPERTY(QColor primaryColor READ primaryColor NOTIFY themeChanged)

 public:
  explicit AppShell(state::Container& container);
  ~AppShell() override;

  // Builds the root view into the main window and starts the watchers. Throws when the view cannot
  // be loaded.
  void run();

  bool darkTheme() const;
  QColor primaryColor() const;
  bool showWelcome() const override { return m_showWelcome; }
  QString platform() const override;
  QObject* home() const override;

  // The quit shortcut and the tray's Quit.
  void quit() override;
  // The close-window shortcut: 200 ms later, the close button's path.
  void closeWindowSoon() override;

  QCoro::Task<> exitApp(bool windowAlreadyHidden = false);
  // The welcome pages' finish action (welcomeActionsProvider): stores "welcome_completed", then takes
  // the pages away.
  QCoro::Task<> onWelcomeFinished();
  ExitSequence& exitSequence() { return *m_exit; }

 Q_SIGNALS:
  void themeChanged();

 private:
  void setUpTray();
  void onTrayIconClicked();
  bool isMainWindowOnTop() const;
  void applyTheme();
  void applyLayoutDirection();
  void updateSystemUiStyle();

  state::Container& m_container;
  std::unique_ptr<SnackBarPresenter> m_snackBars;
  std::unique_ptr<Theme> m_theme;
  // The toolkit's own texts (file dialogs, standard buttons) in the interface language.
  ToolkitTranslations m_toolkitTexts;
  std::unique_ptr<TranslationProvider> m_translations;
  std::unique_ptr<HomeController> m_home;
  std::unique_ptr<ExitSequence> m_exit;
  std::unique_ptr<WindowWatcher> m_windowWatcher;
  std::unique_ptr<PowerEvents> m_powerEvents;
  bool m_showWelcome = false;
  bool m_firstFrameStarted = false;
};

}  // namespace calvane
