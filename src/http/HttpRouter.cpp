#include "http/HttpRouter.h"

namespace calvane {

void HttpRouter::add(HttpMethod method, const QString& path, HttpHandler handler) {
  m_routes.insert(Key{method, path}, std::move(handler));
}

const HttpHandler* HttpRouter::find(HttpMethod method, const QString& path) const {
  const auto it = m_routes.constFind(Key{method, path});
  return it == m_routes.constEnd() ? nullptr : &it.value();
}

HttpResponse HttpRouter::routeNotFound() {
  return HttpResponse::text(404, QStringLiteral("Route not found"));
}

HttpHandler HttpRouter::handler() const {
  auto table = std::make_shared<const HttpRouter>(*this);
  return [table](HttpRequest& request) -> QCoro::Task<HttpResponse> {
    const HttpHandler* found = table->find(request.method(), request.path());
    if (!found) co_return routeNotFound();
    // A copy in this frame keeps the route's function object (and its captures) alive while it runs.
    HttpHandler route = *found;
    co_return co_await route(request);
  };
}

}  // namespace calvane
