/*
 * Binds each HTTP method and path to the handler method that answers it. A static table holds the
 * bindings, and registerRoutes turns each entry into a router callback that first checks that the
 * handler still exists and then passes the request on. Adding a route means adding a table entry;
 * the registration loop stays the same.
 */
#include <QPointer>
#include <stdexcept>

#include "http/HttpRouter.h"
#include "protocol/ApiRoute.h"
#include "protocol/RouteAnswers.h"
#include "protocol/ServerNotifier.h"

namespace calvane {

namespace {

using RouteCall = QCoro::Task<HttpResponse> (*)(ServerRouteHandler&, HttpRequest&, const RouteParams&);

struct RouteEntry {
  HttpMethod method;
  QString path;
  RouteCall call;
};

// The route table: each route to its group. Rate limits, body caps and checks are each handler's own,
// in its order.
const QList<RouteEntry>& routeTable() {
  // Built once, on the first call. The lambdas capture nothing, which is what lets them convert to
  // the plain function pointer in RouteCall; the handler therefore has to come in as an argument.
  static const QList<RouteEntry> table{
      {HttpMethod::Get, apiRoutePath(ApiRoute::info),
       [](ServerRouteHandler& h, HttpRequest& r, const RouteParams& p) {
         return h.discoveryRoutes().handleInfo(r, p);
       }},
      {HttpMethod::Post, apiRoutePath(ApiRoute::hello),
       [](ServerRouteHandler& h, HttpRequest& r, const RouteParams& p) {
         return h.discoveryRoutes().handleHello(r, p);
       }},
      {HttpMethod::Post, apiRoutePath(ApiRoute::pair),
       [](ServerRouteHandler& h, HttpRequest& r, const RouteParams& p) {
         return h.discoveryRoutes().handlePair(r, p);
       }},
      {HttpMethod::Post, apiRoutePath(ApiRoute::notify),
       [](ServerRouteHandler& h, HttpRequest& r, const RouteParams&) {
         return h.discoveryRoutes().handleNotify(r);
       }},
      {HttpMethod::Post, apiRoutePath(ApiRoute::capture),
       [](ServerRouteHandler& h, HttpRequest& r, const RouteParams&) {
         return h.captureRoutes().handleCapture(r);
       }},
      {HttpMethod::Post, apiRoutePath(ApiRoute::preUpload),
       [](ServerRouteHandler& h, HttpRequest& r, const RouteParams&) {
         return h.receiveRoutes().handlePrepareUpload(r);
       }},
      {HttpMethod::Post, apiRoutePath(ApiRoute::upload),
       [](ServerRouteHandler& h, HttpRequest& r, const RouteParams&) {
         return h.receiveRoutes().handleUpload(r);
       }},
      {HttpMethod::Post, QString::fromLatin1(kCancelRoutePath),
       [](ServerRouteHandler& h, HttpRequest& r, const RouteParams&) {
         return h.receiveRoutes().handleCancel(r);
       }},
      {HttpMethod::Post, apiRoutePath(ApiRoute::show),
       [](ServerRouteHandler& h, HttpRequest& r, const RouteParams&) { return h.handleShow(r); }},
  };
  return table;
}

}  // namespace

// The callbacks keep their own copy of the params and only a weak pointer to the handler, so the
// router neither owns the handler nor depends on the caller's params staying alive.
void registerRoutes(ServerRouteHandler& handler, const RouteParams& params, HttpRouter& router) {
  const QPointer<ServerRouteHandler> weak(&handler);
  for (const auto& entry : routeTable()) {
    router.add(entry.method, entry.path, [weak, params, call = entry.call](HttpRequest& request) {
      // The handler goes with the container at shutdown; a request arriving after that gets a 500.
      routes::ensureAlive(weak);
      // This lambda is no coroutine; it returns the handler's task. The request and the captured
      // params are passed by reference, so both must last until that task has finished.
      return call(*weak, request, params);
    });
  }
}

}  // namespace calvane
