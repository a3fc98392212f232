#include "platform/linux/XcbShmGrab.h"

#include <QMutexLocker>
#include <QPainter>
#include <cstdlib>
#include <cstring>

#include "imaging/PrefaultedMemory.h"

#include <sys/mman.h>
#include <unistd.h>

// After every Qt header, as with Xlib.
#include <xcb/shm.h>
#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace calvane::x11 {

namespace {

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

template <typename T>
Reply<T> reply(T* value) {
  return Reply<T>(value, &std::free);
}

const xcb_screen_t* screenOf(xcb_connection_t* connection, int number) {
  xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(connection));
  for (int i = 0; it.rem > 0; xcb_screen_next(&it), ++i)
    if (i == number) return it.data;
  return nullptr;
}

// Whether the root window's pixels come as 32 bits each, blue, green, red, pad in memory: the layout of
// QImage::Format_RGB32 on this little-endian machine.
bool rootIsLittleEndianRgb32(xcb_connection_t* connection, const xcb_screen_t* screen) {
  const xcb_setup_t* setup = xcb_get_setup(connection);
  if (setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST) return false;
  bool thirtyTwoBits = false;
  for (auto it = xcb_setup_pixmap_formats_iterator(setup); it.rem > 0; xcb_format_next(&it))
    if (it.data->depth == screen->root_depth) thirtyTwoBits = it.data->bits_per_pixel == 32;
  if (!thirtyTwoBits) return false;
  for (auto depths = xcb_screen_allowed_depths_iterator(screen); depths.rem > 0; xcb_depth_next(&depths)) {
    for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem > 0; xcb_visualtype_next(&visuals)) {
      const xcb_visualtype_t* visual = visuals.data;
      if (visual->visual_id != screen->root_visual) continue;
      return visual->red_mask == 0xff0000 && visual->green_mask == 0xff00 && visual->blue_mask == 0xff;
    }
  }
  return false;
}

}  // namespace

struct XcbShmGrabber::Connection {
  xcb_connection_t* connection = nullptr;
  xcb_window_t root = 0;
  bool hasXfixes = false;
  xcb_shm_seg_t segment = 0;
  void* memory = nullptr;
  size_t bytes = 0;

  ~Connection() {
    if (memory) munmap(memory, bytes);
    if (connection) xcb_disconnect(connection);
  }
};

std::unique_ptr<XcbShmGrabber> XcbShmGrabber::open(const QByteArray& displayName, QString* why) {
  const auto fail = [why](const QString& reason) {
    if (why) *why = reason;
    return std::unique_ptr<XcbShmGrabber>();
  };
  auto c = std::make_unique<Connection>();
  int screenNumber = 0;
  c->connection = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
  if (xcb_connection_has_error(c->connection))
    return fail(QStringLiteral("cannot connect to the display"));
  const xcb_screen_t* screen = screenOf(c->connection, screenNumber);
  if (!screen) return fail(QStringLiteral("the display has no screen %1").arg(screenNumber));
  c->root = screen->root;
  if (!rootIsLittleEndianRgb32(c->connection, screen))
    return fail(QStringLiteral("the screen's pixels are not 32-bit RGB"));

  const xcb_query_extension_reply_t* shm = xcb_get_extension_data(c->connection, &xcb_shm_id);
  if (!shm || !shm->present) return fail(QStringLiteral("the server has no MIT-SHM"));
  const auto version = reply(xcb_shm_query_version_reply(c->connection, xcb_shm_query_version(c->connection), nullptr));
  // Segments are handed over as file descriptors (MIT-SHM 1.2): that works across IPC namespaces, and
  // fails cleanly for a server on another machine, which cannot map our memory.
  if (!version || version->major_version < 1 || (version->major_version == 1 && version->minor_version < 2))
    return fail(QStringLiteral("the server's MIT-SHM is older than 1.2"));

  const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c->connection, &xcb_xfixes_id);
  if (xfixes && xfixes->present) {
    // XFixes answers nothing before its version was asked for.
    const auto fixes = reply(xcb_xfixes_query_version_reply(
        c->connection, xcb_xfixes_query_version(c->connection, XCB_XFIXES_MAJOR_VERSION, XCB_XFIXES_MINOR_VERSION),
        nullptr));
    c->hasXfixes = fixes && fixes->major_version >= 1;
  }

  std::unique_ptr<XcbShmGrabber> grabber(new XcbShmGrabber(std::move(c)));
  // A first segment proves that the server can attach our memory.
  QString reason;
  if (!grabber->ensureSegment(4096, &reason)) return fail(reason);
  return grabber;
}

XcbShmGrabber::XcbShmGrabber(std::unique_ptr<Connection> connection) : m_connection(std::move(connection)) {}

XcbShmGrabber::~XcbShmGrabber() { releaseSegment(); }

void XcbShmGrabber::releaseSegment() {
  Connection& c = *m_connection;
  if (!c.memory) return;
  xcb_shm_detach(c.connection, c.segment);
  xcb_flush(c.connection);
  munmap(c.memory, c.bytes);
  c.memory = nullptr;
  c.bytes = 0;
}

