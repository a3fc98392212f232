#pragma once

#include <QHash>
#include <QString>
#include <memory>

#include "http/HttpConnection.h"

namespace calvane {

// The route table as data: method and exact path to the handler that answers it. A request that
// matches no route is answered 404 with the plain text "Route not found".
class HttpRouter {
 public:
  // Replaces an earlier handler of the same method and path.
  void add(HttpMethod method, const QString& path, HttpHandler handler);

  // The handler of a method and path, or nullptr.
  const HttpHandler* find(HttpMethod method, const QString& path) const;
  qsizetype size() const { return m_routes.size(); }

  // One handler for the server that serves a snapshot of this table: later changes of the router do
  // not reach a server already listening.
  HttpHandler handler() const;

  static HttpResponse routeNotFound();

 private:
  struct Key {
    HttpMethod method;
    QString path;
    bool operator==(const Key&) const = default;
  };
  friend size_t qHash(const Key& key, size_t seed) { return qHashMulti(seed, int(key.method), key.path); }

  QHash<Key, HttpHandler> m_routes;
};

}  // namespace calvane
