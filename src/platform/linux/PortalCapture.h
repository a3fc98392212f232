#pragma once

#include <QDBusConnection>
#include <QImage>
#include <QList>
#include <QProcessEnvironment>
#include <QRect>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "capture/CaptureBackend.h"

namespace calvane {

// Whether this process runs inside a Wayland session, also when Qt itself talks to Xwayland: an X11
// grab there sees only black, so it must not be used.
bool isWaylandSession(const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());

namespace portal {

// The object path of the request the desktop portal makes for a call carrying `token`, sent from the
// bus connection with the unique name `uniqueName` (":1.42").
QString requestPath(const QString& uniqueName, const QString& token);

// The part of a picture of the whole desktop that shows monitor `index`, the monitors given in the
// desktop's logical coordinates as the toolkit lists them. The picture may be larger than the logical
// desktop (scaled monitors): the area grows by the same ratio. A null image with `error` set when the
// monitor is not there or lies outside the picture.
QImage cropToMonitor(const QImage& desktop, const QList<QRect>& monitors, int index, QString* error);

// Whether other users may read the file: it and every folder above it are open to everyone.
bool othersCanRead(const QString& path);

// Reads the portal's picture file with a bound on the memory its decode may take (a screen of 16384 x
// 16384 pixels at most); a null image with `error` set otherwise.
QImage readPicture(const QString& path, QString* error);

}  // namespace portal

// Screen capture through the desktop portal's Screenshot interface, for Wayland sessions: the portal
// gives a picture of the whole desktop without asking the user, which is cropped to the monitor asked
// for. The calls are asynchronous on the session bus, so the event loop never waits for the portal.
// The active window cannot be had without asking the user, so window mode fails with a reason.
class PortalCaptureBackend : public CaptureBackend {
 public:
  struct Options {
    // How long one call may take before it counts as failed.
    std::chrono::milliseconds callTimeout{10000};
    // The wait before the second try: a portal that has only just started may fail its first call.
    std::chrono::milliseconds retryDelay{500};
    // The monitors in the desktop's logical coordinates, in the order peers number them; the
    // toolkit's screens when not given.
    std::function<QList<QRect>()> monitors;
  };
  // On the session bus, with the usual timing and the toolkit's screens.
  PortalCaptureBackend();
  PortalCaptureBackend(QDBusConnection bus, Options options);
  ~PortalCaptureBackend() override;

  int monitorCount() override;
  QCoro::Task<CaptureGrab> grab(int modeOrMonitor, bool includeCursor) override;

 private:
  QList<QRect> monitors() const;

  QDBusConnection m_bus;
  Options m_options;
};

}  // namespace calvane
