#pragma once

#include <QtQml/qqml.h>
#include <QCoroTask>
#include <QJSEngine>
#include <QJSValue>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <map>
#include <set>
#include <optional>
#include <vector>

class QJSEngine;
class QQmlEngine;

namespace calvane {

enum class RouteKind { page = 0, dialog = 1, sheet = 2 };

// How pushed pages enter when they name no transition of their own.
enum class PageTransition { platformDefault = 0, horizontalSlide = 1 };

// The application's one route stack over pages, dialogs and sheets. The home view lies below every
// route and is never popped. A route closes with a result or with none (dismissed); callers treat
// "none" as "no". After any wait, a flow asks isShown() before it touches its page again.
//
// The stack is the truth; the QML host (NavigatorHost.qml) only mirrors it: it builds a view when a
// route opens, destroys it when the route closes, and reports a view that closed by itself (a tap
// outside a dialog) through dismissed().
class Navigator : public QObject {
  Q_OBJECT
  Q_PROPERTY(int depth READ depth NOTIFY depthChanged)
  Q_PROPERTY(int topRoute READ topRoute NOTIFY depthChanged)
  Q_PROPERTY(bool attached READ attached NOTIFY attachedChanged)
  Q_PROPERTY(int defaultPageTransition READ defaultPageTransitionValue NOTIFY defaultPageTransitionChanged)

 public:
  using ResultCallback = std::function<void(std::optional<QVariant>)>;

  explicit Navigator(QObject* parent = nullptr);
  ~Navigator() override;

  // The application-wide navigator (the global navigator key).
  static Navigator& instance();

  // Opens a route and completes with the result it closes with (nullopt when dismissed). The task
  // never completes when the navigator is destroyed first.
  QCoro::Task<std::optional<QVariant>> push(RouteKind kind, QUrl source, QVariantMap properties = {});
  // Opens a route; `onResult` runs once when it closes. Returns the route's id (never 0).
  int open(RouteKind kind, const QUrl& source, const QVariantMap& properties = {}, ResultCallback onResult = {});

  // QML entry points: the callback, when given, is called with the result (undefined when dismissed).
  Q_INVOKABLE int pushPage(const QUrl& source, const QVariantMap& properties = {}, const QJSValue& onResult = {});
  Q_INVOKABLE int showDialog(const QUrl& source, const QVariantMap& properties = {}, const QJSValue& onResult = {});
  Q_INVOKABLE int showSheet(const QUrl& source, const QVariantMap& properties = {}, const QJSValue& onResult = {});

  // Closes the topmost route with `result` (an invalid/undefined value means no result). False when
  // only the home view is left.
  Q_INVOKABLE bool pop(const QVariant& result = {});
  // Closes one route wherever it stands; false when it is not open.
  Q_INVOKABLE bool popRoute(int routeId, const QVariant& result = {});
  // Closes every route above the home view, each without a result, except those kept on purpose.
  Q_INVOKABLE void popToFirst();
  // A route that popToFirst leaves open (a question a peer waits on must be answered by the user).
  Q_INVOKABLE void setKeptOnPopToFirst(int routeId, bool kept);
  // A route the user may be answering or editing in: every dialog and sheet (the editor is a dialog)
  // unless it says otherwise, as the viewer, a dialog only to be drawn over its opener, does.
  Q_INVOKABLE void setHoldsUserWork(int routeId, bool holds);
  // Such a route is open anywhere in the stack: closing it would throw the user's answer or edit away.
  bool holdsUserWork() const;
  // Escape: closes the topmost route unless it refuses (setPoppable false) or only home is left.
  Q_INVOKABLE bool maybePop();
  // A route that must not close on Escape/back (its page handles that itself).
  Q_INVOKABLE void setPoppable(int routeId, bool poppable);
  // The route is still open. Route 0 is the home view: shown while a host is attached.
  Q_INVOKABLE bool isShown(int routeId) const;
  // The host's report that a route's view closed by itself without a result.
  Q_INVOKABLE void dismissed(int routeId);
  // Sent by the host's routes when they ask to close with a result (e.g. a dialog's OK button).
  Q_INVOKABLE void finish(int routeId, const QVariant& result) { popRoute(routeId, result); }

  // The host that shows the routes; "mounted" in the terms of the flows.
  Q_INVOKABLE void attachHost();
  Q_INVOKABLE void detachHost();
  bool attached() const { return m_attached; }

  int depth() const { return static_cast<int>(m_routes.size()); }
  int topRoute() const { return m_routes.empty() ? 0 : m_routes.back().id; }
  RouteKind kindOf(int routeId) const;
  QUrl sourceOf(int routeId) const;

  // The engine that turns results into script values for QML callbacks.
  void setEngine(QJSEngine* engine) { m_engine = engine; }

  void setDefaultPageTransition(PageTransition transition);
  PageTransition defaultPageTransition() const { return m_transition; }
  int defaultPageTransitionValue() const { return static_cast<int>(m_transition); }

 Q_SIGNALS:
  void routeOpened(int routeId, int kind, const QUrl& source, const QVariantMap& properties);
  void routeClosed(int routeId);
  void routeFinished(int routeId);
  void depthChanged();
  void attachedChanged();
  void defaultPageTransitionChanged();

 private:
  struct Route {
    int id;
    RouteKind kind;
    QUrl source;
    bool poppable = true;
    ResultCallback onResult;
    bool keptOnPopToFirst = false;
    bool holdsUserWork = false;
  };
  int openWithJs(RouteKind kind, const QUrl& source, const QVariantMap& properties, const QJSValue& onResult);
  void close(std::size_t index, std::optional<QVariant> result);

  std::vector<Route> m_routes;
  int m_nextId = 1;
  QJSEngine* m_engine = nullptr;
  bool m_attached = false;
  PageTransition m_transition = PageTransition::platformDefault;
};

// "Navigator" in QML: the one navigator; JavaScript result callbacks run in the engine that uses it. A wrapper, since Qt 6.4 makes a default-constructible singleton with its
// constructor and never calls the type's own create().
struct NavigatorSingleton {
  Q_GADGET
  QML_FOREIGN(calvane::Navigator)
  QML_NAMED_ELEMENT(Navigator)
  QML_SINGLETON

 public:
  static Navigator* create(QQmlEngine* engine, QJSEngine* js);
};

}  // namespace calvane
