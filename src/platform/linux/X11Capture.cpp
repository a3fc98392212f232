/*
 * Answers questions about X windows and the cursor through the Display that Qt already holds, so
 * nothing here opens or closes a connection. The public functions fetch that Display, give nothing
 * when there is none, and put an error trap around their window and cursor requests. Window lists
 * and hints are read through one property reader; activeWindow() feeds them to
 * chooseCaptureWindow(), whose predicate calls describeWindow() to test a candidate and record its
 * geometry in one step. The trap's flag is static, so these calls share it.
 */
#include "platform/linux/X11Capture.h"

#include <QGuiApplication>

// After every Qt header: Xlib's macros would break them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>

namespace calvane::x11 {

namespace {

// Null in three cases: no application object yet, a plain QCoreApplication without a GUI, or a Qt
// platform other than xcb. The Display stays Qt's, so callers must not close it.
Display* qtDisplay() {
  auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
  if (!app) return nullptr;
  auto* x11 = app->nativeInterface<QNativeInterface::QX11Application>();
  return x11 ? x11->display() : nullptr;
}

// Requests on a window that vanished meanwhile raise X errors; the default handler would end the
// process. Errors here only make the call give nothing.
class ScopedErrorTrap {
 public:
  // Xlib has one error handler per process, so the previous one is kept and put back on
  // destruction. Traps may nest: an inner one clears the shared flag, starting afresh, and then
  // restores this same handler for the outer one.
  ScopedErrorTrap() : m_previous(XSetErrorHandler(&ScopedErrorTrap::record)) { s_failed = false; }
  ~ScopedErrorTrap() { XSetErrorHandler(m_previous); }
  ScopedErrorTrap(const ScopedErrorTrap&) = delete;
  ScopedErrorTrap& operator=(const ScopedErrorTrap&) = delete;
  bool failed() const { return s_failed; }