bool XcbShmGrabber::ensureSegment(size_t bytes, QString* error) {
  Connection& c = *m_connection;
  if (c.memory && c.bytes >= bytes) return true;
  releaseSegment();
  const auto fail = [error](const QString& reason) {
    if (error) *error = reason;
    return false;
  };
  const int fd = memfd_create("calvane-grab", MFD_CLOEXEC);
  if (fd < 0) return fail(QStringLiteral("no memory file for the grab"));
  if (ftruncate(fd, static_cast<off_t>(bytes)) != 0) {
    close(fd);
    return fail(QStringLiteral("no memory for the grab"));
  }
  // Mapped in full now: faulting pages in during every copy cost tens of milliseconds in a process
  // whose other threads (Qt Quick's renderer) keep its address space busy.
  void* memory = mmap(nullptr, bytes, PROT_READ, MAP_SHARED | MAP_POPULATE, fd, 0);
  if (memory == MAP_FAILED) {
    close(fd);
    return fail(QStringLiteral("no memory for the grab"));
  }
  const xcb_shm_seg_t segment = xcb_generate_id(c.connection);
  // xcb sends the descriptor and closes it. The server writes the grabs into it: not read-only.
  const auto cookie = xcb_shm_attach_fd_checked(c.connection, segment, fd, 0);
  if (const auto attachError = reply(xcb_request_check(c.connection, cookie))) {
    munmap(memory, bytes);
    return fail(QStringLiteral("the server cannot attach shared memory (error %1)").arg(attachError->error_code));
  }
  c.segment = segment;
  c.memory = memory;
  c.bytes = bytes;
  return true;
}

void XcbShmGrabber::prepare(const QSize& size) {
  QMutexLocker lock(&m_mutex);
  if (size.isEmpty()) return;
  // One whole grab, thrown away: besides our segment and picture memory, the server's first copy into
  // a segment costs tens of milliseconds that the later ones do not.
  Q_UNUSED(grabLocked(QRect(QPoint(0, 0), size), false, nullptr));
}

QImage XcbShmGrabber::grab(const QRect& area, bool includeCursor, QString* error) {
  QMutexLocker lock(&m_mutex);
  return grabLocked(area, includeCursor, error);
}

QImage XcbShmGrabber::grabLocked(const QRect& area, bool includeCursor, QString* error) {
  const auto fail = [error](const QString& reason) {
    if (error) *error = reason;
    return QImage();
  };
  Connection& c = *m_connection;
  if (xcb_connection_has_error(c.connection)) return fail(QStringLiteral("the display connection is broken"));
  // The root window's size follows the monitors plugged in (RandR): read it for every grab.
  const auto geometry = reply(xcb_get_geometry_reply(c.connection, xcb_get_geometry(c.connection, c.root), nullptr));
  if (!geometry) return fail(QStringLiteral("the root window's size is unknown"));
  const QRect rect = area & QRect(0, 0, geometry->width, geometry->height);
  if (rect.isEmpty()) return fail(QStringLiteral("nothing of the area lies on the screen"));
  const size_t stride = static_cast<size_t>(rect.width()) * 4;
  if (!ensureSegment(stride * static_cast<size_t>(rect.height()), error)) return {};

  xcb_generic_error_t* rawError = nullptr;
  const auto image = reply(xcb_shm_get_image_reply(
      c.connection,
      xcb_shm_get_image(c.connection, c.root, static_cast<int16_t>(rect.x()), static_cast<int16_t>(rect.y()),
                        static_cast<uint16_t>(rect.width()), static_cast<uint16_t>(rect.height()), ~0u,
                        XCB_IMAGE_FORMAT_Z_PIXMAP, c.segment, 0),
      &rawError));
  const auto grabError = reply(rawError);
  if (!image || grabError)
    return fail(QStringLiteral("the server did not copy the screen (error %1)").arg(grabError ? grabError->error_code : 0));

  // The last picture's memory, once its encode let go of it, takes the next one: its pages are in
  // place already.
  if (!m_spare.isDetached() || m_spare.size() != rect.size())
    m_spare = prefaultedImage(rect.width(), rect.height(), QImage::Format_RGB32);
  QImage& picture = m_spare;
  if (picture.isNull()) return fail(QStringLiteral("no memory for the picture"));
  // The pad byte stays as the server left it: the encoder never reads it (PngBands.h), and setting it
  // on every pixel cost 3.7 ms at 1920x1080 and 13.5 ms at 3840x2160 on this thread.
  const auto* source = static_cast<const unsigned char*>(c.memory);
  if (static_cast<size_t>(picture.bytesPerLine()) == stride) {
    std::memcpy(picture.bits(), source, stride * static_cast<size_t>(rect.height()));
  } else {
    for (int y = 0; y < rect.height(); ++y)
      std::memcpy(picture.scanLine(y), source + static_cast<size_t>(y) * stride, stride);
  }
  if (includeCursor) drawCursor(picture, rect.topLeft());
  return picture;
}

void XcbShmGrabber::drawCursor(QImage& image, QPoint origin) {
  Connection& c = *m_connection;
  if (!c.hasXfixes) return;
  // The cursor's position is only meaningful on the X screen that holds the pointer.
  const auto pointer = reply(xcb_query_pointer_reply(c.connection, xcb_query_pointer(c.connection, c.root), nullptr));
  if (!pointer || !pointer->same_screen) return;
  const auto cursor =
      reply(xcb_xfixes_get_cursor_image_reply(c.connection, xcb_xfixes_get_cursor_image(c.connection), nullptr));
  if (!cursor || cursor->width == 0 || cursor->height == 0) return;
  const uint32_t* pixels = xcb_xfixes_get_cursor_image_cursor_image(cursor.get());
  QImage sprite(cursor->width, cursor->height, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < cursor->height; ++y)
    std::memcpy(sprite.scanLine(y), pixels + static_cast<size_t>(y) * cursor->width, static_cast<size_t>(cursor->width) * 4);
  const QPoint topLeft(cursor->x - cursor->xhot, cursor->y - cursor->yhot);
  QPainter painter(&image);
  painter.drawImage(topLeft - origin, sprite);
}

}  // namespace calvane::x11
