#pragma once

#include <QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

#include "model/Device.h"
#include "protocol/SendService.h"
#include "protocol/SendSessionState.h"
#include "model/WireRecords.h"
#include "model/FavoriteDevice.h"
#include "state/Container.h"

namespace calvane {

// What the capture job needs of the rest of the application, each replaceable in tests.
struct CaptureServices {
  // Sends the picture to the requester (pre-upload, then upload) as the session `sessionId`; true when
  // the transfer reached its end on the requester's side, false when it failed there or on the way.
  std::function<QCoro::Task<bool>(QList<CrossFile> files, QString pairId, QString sessionId, Device target)>
      sendFiles;
  // Tells the requester that its capture failed (a notify with code -1); never fails.
  std::function<QCoro::Task<>(QString text, QString pairId, Device target)> sendNotify;
  // The current local time: it names the file and dates the gallery item.
  std::function<QDateTime()> now;
};

// Whether a transfer that ended with `status` (SendService::sendFiles) reached the requester: one that
// went through ends finished, one the requester stopped itself canceledByReceiver; declined,
// recipientBusy and finishedWithErrors did not get there.
bool transferReachedRequester(SessionStatus status);

// Default: the send service of the container (sendServiceProvider) and the system clock.
inline const state::Provider<CaptureServices> captureServicesProvider{
    "captureServicesProvider", [](state::Container& c) {
      state::Container* container = &c;  // outlives every value it holds
      auto services = std::make_shared<CaptureServices>();
      services->sendFiles = [container](QList<CrossFile> files, QString pairId, QString sessionId,
                                        Device target) -> QCoro::Task<bool> {
        const auto sender = container->readShared(sendServiceProvider);
        const SessionStatus status =
            co_await sender->sendFiles(std::move(files), std::move(pairId), sessionId, std::move(target));
        co_return transferReachedRequester(status);
      };
      services->sendNotify = [container](QString text, QString pairId, Device target) -> QCoro::Task<> {
        const auto sender = container->readShared(sendServiceProvider);
        co_await sender->sendNotify(std::move(text), std::move(pairId), std::move(target));
      };
      services->now = [] { return QDateTime::currentDateTime(); };
      return services;
    }};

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
// id is the request's pairId); `callerAddress` the address the request came from. Never throws.
QCoro::Task<> runCaptureJob(state::Container& container, CaptureDto request, QString callerAddress,
                            FavoriteDevice favorite);

}  // namespace calvane
