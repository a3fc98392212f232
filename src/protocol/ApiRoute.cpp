#include "protocol/ApiRoute.h"

#include "discovery/Device.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

QString apiRoutePath(ApiRoute route) {
  switch (route) {
    case ApiRoute::info: return u"/tolmek/ostel/info"_s;
    case ApiRoute::hello: return u"/tolmek/ostel/hello"_s;
    case ApiRoute::pair: return u"/tolmek/ostel/pair"_s;
    case ApiRoute::notify: return u"/tolmek/ostel/notify"_s;
    case ApiRoute::capture: return u"/tolmek/ostel/capture"_s;
    case ApiRoute::preUpload: return u"/tolmek/ostel/pre-upload"_s;
    case ApiRoute::upload: return u"/tolmek/ostel/upload"_s;
    case ApiRoute::show: return u"/tolmek/ostel/show"_s;
  }
  return {};
}

QString apiRouteName(ApiRoute route) {
  switch (route) {
    case ApiRoute::info: return u"info"_s;
    case ApiRoute::hello: return u"hello"_s;
    case ApiRoute::pair: return u"pair"_s;
    case ApiRoute::notify: return u"notify"_s;
    case ApiRoute::capture: return u"capture"_s;
    case ApiRoute::preUpload: return u"preUpload"_s;
    case ApiRoute::upload: return u"upload"_s;
    case ApiRoute::show: return u"show"_s;
  }
  return {};
}

QString toString(ApiRoute route) { return u"ApiRoute."_s + apiRouteName(route); }

QString routeUrl(ApiRoute route, const QString& ip, int port) {
  return u"https://"_s + ip + u":"_s + QString::number(port) + apiRoutePath(route);
}

QString routeUrl(ApiRoute route, const Device& device) { return routeUrl(route, device.ip, device.port); }

}  // namespace calvane
