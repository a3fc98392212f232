#include "ui/shell/SnackBarPresenter.h"

#include <algorithm>

#include "ui/controls/MaterialIcons.h"
#include "ui/controls/QmlScope.h"

namespace calvane {

namespace {
QString roleName(SnackBarColor color) {
  switch (color) {
    case SnackBarColor::error:
      return QStringLiteral("error");
    case SnackBarColor::onError:
      return QStringLiteral("onError");
    case SnackBarColor::defaultColor:
      break;
  }
  return QStringLiteral("default");
}
}  // namespace

SnackBarPresenter::SnackBarPresenter(QObject* parent) : QObject(parent) {
  m_timer.setSingleShot(true);
  connect(&m_timer, &QTimer::timeout, this, &SnackBarPresenter::hide);
}

SnackBarPresenter::~SnackBarPresenter() {
  if (m_installed && snackBarHost() == this) setSnackBarHost(nullptr);
}

void SnackBarPresenter::install() {
  setSnackBarHost(this);
  m_installed = true;
}

void SnackBarPresenter::show(const SnackBarOptions& options) {
  m_options = options;
  m_visible = true;
  ++m_serial;
  // A bar with an action that comes while the pointer rests where bars show starts held too.
  if (holding()) {
    m_timer.stop();
    m_remainingWhileHeld = durationMs();
  } else {
    m_timer.start(durationMs());
  }
  Q_EMIT changed();
}

void SnackBarPresenter::triggerAction() {
  if (!m_visible) return;
  // Hide first: the action may show another bar, which must then stay.
  auto action = m_options.action;
  hide();
  if (action && action->onPressed) action->onPressed();
}

void SnackBarPresenter::dismiss(int serial) {
  if (serial == m_serial) hide();
}

void SnackBarPresenter::setBarHeight(qreal height) {
  if (qFuzzyCompare(height + 1, m_barHeight + 1)) return;
  m_barHeight = height;
  Q_EMIT barHeightChanged();
}

int SnackBarPresenter::durationMs() const {
  return m_options.action ? std::max(m_options.durationMs, kMinimumActionDurationMs) : m_options.durationMs;
}

int SnackBarPresenter::remainingMs() const {
  if (!m_visible) return 0;
  return holding() ? m_remainingWhileHeld : std::max(0, m_timer.remainingTime());
}

void SnackBarPresenter::setBottomInset(qreal inset) {
  if (qFuzzyCompare(inset + 1, m_bottomInset + 1)) return;
  m_bottomInset = inset;
  Q_EMIT bottomInsetChanged();
}

void SnackBarPresenter::setHeld(bool held) {
  if (held == m_held) return;
  m_held = held;
  // Only a bar with an action waits for the pointer: a plain notice has nothing to reach, and one that
  // came up under a resting pointer would otherwise stay over the page until the pointer moves.
  if (m_visible && m_options.action) {
    if (held) {
      m_remainingWhileHeld = std::max(0, m_timer.remainingTime());
      m_timer.stop();
    } else {
      m_timer.start(m_remainingWhileHeld);
    }
  }
  Q_EMIT heldChanged();
}

void SnackBarPresenter::showInfo(const QString& message) { showInfoSnackBar(message); }
void SnackBarPresenter::showError(const QString& message) { showErrorSnackBar(message); }

void SnackBarPresenter::hide() {
  m_timer.stop();
  if (!m_visible) return;
  m_visible = false;
  Q_EMIT changed();
}

QString SnackBarPresenter::iconGlyph() const { return MaterialIcons::glyphForCodePoint(m_options.iconCodePoint); }
QString SnackBarPresenter::contentRole() const { return roleName(m_options.contentColor); }
QString SnackBarPresenter::backgroundRole() const { return roleName(m_options.backgroundColor); }

SnackBarPresenter* SnackBarPresenterSingleton::create(QQmlEngine*, QJSEngine* js) {
  return scopeSingleton(qmlScopeOf(js).snackBars, "SnackBars");
}

}  // namespace calvane
