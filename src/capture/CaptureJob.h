#pragma once

#include <QCoroTask>
#include <QString>
#include <optional>

#include "model/FavoriteDevice.h"
#include "model/WireRecords.h"
#include "protocol/CaptureResponder.h"
#include "protocol/SendSessionState.h"
#include "state/Container.h"

namespace calvane {

// Whether a transfer that ended with `status` (SendService::sendFiles) reached the requester: one that
// went through ends finished, one the requester stopped itself canceledByReceiver; declined,
// recipientBusy and finishedWithErrors did not get there.
bool transferReachedRequester(SessionStatus status);

// The monitor a peer's request asks for, as the capturer takes it: the requested index when it names
// one of this computer's `monitorCount` monitors, else the first monitor.
int monitorForRequest(std::optional<int> requested, int monitorCount);
// The mode-or-monitor number for captureScreen: the active window for capture mode 1, otherwise
// monitorForRequest of the request's monitor.
int modeOrMonitorForRequest(const CaptureDto& request, int monitorCount);

// The capture for a peer, started by the server's capture route once it has answered the requester:
// takes the screenshot into a new file of the gallery folder, sends it back as the session named by the
// request's captureId, and keeps the file (with a gallery item) only when the setting
// saveRemoteCaptures is on. When the capture or the transfer fails, or no file name is free, the
// requester gets a notify with code -1 and the captureId. `favorite` is the requester's favourite (its
// id is the request's pairId); `callerAddress` the address the request came from. The picture goes back
// through the container's send service (sendServiceProvider), the file is named by its screenshot
// clock. Never throws.
QCoro::Task<> runCaptureJob(state::Container& container, CaptureDto request, QString callerAddress,
                            FavoriteDevice favorite);

// The installation's answer to accepted capture requests: runCaptureJob in the container it was made
// for. Installed as the capture responder at start-up.
class CaptureJob : public CaptureResponder {
 public:
  explicit CaptureJob(state::Container& container) : m_container(container) {}
  QCoro::Task<> respond(CaptureDto request, FavoriteDevice favorite, QString callerAddress) override;

 private:
  state::Container& m_container;
};

}  // namespace calvane
