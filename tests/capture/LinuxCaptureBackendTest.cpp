#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QRasterWindow>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "capture/ScreenCapture.h"
#include "imaging/ScreenshotPng.h"
#include "platform/linux/LinuxCaptureBackend.h"
#include "platform/linux/X11Capture.h"
#include "platform/linux/XcbShmGrab.h"
#include "support/TestSupport.h"

// After every Qt header: Xlib's macros would break them.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

namespace calvane {
namespace {

using namespace Qt::Literals::StringLiterals;

// The scene the X server shows: a window of two colour halves at a known place of the first screen, the
// pointer on the bare (black) desktop, and a second, smaller X screen.
const QRect kWindowGeometry(100, 80, 400, 300);
const QColor kLeftColour(220, 30, 40);
const QColor kRightColour(30, 60, 220);
const QPoint kPointer(900, 700);
const QSize kFirstScreen(1920, 1080);
const QSize kSecondScreen(800, 600);
constexpr char kChildOutput[] = "CALVANE_CAPTURE_XVFB_OUT";

class HalvesWindow : public QRasterWindow {
 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter painter(this);
    painter.fillRect(0, 0, width() / 2, height(), kLeftColour);
    painter.fillRect(width() / 2, 0, width() - width() / 2, height(), kRightColour);
  }
};

// Plays the window manager's part: marks `window` active and puts the pointer at `pointer`.
void markActiveAndMovePointer(WId window, QPoint pointer) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  ASSERT_NE(x11, nullptr);
  Display* display = x11->display();
  const Window root = DefaultRootWindow(display);
  const long id = static_cast<long>(window);
  XChangeProperty(display, root, XInternAtom(display, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&id), 1);
  XWarpPointer(display, 0, root, 0, 0, 0, 0, pointer.x(), pointer.y());
  XSync(display, False);
}

// Plays the window manager's part once our own window is hidden: `active` stays marked active (or
// nothing is), and the client windows stand in `stacking`, bottom to top.
void markStacking(WId active, const std::vector<WId>& stacking) {
  auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
  ASSERT_NE(x11, nullptr);
  Display* display = x11->display();
  const Window root = DefaultRootWindow(display);
  const long id = static_cast<long>(active);
  XChangeProperty(display, root, XInternAtom(display, "_NET_ACTIVE_WINDOW", False), XA_WINDOW, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(&id), 1);
  std::vector<long> ids(stacking.begin(), stacking.end());
  XChangeProperty(display, root, XInternAtom(display, "_NET_CLIENT_LIST_STACKING", False), XA_WINDOW, 32,
                  PropModeReplace, reinterpret_cast<const unsigned char*>(ids.data()), static_cast<int>(ids.size()));
  XSync(display, False);
}

QString outputPath(const char* name) {
  return QDir(qEnvironmentVariable(kChildOutput)).filePath(QString::fromLatin1(name));
}

