#include "protocol/ApiRoute.h"

#include <iterator>

#include "model/Device.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

namespace {

struct RouteEntry {
  const char* name;
  const char* path;
};

// Indexed by the enum's value.
constexpr RouteEntry kRoutes[] = {
    {"info", "/tolmek/ostel/info"},       {"hello", "/tolmek/ostel/hello"},
    {"pair", "/tolmek/ostel/pair"},       {"notify", "/tolmek/ostel/notify"},
    {"capture", "/tolmek/ostel/capture"}, {"preUpload", "/tolmek/ostel/pre-upload"},
    {"upload", "/tolmek/ostel/upload"},   {"show", "/tolmek/ostel/show"},
};
static_assert(std::size(kRoutes) == kAllApiRoutes.size());

const RouteEntry& entry(ApiRoute route) { return kRoutes[static_cast<size_t>(route)]; }

}  // namespace

QString apiRoutePath(ApiRoute route) { return QString::fromLatin1(entry(route).path); }

QString apiRouteName(ApiRoute route) { return QString::fromLatin1(entry(route).name); }

QString toString(ApiRoute route) { return u"ApiRoute."_s + apiRouteName(route); }

QString routeUrl(ApiRoute route, const QString& ip, int port) {
  return u"https://"_s + ip + u":"_s + QString::number(port) + apiRoutePath(route);
}

QString routeUrl(ApiRoute route, const Device& device) { return routeUrl(route, device.ip, device.port); }

}  // namespace calvane
