#pragma once

#include <QCoroTask>
#include <QString>
#include <memory>

#include "model/FavoriteDevice.h"
#include "model/WireRecords.h"
#include "state/Container.h"

namespace calvane {

// Who answers an accepted capture request: takes the screenshot and sends it back to the requester.
// The capture route starts it on a zero-delay timer once the requester has its answer, with the request,
// the requester's favourite and the address the request came from. The installation puts its capture
// job here at start-up; the default only logs that nobody takes the capture.
class CaptureResponder {
 public:
  virtual ~CaptureResponder() = default;
  virtual QCoro::Task<> respond(CaptureDto request, FavoriteDevice favorite, QString callerAddress);
};

inline const state::Provider<CaptureResponder> captureResponderProvider{
    "captureResponderProvider", [](state::Container&) { return std::make_shared<CaptureResponder>(); }};

}  // namespace calvane
