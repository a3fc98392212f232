/*
 * Keeps the page position, the flags and the language list behind the welcome pages, and runs the
 * flows that end the pages or store a language. Those two flows depend on what attach takes from
 * the container; paging works without it. Changes of the settings and of the active locale both
 * lead to languagesChanged, on which the bound language properties are read again. Flows that
 * await copy the shared pointers they use first and check a QPointer before touching members
 * afterwards.
 */
#include "ui/welcome/WelcomePageState.h"

#include <QPointer>

#include <cmath>
#include <exception>

#include "common/Log.h"
#include "i18n/LocaleSettings.h"
#include "settings/SettingsNotifier.h"
#include "ui/controls/Detached.h"
#include "ui/controls/QmlScope.h"

namespace calvane {

namespace {
const QString kLogger = QStringLiteral("WelcomePage");
}

QString languageBadgeCode(AppLocale locale) { return languageCode(locale).toUpper(); }

QString localeDisplayNameOrTag(AppLocale locale) {
  const auto& map = LocaleSettings::instance().translationMap();
  const auto it = map.find(locale);
  // The tag stands in for three cases: a locale absent from the map, a null table, and a table
  // whose language name is empty.
  if (it == map.end() || !it->second) return localeTag(locale);
  const QString name = it->second->languageName();
  return name.isEmpty() ? localeTag(locale) : name;
}

WelcomePageState::WelcomePageState(QObject* parent) : QObject(parent) {
  connect(&LocaleSettings::instance(), &LocaleSettings::localeChanged, this, &WelcomePageState::languagesChanged);
}

WelcomePageState::WelcomePageState(state::Container& container, QObject* parent) : WelcomePageState(parent) {
  attach(container);
}

void WelcomePageState::componentComplete() {
  // Settings are already present when the container was passed to the constructor, so the lookup
  // through the QML scope is skipped.
  if (m_settings) return;
  if (auto* container = containerOf(*this)) {
    attach(*container);
  } else {
    Logger(kLogger).warning(QStringLiteral("No application container: the welcome pages cannot store answers"));
  }
}

void WelcomePageState::attach(state::Container& container) {
  // A second attach would connect the settings again, and each change would then emit
  // languagesChanged twice.
  if (m_settings) return;
  m_settings = container.readShared(settingsProvider);
  m_actions = container.readShared(welcomeActionsProvider);
  connect(m_settings.get(), &state::NotifierBase::changed, this, &WelcomePageState::languagesChanged);
  // selectedTag was empty until now, so bindings must read it again once the settings are there.
  Q_EMIT languagesChanged();
}

WelcomePageState::~WelcomePageState() = default;

void WelcomePageState::setPageIndex(int index) {
  if (index < 0 || index >= pageCount() || index == m_pageIndex) return;
  m_pageIndex = index;
  Q_EMIT pageIndexChanged();
}

void WelcomePageState::setAnimating(bool animating) {
  if (m_animating == animating) return;
  m_animating = animating;
  Q_EMIT animatingChanged();
}

void WelcomePageState::setOverlay(bool overlay) {
  if (m_overlay == overlay) return;
  m_overlay = overlay;
  Q_EMIT overlayChanged();
}

void WelcomePageState::setFinishing(bool finishing) {
  if (m_finishing == finishing) return;
  m_finishing = finishing;
  Q_EMIT finishingChanged();
}

QVariantList WelcomePageState::languages() const {
  QVariantList out;
  for (const AppLocale locale : allAppLocales()) {
    out.append(QVariantMap{{QStringLiteral("tag"), localeTag(locale)},
                           {QStringLiteral("badge"), languageBadgeCode(locale)},
                           {QStringLiteral("name"), localeDisplayNameOrTag(locale)}});
  }
  return out;
}

QString WelcomePageState::selectedTag() const {
  if (!m_settings) return QString();
  const auto& locale = m_settings->state().locale;
  return locale ? localeTag(*locale) : QString();
}

QString WelcomePageState::currentTag() const { return localeTag(LocaleSettings::instance().currentLocale()); }

bool WelcomePageState::canGoTo(int target) const {
  return !m_animating && target >= 0 && target < pageCount() && target != m_pageIndex;
}

int WelcomePageState::wheelTarget(double deltaX, double deltaY, bool overStrip, bool pageCanScroll) const {
  if (!overStrip && pageCanScroll) return -1;
  // The larger movement decides, and a tie goes to the vertical one. With deltaX -30 and deltaY
  // 10, delta is -30: page 1 turns to page 0, while on page 0 the target falls out of range and
  // the result is -1.
  const double delta = std::abs(deltaY) >= std::abs(deltaX) ? deltaY : deltaX;
  if (delta == 0) return -1;
  const int target = m_pageIndex + (delta > 0 ? 1 : -1);
  if (target < 0 || target >= pageCount()) return -1;
  return target;
}

QCoro::Task<> WelcomePageState::finishFlow() {
  if (m_finishing) co_return;
  QPointer self = this;
  // Set before the await, so a second press while the action runs returns at the check above.
  setFinishing(true);
  const auto actions = m_actions;
  if (!m_overlay || !actions || !actions->finish) {
    // The shell's gate listens for the signal and takes the pages away.
    Q_EMIT finished();
    // The finishing flag stays set on this path, so a repeated press does not emit finished()
    // again.
    co_return;
  }
  try {
    co_await actions->finish();
  } catch (const std::exception& e) {
    Logger(kLogger).warning(QStringLiteral("Finishing the welcome pages failed"), QString::fromUtf8(e.what()));
  }
  // Cleared after success as well as failure. The action may have destroyed the pages, hence the
  // check.
  if (self) setFinishing(false);
}

QCoro::Task<> WelcomePageState::selectLanguageFlow(QString tag) {
  const auto locale = appLocaleFromTag(tag);
  if (!locale || !m_settings) co_return;
  // The copy keeps the notifier alive through the await. No member is used afterwards, so no
  // QPointer is needed, and the notifier's changed signal refreshes the menu.
  const auto settings = m_settings;
  try {
    co_await settings->setLocale(*locale);
  } catch (const std::exception& e) {
    Logger(kLogger).warning(QStringLiteral("Changing the language failed"), QString::fromUtf8(e.what()));
  }
}

QCoro::Task<> WelcomePageState::loadAllTranslations() {
  QPointer self = this;
  co_await LocaleSettings::instance().loadAllLocales();
  if (self) Q_EMIT languagesChanged();
}

}  // namespace calvane