// Runs in the child process on the X server: shows the scene and takes every kind of capture into the
// output folder. The parent checks the files.
class XvfbCaptureChild : public ::testing::Test {
 public:
  void TestBody() override {
    ASSERT_EQ(QGuiApplication::platformName(), u"xcb"_s);
    HalvesWindow window;
    window.setGeometry(kWindowGeometry);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    markActiveAndMovePointer(window.winId(), kPointer);

    auto backend = std::make_shared<LinuxCaptureBackend>();
    ASSERT_EQ(backend->monitorCount(), 2);
    // The window's pixels reach the server a little after the expose: wait until a grab shows them.
    QElapsedTimer waited;
    waited.start();
    const QPoint inRightHalf = kWindowGeometry.topRight() + QPoint(-20, 20);
    while (QGuiApplication::primaryScreen()->grabWindow(0).toImage().pixelColor(inRightHalf) !=
           kRightColour) {
      ASSERT_LT(waited.elapsed(), 5000) << "the window never appeared on the screen";
      QTest::qWait(50);
    }

    EXPECT_TRUE(test::run(captureScreen(backend, outputPath("monitor0.png"), false, 0)));
    EXPECT_TRUE(test::run(captureScreen(backend, outputPath("monitor0-cursor.png"), true, 0)));
    EXPECT_TRUE(test::run(captureScreen(backend, outputPath("monitor1.png"), false, 1)));
    EXPECT_TRUE(test::run(captureScreen(backend, outputPath("window.png"), false, kActiveWindowCapture)));
    EXPECT_FALSE(test::run(captureScreen(backend, outputPath("monitor2.png"), false, 2)));

    // A capture of this computer hides our own window first: it stays marked active, or nothing is,
    // and the window that was active before it is the one taken.
    QRasterWindow ours;
    ours.setGeometry(QRect(600, 500, 200, 100));
    ours.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&ours));
    ours.hide();
    QTest::qWait(50);
    for (const WId marked : {ours.winId(), WId(0)}) {
      markStacking(marked, {window.winId(), ours.winId()});
      const CaptureGrab grab = test::run(backend->grab(kActiveWindowCapture, false));
      ASSERT_TRUE(grab.ok()) << grab.error.toStdString();
      EXPECT_EQ(grab.image.size(), kWindowGeometry.size()) << "marked " << marked;
    }
    // With no other window there is nothing to take, and the failure says what window mode needs.
    markStacking(ours.winId(), {ours.winId()});
    const CaptureGrab none = test::run(backend->grab(kActiveWindowCapture, false));
    EXPECT_FALSE(none.ok());
    EXPECT_TRUE(none.error.contains(u"needs another open window"_s)) << none.error.toStdString();
    EXPECT_EQ(none.failed, GrabFailure::noWindow);
    markActiveAndMovePointer(window.winId(), kPointer);

    // The shared-memory grab that the backend takes where it can gives the pixels of Qt's grab.
    QString why;
    const auto sharedMemory = x11::XcbShmGrabber::open(x11::displayName(), &why);
    ASSERT_TRUE(sharedMemory) << why.toStdString();
    const QImage direct = sharedMemory->grab(QRect(QPoint(0, 0), kFirstScreen), false, &why);
    auto viaQt = std::make_shared<LinuxCaptureBackend>(LinuxCaptureBackend::Route::qtOnly);
    const auto rgb = [](const QImage& image) { return image.convertToFormat(QImage::Format_RGB32); };
    EXPECT_EQ(direct, rgb(test::run(viaQt->grab(0, false)).image));
    for (const int mode : {0, 1, kActiveWindowCapture}) {
      for (const bool cursor : {false, true}) {
        const CaptureGrab ours = test::run(backend->grab(mode, cursor));
        const CaptureGrab qts = test::run(viaQt->grab(mode, cursor));
        ASSERT_TRUE(ours.ok() && qts.ok()) << mode << cursor;
        EXPECT_EQ(rgb(ours.image), rgb(qts.image)) << "mode " << mode << ", cursor " << cursor;
      }
    }

    // The figures behind the choice of PNG level, printed for whoever tunes the capture path.
    QElapsedTimer timer;
    timer.start();
    const QPixmap pixmap = QGuiApplication::primaryScreen()->grabWindow(0);
    const qint64 grabMs = timer.restart();
    const QImage image = pixmap.toImage();
    const qint64 toImageMs = timer.restart();
    ASSERT_TRUE(writeScreenshotPng(image, outputPath("timing.png")));
    const qint64 encodeMs = timer.elapsed();
    std::printf("capture of %dx%d: grab %lld ms, toImage %lld ms, PNG level %d encode %lld ms\n",
                image.width(), image.height(), grabMs, toImageMs, kScreenshotPngZlibLevel, encodeMs);
  }
};

// The child test exists only in the child process, so CTest never lists it.
[[maybe_unused]] const bool kChildRegistered = [] {
  if (!std::getenv(kChildOutput)) return false;
  ::testing::RegisterTest("XvfbCaptureChild", "CapturesTheScene", nullptr, nullptr, __FILE__, __LINE__,
                          []() -> ::testing::Test* { return new XvfbCaptureChild; });
  return true;
}();

// A private X server: Xvfb picks a free display number itself (-displayfd) and listens on no network.
class Xvfb {
 public:
  Xvfb() {
    m_process.setProgram(u"Xvfb"_s);
    m_process.setArguments({u"-displayfd"_s, u"1"_s, u"-nolisten"_s, u"tcp"_s, u"-br"_s, u"-screen"_s, u"0"_s,
                            u"%1x%2x24"_s.arg(kFirstScreen.width()).arg(kFirstScreen.height()), u"-screen"_s,
                            u"1"_s, u"%1x%2x24"_s.arg(kSecondScreen.width()).arg(kSecondScreen.height())});
    m_process.start();
    QElapsedTimer waited;
    waited.start();
    while (m_process.state() != QProcess::NotRunning && !m_process.canReadLine() && waited.elapsed() < 10000)
      m_process.waitForReadyRead(100);
    if (m_process.canReadLine()) m_display = u":"_s + QString::fromLatin1(m_process.readLine().trimmed());
  }
  ~Xvfb() {
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.terminate();
    if (!m_process.waitForFinished(5000)) {
      m_process.kill();
      m_process.waitForFinished(5000);
    }
  }
  Xvfb(const Xvfb&) = delete;
  Xvfb& operator=(const Xvfb&) = delete;

  // ":N" once the server is ready; empty when it did not start.
  const QString& display() const { return m_display; }
  QString errors() { return QString::fromLocal8Bit(m_process.readAllStandardError()); }

 private:
  QProcess m_process;
  QString m_display;
};

bool isBlackAround(const QImage& image, QPoint centre, int radius) {
  for (int y = centre.y() - radius; y <= centre.y() + radius; ++y)
    for (int x = centre.x() - radius; x <= centre.x() + radius; ++x)
      if (image.pixelColor(x, y) != QColor(Qt::black)) return false;
  return true;
}