 private:
  // Xlib ignores the returned value; returning at all is what lets the process go on.
  static int record(Display*, XErrorEvent*) {
    s_failed = true;
    return 0;
  }
  static inline bool s_failed = false;
  XErrorHandler m_previous;
};

// The 32-bit items of a window property, or nothing when it is missing or of another format.
std::optional<std::vector<unsigned long>> cardinalProperty(Display* display, Window window, const char* name,
                                                           Atom type, long maxItems = 64) {
  // True asks for an existing atom without creating one. If the name was never interned on this
  // server, no window can carry the property, and the request is spared.
  const Atom property = XInternAtom(display, name, True);
  if (property == 0) return std::nullopt;
  Atom actualType = 0;
  int format = 0;
  unsigned long count = 0;
  unsigned long remaining = 0;
  unsigned char* data = nullptr;
  // The offset and length count 32-bit units, so maxItems is the item limit for the format
  // accepted below. False leaves the property in place.
  const int status = XGetWindowProperty(display, window, property, 0, maxItems, False, type, &actualType, &format,
                                        &count, &remaining, &data);
  if (status != Success || !data) return std::nullopt;
  std::optional<std::vector<unsigned long>> items;
  // Xlib hands 32-bit items over as longs.
  if (actualType == type && format == 32) {
    // On 64-bit Linux an item takes 8 bytes in this buffer although the format says 32; stepping
    // through it as uint32_t would yield a zero after each real value.
    const auto* values = reinterpret_cast<const unsigned long*>(data);
    items.emplace(values, values + count);
  }
  XFree(data);
  return items;
}

}  // namespace

bool hasDisplay() { return qtDisplay() != nullptr; }

QByteArray displayName() {
  Display* display = qtDisplay();
  return display ? QByteArray(XDisplayString(display)) : QByteArray();
}

std::optional<bool> isTopWindow(unsigned long window) {
  Display* display = qtDisplay();
  if (!display) return std::nullopt;
  ScopedErrorTrap trap;
  // Bottom to top, as the window manager stacks its client windows.
  const auto stacking =
      cardinalProperty(display, DefaultRootWindow(display), "_NET_CLIENT_LIST_STACKING", XA_WINDOW, 4096);
  // An empty list has to be ruled out before back(), which is undefined on an empty vector. It
  // gives nothing rather than false, since no order is known.
  if (trap.failed() || !stacking || stacking->empty()) return std::nullopt;
  return stacking->back() == window;
}

namespace {

// Desktops and panels are client windows too, but nobody means them by "the window".
bool isDesktopOrDock(Display* display, Window window) {
  const auto types = cardinalProperty(display, window, "_NET_WM_WINDOW_TYPE", XA_ATOM);
  // A window that states no type counts as an ordinary one and stays capturable.
  if (!types) return false;
  const Atom desktop = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DESKTOP", True);
  const Atom dock = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DOCK", True);
  for (const unsigned long type : *types) {
    // XInternAtom gives 0 for a name nobody has interned; the checks against 0 keep a zero entry
    // in the list from matching such an atom.
    if ((desktop != 0 && type == desktop) || (dock != 0 && type == dock)) return true;
  }
  return false;
}

std::optional<ActiveWindow> describeWindow(Display* display, Window window);

}  // namespace

std::optional<unsigned long> chooseCaptureWindow(std::optional<unsigned long> active,
                                                 const std::vector<unsigned long>& stackingBottomToTop,
                                                 const std::function<bool(unsigned long)>& capturable) {
  // Zero means that no window is marked. With active 0 and a stacking of {5, 9, 0}, the loop below
  // starts at the back, skips the 0 and asks about 9, then about 5 if 9 is refused.
  if (active && *active != 0 && capturable(*active)) return active;
  for (auto it = stackingBottomToTop.rbegin(); it != stackingBottomToTop.rend(); ++it) {
    if (*it != 0 && capturable(*it)) return *it;
  }
  return std::nullopt;
}

std::optional<ActiveWindow> activeWindow() {
  Display* display = qtDisplay();
  if (!display) return std::nullopt;
  ScopedErrorTrap trap;
  const Window root = DefaultRootWindow(display);
  std::optional<unsigned long> active;
  if (const auto marked = cardinalProperty(display, root, "_NET_ACTIVE_WINDOW", XA_WINDOW); marked && !marked->empty())
    active = (*marked)[0];
  const auto stacking = cardinalProperty(display, root, "_NET_CLIENT_LIST_STACKING", XA_WINDOW, 4096);
  std::optional<ActiveWindow> found;
  // The returned id is not needed: the search stops at the first accepted window, so `found` then
  // holds that window's description. A refusal by describeWindow() leaves it empty, and so does a
  // search without success.
  chooseCaptureWindow(active, stacking.value_or(std::vector<unsigned long>{}), [&](unsigned long window) {
    if (isDesktopOrDock(display, window)) return false;
    found = describeWindow(display, window);
    return found.has_value();
  });
  return found;
}

namespace {

std::optional<ActiveWindow> describeWindow(Display* display, Window window) {
  // A trap of its own clears errors left by an earlier candidate, so one vanished window does not
  // rule out the next.
  ScopedErrorTrap trap;
  const Window root = DefaultRootWindow(display);
  XWindowAttributes attributes{};
  if (!XGetWindowAttributes(display, window, &attributes) || trap.failed()) return std::nullopt;
  // IsViewable also requires mapped ancestors, so a minimized or otherwise unmapped window is
  // passed over.
  if (attributes.map_state != IsViewable) return std::nullopt;
  int rootX = 0;
  int rootY = 0;
  Window child = 0;
  // Under a reparenting window manager, the x and y in the attributes are relative to the
  // decoration's window; translating the window's own corner gives root pixels.
  if (!XTranslateCoordinates(display, window, root, 0, 0, &rootX, &rootY, &child) || trap.failed())
    return std::nullopt;

  // Left, right, top, bottom: the decorations a reparenting window manager drew around the window.
  long left = 0, right = 0, top = 0, bottom = 0;
  if (const auto extents = cardinalProperty(display, window, "_NET_FRAME_EXTENTS", XA_CARDINAL);
      extents && extents->size() == 4) {
    left = static_cast<long>((*extents)[0]);
    right = static_cast<long>((*extents)[1]);
    top = static_cast<long>((*extents)[2]);
    bottom = static_cast<long>((*extents)[3]);
  }
  // An 800x600 window at (100, 130) with extents 2, 2, 30, 2 gets a frame at (98, 100) of size
  // 804x632.
  const QRect frame(QPoint(rootX - static_cast<int>(left), rootY - static_cast<int>(top)),
                    QSize(attributes.width + static_cast<int>(left + right),
                          attributes.height + static_cast<int>(top + bottom)));
  const QRect rootRect(0, 0, DisplayWidth(display, DefaultScreen(display)),
                       DisplayHeight(display, DefaultScreen(display)));
  const QRect visible = frame & rootRect;
  if (visible.isEmpty() || trap.failed()) return std::nullopt;
  // The offset is taken after clipping. For the frame above, fully on screen, it is (-2, -30); an
  // undecorated window at (-10, 20) is cut at the left edge and gets (10, 0).
  return ActiveWindow{window, visible, visible.topLeft() - QPoint(rootX, rootY)};
}

}  // namespace

std::optional<CursorImage> cursorImage() {
  Display* display = qtDisplay();
  if (!display) return std::nullopt;
  ScopedErrorTrap trap;
  int eventBase = 0;
  int errorBase = 0;
  // Also needed before other XFixes calls, since it tells whether the server has the extension.
  if (!XFixesQueryExtension(display, &eventBase, &errorBase)) return std::nullopt;
  // The cursor's position is only meaningful on the X screen that holds the pointer.
  Window rootReturn = 0, childReturn = 0;
  int rootX = 0, rootY = 0, winX = 0, winY = 0;
  unsigned int mask = 0;
  if (!XQueryPointer(display, DefaultRootWindow(display), &rootReturn, &childReturn, &rootX, &rootY, &winX,
                     &winY, &mask))
    return std::nullopt;
  XFixesCursorImage* cursor = XFixesGetCursorImage(display);
  if (!cursor || trap.failed()) {
    if (cursor) XFree(cursor);
    return std::nullopt;
  }
  // XFixes delivers premultiplied ARGB, so the pixels fit this format without conversion.
  QImage image(cursor->width, cursor->height, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < cursor->height; ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    // The pixels come as unsigned longs, which are wider than QRgb on 64-bit Linux, so they are
    // narrowed singly; a memcpy of whole rows would mix in the padding.
    for (int x = 0; x < cursor->width; ++x)
      line[x] = static_cast<QRgb>(cursor->pixels[y * cursor->width + x]);
  }
  // XFixes reports where the hotspot is. With the pointer at (500, 300) and a hotspot of (4, 3),
  // the picture starts at (496, 297).
  const QPoint topLeft(cursor->x - cursor->xhot, cursor->y - cursor->yhot);
  XFree(cursor);
  return CursorImage{image, topLeft};
}

}  // namespace calvane::x11
