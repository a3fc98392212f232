#pragma once

#include <QtQml/qqmlregistration.h>
#include <QCoroTask>
#include <QObject>
#include <QQmlParserStatus>
#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>

#include "i18n/AppLocale.h"
#include "state/Container.h"

namespace calvane {

class SettingsNotifier;

// How the application ends the welcome pages shown over the home page at a first start: store that
// they were finished and take the overlay away (the shell installs it). While `finish` is empty the
// pages only announce the end (WelcomePage.qml's finished() signal).
struct WelcomeActions {
  std::function<QCoro::Task<>()> finish;
};

inline const state::Provider<WelcomeActions> welcomeActionsProvider{
    "welcomeActionsProvider", [](state::Container&) { return std::make_shared<WelcomeActions>(); }};

// The two letters on a language's badge ("EN", "ZH" for both Chinese scripts).
QString languageBadgeCode(AppLocale locale);
// The language's own name from its loaded table, or its tag while that table is not loaded.
QString localeDisplayNameOrTag(AppLocale locale);

// The welcome pages: three feature cards with a Next / Get started button, a language menu and a
// close button. The flows live here; WelcomePage.qml lays them out and animates the strip.
class WelcomePageState : public QObject, public QQmlParserStatus {
  Q_OBJECT
  Q_INTERFACES(QQmlParserStatus)
  QML_ELEMENT
  Q_PROPERTY(int pageIndex READ pageIndex WRITE setPageIndex NOTIFY pageIndexChanged)
  Q_PROPERTY(int pageCount READ pageCount CONSTANT)
  Q_PROPERTY(bool lastPage READ lastPage NOTIFY pageIndexChanged)
  Q_PROPERTY(bool finishing READ finishing NOTIFY finishingChanged)
  Q_PROPERTY(bool animating READ animating WRITE setAnimating NOTIFY animatingChanged)
  // Each language: {tag, badge, name}, in catalog order.
  Q_PROPERTY(QVariantList languages READ languages NOTIFY languagesChanged)
  // The stored language's tag; empty while the interface follows the device.
  Q_PROPERTY(QString selectedTag READ selectedTag NOTIFY languagesChanged)
  // The language in use (the menu's hint when none is stored).
  Q_PROPERTY(QString currentTag READ currentTag NOTIFY languagesChanged)
  // Shown over the home page at a first start (the shell's finish action applies), rather than pushed
  // again from the settings, where finishing only closes the page.
  Q_PROPERTY(bool overlay READ overlay WRITE setOverlay NOTIFY overlayChanged)

 public:
  // Declared in QML: the container of the engine's scope, at componentComplete().
  explicit WelcomePageState(QObject* parent = nullptr);
  explicit WelcomePageState(state::Container& container, QObject* parent = nullptr);
  ~WelcomePageState() override;

  void classBegin() override {}
  void componentComplete() override;
  // The container to work on; once.
  void attach(state::Container& container);

  int pageIndex() const { return m_pageIndex; }
  void setPageIndex(int index);
  int pageCount() const { return 3; }
  bool lastPage() const { return m_pageIndex + 1 == pageCount(); }
  bool finishing() const { return m_finishing; }
  bool animating() const { return m_animating; }
  void setAnimating(bool animating);
  QVariantList languages() const;
  bool overlay() const { return m_overlay; }
  void setOverlay(bool overlay);
  QString selectedTag() const;
  QString currentTag() const;

  // Whether the strip should turn to `target` now: not while it turns, not outside the pages, not to
  // the page it shows. The view runs the animation and reports it with setAnimating.
  Q_INVOKABLE bool canGoTo(int target) const;
  // A wheel or trackpad step over the strip: the page it turns to, or -1 when the signal is left to
  // the page's own scrolling. `overStrip` is whether the mouse is over the strip, `pageCanScroll`
  // whether the page itself can scroll.
  Q_INVOKABLE int wheelTarget(double deltaX, double deltaY, bool overStrip, bool pageCanScroll) const;

  // Close button or "Get started": runs the finish action once; a failure enables the buttons again.
  Q_INVOKABLE void finish() { finishFlow(); }
  QCoro::Task<> finishFlow();
  // A language of the menu: stored and switched to at once (the tray follows the switch by itself).
  Q_INVOKABLE void selectLanguage(const QString& tag) { selectLanguageFlow(tag); }
  QCoro::Task<> selectLanguageFlow(QString tag);
  // Loads every language's table, so each row shows the language's own name.
  QCoro::Task<> loadAllTranslations();
  Q_INVOKABLE void loadAll() { loadAllTranslations(); }

 Q_SIGNALS:
  void pageIndexChanged();
  void finishingChanged();
  void animatingChanged();
  void languagesChanged();
  void overlayChanged();
  // No finish action is installed: whoever shows the pages ends them.
  void finished();

 private:
  void setFinishing(bool finishing);

  std::shared_ptr<SettingsNotifier> m_settings;
  std::shared_ptr<WelcomeActions> m_actions;
  int m_pageIndex = 0;
  bool m_finishing = false;
  bool m_animating = false;
  bool m_overlay = true;
};

}  // namespace calvane