TEST(LinuxCaptureBackend, CapturesMonitorsWindowAndCursorOnXvfb) {
  Xvfb server;
  ASSERT_FALSE(server.display().isEmpty()) << "Xvfb did not start: " << server.errors().toStdString();
  QTemporaryDir out;

  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(u"QT_QPA_PLATFORM"_s, u"xcb"_s);
  env.insert(u"DISPLAY"_s, server.display());
  env.insert(QString::fromLatin1(kChildOutput), out.path());
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::MergedChannels);
  child.start(QCoreApplication::applicationFilePath(), {u"--gtest_filter=XvfbCaptureChild.*"_s});
  ASSERT_TRUE(child.waitForFinished(60000));
  const QString childOutput = QString::fromLocal8Bit(child.readAll());
  ASSERT_EQ(child.exitCode(), 0) << childOutput.toStdString();
  for (const QString& line : childOutput.split(u'\n'))
    if (line.startsWith(u"capture of"_s)) std::printf("%s\n", qPrintable(line));

  const QImage monitor0(QDir(out.path()).filePath(u"monitor0.png"_s), "png");
  ASSERT_EQ(monitor0.size(), kFirstScreen);
  const QPoint inLeft = kWindowGeometry.topLeft() + QPoint(20, 20);
  const QPoint inRight = kWindowGeometry.topRight() + QPoint(-20, 20);
  EXPECT_EQ(monitor0.pixelColor(inLeft), kLeftColour);
  EXPECT_EQ(monitor0.pixelColor(inRight), kRightColour);
  EXPECT_EQ(monitor0.pixelColor(kWindowGeometry.topLeft() - QPoint(5, 5)), QColor(Qt::black));
  EXPECT_TRUE(isBlackAround(monitor0, kPointer, 12)) << "cursor drawn although not asked for";

  const QImage withCursor(QDir(out.path()).filePath(u"monitor0-cursor.png"_s), "png");
  ASSERT_EQ(withCursor.size(), kFirstScreen);
  EXPECT_FALSE(isBlackAround(withCursor, kPointer, 12)) << "no cursor at the pointer";
  EXPECT_EQ(withCursor.pixelColor(inLeft), kLeftColour);

  const QImage monitor1(QDir(out.path()).filePath(u"monitor1.png"_s), "png");
  EXPECT_EQ(monitor1.size(), kSecondScreen);

  const QImage window(QDir(out.path()).filePath(u"window.png"_s), "png");
  ASSERT_EQ(window.size(), kWindowGeometry.size());
  EXPECT_EQ(window.pixelColor(5, 5), kLeftColour);
  EXPECT_EQ(window.pixelColor(window.width() - 5, window.height() - 5), kRightColour);

  EXPECT_FALSE(QFile::exists(QDir(out.path()).filePath(u"monitor2.png"_s)));
}

TEST(LinuxCaptureBackend, WindowModeTakesTheMarkedWindowOrTheTopmostOneBelowOurHiddenWindow) {
  // Windows 1..4 bottom to top; 4 is ours, hidden (not capturable), 3 is a panel.
  const std::vector<unsigned long> stacking{1, 2, 3, 4};
  const auto capturable = [](unsigned long window) { return window == 1 || window == 2; };
  struct Case {
    const char* name;
    std::optional<unsigned long> active;
    std::vector<unsigned long> stacking;
    std::optional<unsigned long> chosen;
  };
  const Case cases[] = {
      {"marked and capturable", 1, stacking, 1},
      {"ours marked while hidden", 4, stacking, 2},
      {"nothing marked", std::nullopt, stacking, 2},
      {"None marked", 0, stacking, 2},
      {"no window manager list", 4, {}, std::nullopt},
      {"only ours", 4, {4}, std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(x11::chooseCaptureWindow(c.active, c.stacking, capturable), c.chosen) << c.name;
}

TEST(LinuxCaptureBackend, FailsClearlyWithoutAnXDisplay) {
  // This process runs on the offscreen platform: Qt has screens, but there is no X server behind them.
  LinuxCaptureBackend backend;
  EXPECT_EQ(backend.monitorCount(), 0);
  const CaptureGrab grab = test::run(backend.grab(0, true));
  EXPECT_FALSE(grab.ok());
  EXPECT_EQ(grab.error, u"No X display available"_s);
  EXPECT_FALSE(test::run(backend.grab(kActiveWindowCapture, false)).ok());

  QString why;
  EXPECT_FALSE(x11::XcbShmGrabber::open(":65000", &why));
  EXPECT_FALSE(why.isEmpty());

  QTemporaryDir dir;
  const QString path = dir.filePath(u"shot.png"_s);
  EXPECT_FALSE(test::run(captureScreen(std::make_shared<LinuxCaptureBackend>(), path, true, 0)));
  EXPECT_FALSE(QFile::exists(path));
}

}  // namespace
}  // namespace calvane
