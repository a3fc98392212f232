/*
 * Keeps the stack of open pages, dialogs and sheets and reports its changes through signals. C++
 * flows await push(), QML passes a JavaScript callback, and both end in open(), which stores the
 * callback with the route. Every way of closing goes through close(), which takes the route off
 * the stack before it tells others and then delivers the result. Ids come from a counter that
 * starts at 1, so 0 can stand for the home view.
 */
#include "ui/shell/Navigator.h"

#include "common/Log.h"
#include "ui/controls/QmlScope.h"

#include <QJSEngine>
#include <QPointer>

#include <algorithm>
#include <coroutine>
#include <memory>
#include <utility>

namespace calvane {

namespace {
// Which page, dialog or sheet is on screen, for whoever reads the log (scripts driving the window too).
const Logger kLog(QStringLiteral("Navigator"));

// Reduces the ways QML can say nothing (an invalid variant, null, undefined) to nullopt, so
// callbacks need a single test. A false stays a value: a dialog finished with false has a result,
// a dismissed one has none.
std::optional<QVariant> asResult(const QVariant& value) {
  if (!value.isValid() || value.isNull()) return std::nullopt;
  // QML hands undefined over as a QJSValue inside the variant.
  if (value.metaType() == QMetaType::fromType<QJSValue>()) {
    const auto js = value.value<QJSValue>();
    if (js.isUndefined() || js.isNull()) return std::nullopt;
    return js.toVariant();
  }
  return value;
}
}  // namespace

Navigator::Navigator(QObject* parent) : QObject(parent) {}
Navigator::~Navigator() = default;

Navigator& Navigator::instance() {
  static Navigator* navigator = new Navigator();
  return *navigator;
}

namespace {
// The result of one pushed route, and the flow that waits for it.
struct PendingResult {
  std::optional<QVariant> result;
  bool done = false;
  std::coroutine_handle<> waiter;
};

// Lets push() wait for its route: if the route has already closed it goes on without suspending,
// otherwise its handle is left in the shared state for the close callback.
struct PendingResultAwaiter {
  std::shared_ptr<PendingResult> pending;
  bool await_ready() const noexcept { return pending->done; }
  void await_suspend(std::coroutine_handle<> handle) noexcept { pending->waiter = handle; }
  std::optional<QVariant> await_resume() const { return pending->result; }
};
}  // namespace

QCoro::Task<std::optional<QVariant>> Navigator::push(RouteKind kind, QUrl source, QVariantMap properties) {
  // Each push waits on its own route's result. (Waiting on the shared routeFinished signal broke when
  // several routes closed together: a queued emission reached a waiter that had already gone.)
  auto pending = std::make_shared<PendingResult>();
  open(kind, source, properties, [this, pending](std::optional<QVariant> result) {
    pending->result = std::move(result);
    pending->done = true;
    // A slot on routeOpened may close the route while open() is still running. There is no waiter
    // to resume yet; await_ready() then finds done set and push() takes the result directly.
    if (!pending->waiter) return;
    // Resumed from the event loop, not from inside close(), as callers expect; never when the
    // navigator is gone first.
    QMetaObject::invokeMethod(
        this, [pending] { std::exchange(pending->waiter, {}).resume(); }, Qt::QueuedConnection);
  });
  // A named awaiter, not a braced temporary (docs/DEVELOPING.md, "Compiler pitfalls").
  PendingResultAwaiter awaiter{pending};
  co_return co_await awaiter;
}

int Navigator::open(RouteKind kind, const QUrl& source, const QVariantMap& properties, ResultCallback onResult) {
  const int id = m_nextId++;
  Route route{id, kind, source, true, std::move(onResult)};
  route.holdsUserWork = kind != RouteKind::page;
  m_routes.push_back(std::move(route));
  kLog.fine(QStringLiteral("Route opened: ") + source.fileName());
  QVariantMap props = properties;
  // Inserted last, so it replaces a routeId among the caller's properties and the view gets the
  // real one.
  props.insert(QStringLiteral("routeId"), id);
  Q_EMIT routeOpened(id, static_cast<int>(kind), source, props);
  Q_EMIT depthChanged();
  return id;
}

int Navigator::openWithJs(RouteKind kind, const QUrl& source, const QVariantMap& properties,
                          const QJSValue& onResult) {
  ResultCallback callback;
  if (onResult.isCallable()) {
    // The guarded pointer turns null if the engine is destroyed while the route is open, and the
    // conversion is then skipped.
    callback = [onResult, engine = QPointer<QJSEngine>(m_engine)](std::optional<QVariant> result) mutable {
      QJSValue argument(QJSValue::UndefinedValue);
      if (result && engine) argument = engine->toScriptValue(*result);
      onResult.call({argument});
    };
  }
  return open(kind, source, properties, std::move(callback));
}

int Navigator::pushPage(const QUrl& source, const QVariantMap& properties, const QJSValue& onResult) {
  return openWithJs(RouteKind::page, source, properties, onResult);
}
int Navigator::showDialog(const QUrl& source, const QVariantMap& properties, const QJSValue& onResult) {
  return openWithJs(RouteKind::dialog, source, properties, onResult);
}
int Navigator::showSheet(const QUrl& source, const QVariantMap& properties, const QJSValue& onResult) {
  return openWithJs(RouteKind::sheet, source, properties, onResult);
}

void Navigator::close(std::size_t index, std::optional<QVariant> result) {
  // Moved out and erased first: the signals and the callback below can open or close routes, which
  // shifts or reallocates the vector. A second close of this id finds nothing, so the result is
  // delivered once.
  Route route = std::move(m_routes[index]);
  m_routes.erase(m_routes.begin() + static_cast<std::ptrdiff_t>(index));
  kLog.fine(QStringLiteral("Route closed: ") + route.source.fileName());
  Q_EMIT routeClosed(route.id);
  Q_EMIT depthChanged();
  if (route.onResult) route.onResult(result);
  Q_EMIT routeFinished(route.id);
}

bool Navigator::pop(const QVariant& result) {
  if (m_routes.empty()) return false;
  close(m_routes.size() - 1, asResult(result));
  return true;
}

bool Navigator::popRoute(int routeId, const QVariant& result) {
  for (std::size_t i = 0; i < m_routes.size(); ++i) {
    if (m_routes[i].id == routeId) {
      close(i, asResult(result));
      return true;
    }
  }
  return false;
}

void Navigator::popToFirst() {
  // From the top down, so that erasing an entry leaves the lower indices valid. A callback run by
  // close() may close further routes: with three open, if closing index 2 also closes index 1, one
  // route is left, index 1 fails the bound check and index 0 comes next.
  for (std::size_t i = m_routes.size(); i-- > 0;) {
    if (i < m_routes.size() && !m_routes[i].keptOnPopToFirst) close(i, std::nullopt);
  }
}

void Navigator::setKeptOnPopToFirst(int routeId, bool kept) {
  for (auto& route : m_routes)
    if (route.id == routeId) route.keptOnPopToFirst = kept;
}

void Navigator::setHoldsUserWork(int routeId, bool holds) {
  for (auto& route : m_routes)
    if (route.id == routeId) route.holdsUserWork = holds;
}

bool Navigator::holdsUserWork() const {
  return std::any_of(m_routes.cbegin(), m_routes.cend(), [](const Route& route) { return route.holdsUserWork; });
}

bool Navigator::maybePop() {
  if (m_routes.empty() || !m_routes.back().poppable) return false;
  close(m_routes.size() - 1, std::nullopt);
  return true;
}

void Navigator::setPoppable(int routeId, bool poppable) {
  for (auto& route : m_routes)
    if (route.id == routeId) route.poppable = poppable;
}

bool Navigator::isShown(int routeId) const {
  if (routeId == 0) return m_attached;
  for (const auto& route : m_routes)
    if (route.id == routeId) return true;
  return false;
}

// A report for a route that has already closed finds no such id and changes nothing.
void Navigator::dismissed(int routeId) { popRoute(routeId, {}); }

void Navigator::attachHost() {
  if (m_attached) return;
  m_attached = true;
  Q_EMIT attachedChanged();
}

void Navigator::detachHost() {
  if (!m_attached) return;
  m_attached = false;
  Q_EMIT attachedChanged();
}

// An unknown id, 0 included, counts as a page.
RouteKind Navigator::kindOf(int routeId) const {
  for (const auto& route : m_routes)
    if (route.id == routeId) return route.kind;
  return RouteKind::page;
}

QUrl Navigator::sourceOf(int routeId) const {
  for (const auto& route : m_routes)
    if (route.id == routeId) return route.source;
  return {};
}

void Navigator::setDefaultPageTransition(PageTransition transition) {
  if (m_transition == transition) return;
  m_transition = transition;
  Q_EMIT defaultPageTransitionChanged();
}

Navigator* NavigatorSingleton::create(QQmlEngine*, QJSEngine* js) {
  auto& navigator = Navigator::instance();
  navigator.setEngine(js);
  return scopeSingleton(&navigator, "Navigator");
}

}  // namespace calvane
