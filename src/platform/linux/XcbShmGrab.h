#pragma once

// xcb's own headers stay inside XcbShmGrab.cpp, as Xlib's stay inside X11Capture.cpp.

#include <QByteArray>
#include <QImage>
#include <QMutex>
#include <QRect>
#include <QString>
#include <memory>

namespace calvane::x11 {

// Screen grabs through a connection of its own to the X server and a shared-memory segment (MIT-SHM):
// the server copies the pixels straight into our memory, a few milliseconds for a whole screen where a
// plain GetImage streams 8 MB through the socket. Its connection is not Qt's, so grabs may run on any
// thread; they take turns on the one segment.
class XcbShmGrabber {
 public:
  // Opens `displayName` (as in DISPLAY). Nothing, with the reason in `why`, when the server cannot
  // share memory with this process (no MIT-SHM, a display on another machine, a pixel layout other than
  // 32-bit little-endian RGB).
  static std::unique_ptr<XcbShmGrabber> open(const QByteArray& displayName, QString* why);
  ~XcbShmGrabber();
  XcbShmGrabber(const XcbShmGrabber&) = delete;
  XcbShmGrabber& operator=(const XcbShmGrabber&) = delete;

  // The rectangle `area` of the root window (root pixels, clipped to it) as an RGB32 picture, with the
  // pointer's cursor drawn in when asked and the server has XFixes. Its pad bytes are the server's, not
  // necessarily 0xff: it is meant for the PNG encoder, which reads only red, green and blue of RGB32
  // (convert it before painting it with alpha). A null image, with the reason in `error`, when the grab
  // failed.
  QImage grab(const QRect& area, bool includeCursor, QString* error);
  // Grabs `size` from the top left once and drops the picture, so that the first real grab finds the
  // segment, the picture memory and the server's side of the copy set up.
  void prepare(const QSize& size);

 private:
  struct Connection;
  explicit XcbShmGrabber(std::unique_ptr<Connection> connection);
  bool ensureSegment(size_t bytes, QString* error);
  void releaseSegment();
  QImage grabLocked(const QRect& area, bool includeCursor, QString* error);
  void drawCursor(QImage& image, QPoint origin);

  QMutex m_mutex;
  std::unique_ptr<Connection> m_connection;
  QImage m_spare;
};

}  // namespace calvane::x11
