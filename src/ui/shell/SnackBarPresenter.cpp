#include "ui/shell/SnackBarPresenter.h"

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
  m_timer.start(options.durationMs);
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
