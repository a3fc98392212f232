#pragma once

#include <QList>
#include <QString>

#include <exception>
#include <optional>
#include <utility>

#include "model/Device.h"
#include "protocol/ApiRoute.h"

namespace calvane {

using QueryList = QList<std::pair<QString, QString>>;

// routeUrl of the device's address and port, followed by "?" and the query's entries as key=value
// joined by "&", in the given order. Keys and values are percent-encoded, which leaves the protocol's
// hexadecimal ids and tokens as they are.
QString deviceRouteUrl(ApiRoute route, const Device& device, const std::optional<QueryList>& query = std::nullopt);

// The text logs and error notices show for a failed request. An answer's JSON body {"message": text,
// "code": text or absent} reads "[409] message" or "[403/CODE] message"; a plain-text body is the
// message itself; failures without an answer give the client's own text.
QString describeRequestError(const std::exception& error);
QString describeRequestError(const std::exception_ptr& error);

}  // namespace calvane
