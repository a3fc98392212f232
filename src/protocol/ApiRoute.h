#pragma once

#include <QString>

#include <array>

namespace calvane {

struct Device;

// The routes a client calls.
enum class ApiRoute { info, hello, pair, notify, capture, preUpload, upload, show };

inline constexpr std::array<ApiRoute, 8> kAllApiRoutes = {ApiRoute::info,    ApiRoute::hello,     ApiRoute::pair,
                                                          ApiRoute::notify,  ApiRoute::capture,   ApiRoute::preUpload,
                                                          ApiRoute::upload,  ApiRoute::show};

// "/tolmek/ostel/info", "/tolmek/ostel/pre-upload", ...
QString apiRoutePath(ApiRoute route);
QString apiRouteName(ApiRoute route);  // "preUpload"
QString toString(ApiRoute route);      // "ApiRoute.preUpload"

// Served, but called by no client of ours, so it has no ApiRoute value.
inline constexpr char kCancelRoutePath[] = "/tolmek/ostel/cancel";

// "https://" + address + ":" + port + the route's path.
QString routeUrl(ApiRoute route, const QString& ip, int port);
QString routeUrl(ApiRoute route, const Device& device);

}  // namespace calvane
