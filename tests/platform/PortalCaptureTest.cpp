#include <gtest/gtest.h>

#include <QDBusMessage>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QProcessEnvironment>
#include <QTemporaryDir>

#include "platform/PortalStandIn.h"
#include "platform/linux/PortalCapture.h"
#include "support/TestSupport.h"

using namespace calvane;

namespace {

// Two monitors side by side, red and blue, painted at `scale` device pixels per logical pixel.
QImage twoMonitorDesktop(int scale) {
  // At scale 2 the picture is 400x200 pixels: red fills x 0 to 199, blue x 200 to 399.
  QImage image(200 * scale, 100 * scale, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.fillRect(0, 0, 100 * scale, 100 * scale, Qt::red);
  painter.fillRect(100 * scale, 0, 100 * scale, 100 * scale, Qt::blue);
  return image;
}

QColor centreOf(const QImage& image) { return image.pixelColor(image.width() / 2, image.height() / 2); }

}  // namespace

TEST(PortalCapture, TellsAWaylandSessionFromItsEnvironment) {
  // Either sign is enough: a session type of "wayland" in any letter case, or a WAYLAND_DISPLAY,
  // which wins even over a session type of "x11".
  struct Case {
    const char* sessionType;
    const char* waylandDisplay;
    bool wayland;
  } cases[] = {
      {"wayland", "", true}, {"", "wayland-1", true}, {"x11", "wayland-0", true},
      {"x11", "", false},    {"", "", false},         {"Wayland", "", true},
  };
  for (const Case& c : cases) {
    QProcessEnvironment environment;
    // An empty string in the table means the variable is left out of the environment, not set to
    // an empty value.
    if (*c.sessionType)
      environment.insert(QStringLiteral("XDG_SESSION_TYPE"), QString::fromLatin1(c.sessionType));
    if (*c.waylandDisplay)
      environment.insert(QStringLiteral("WAYLAND_DISPLAY"), QString::fromLatin1(c.waylandDisplay));
    EXPECT_EQ(isWaylandSession(environment), c.wayland) << c.sessionType << " / " << c.waylandDisplay;
  }
}

// The sender's leading colon is dropped and its dot becomes an underscore, since a D-Bus object
// path allows neither: ":1.42" gives "1_42". The token follows unchanged as the last element.
TEST(PortalCapture, PredictsTheRequestPathFromTheSenderAndToken) {
  EXPECT_EQ(portal::requestPath(QStringLiteral(":1.42"), QStringLiteral("calvane1f")),
            QStringLiteral("/org/freedesktop/portal/desktop/request/1_42/calvane1f"));
  EXPECT_EQ(portal::requestPath(QStringLiteral(":12.3"), QStringLiteral("t")),
            QStringLiteral("/org/freedesktop/portal/desktop/request/12_3/t"));
}

TEST(PortalCapture, CropsTheDesktopToTheMonitorAsked) {
  const QList<QRect> sideBySide{QRect(0, 0, 100, 100), QRect(100, 0, 100, 100)};
  // The toolkit may list a monitor left of the origin first.
  const QList<QRect> leftOfOrigin{QRect(0, 0, 100, 100), QRect(-100, 0, 100, 100)};
  // The picture's left edge is the leftmost monitor's, not logical x 0. In leftOfOrigin the
  // monitors span x -100 to 99, so monitor 0 at x 0 starts at pixel 100, which is blue, and
  // monitor 1 at x -100 starts at pixel 0, which is red. At scale 2 each crop is 200x200, so
  // logical positions have to be multiplied by the picture's scale.
  struct Case {
    QList<QRect> monitors;
    int scale;
    int index;
    QSize size;
    QColor colour;
  } cases[] = {
      {sideBySide, 1, 0, {100, 100}, Qt::red},   {sideBySide, 1, 1, {100, 100}, Qt::blue},
      {sideBySide, 2, 1, {200, 200}, Qt::blue},  {leftOfOrigin, 1, 0, {100, 100}, Qt::blue},
      {leftOfOrigin, 2, 1, {200, 200}, Qt::red},
  };
  for (const Case& c : cases) {
    QString error;
    const QImage monitor = portal::cropToMonitor(twoMonitorDesktop(c.scale), c.monitors, c.index, &error);
    EXPECT_EQ(monitor.size(), c.size) << "monitor " << c.index << " at scale " << c.scale;
    EXPECT_EQ(centreOf(monitor), c.colour) << "monitor " << c.index << " at scale " << c.scale;
    // The centre would still look right if the crop were a pixel off. The corners would not: the
    // left one catches red leaking into a blue crop, the right one blue leaking into a red crop.
    EXPECT_EQ(monitor.pixelColor(0, 0), c.colour) << "no pixel of the neighbour";
    EXPECT_EQ(monitor.pixelColor(monitor.width() - 1, 0), c.colour) << "no pixel of the neighbour";
  }

  QString error;
  // Indexes count from 0, so with two monitors 2 is the first one out of range. The result is a
  // null image and the message names the index as it was asked for.
  EXPECT_TRUE(portal::cropToMonitor(twoMonitorDesktop(1), sideBySide, 2, &error).isNull());
  EXPECT_EQ(error, QStringLiteral("No monitor 2 (2 available)"));
  EXPECT_TRUE(portal::cropToMonitor(QImage(), sideBySide, 0, &error).isNull());
  EXPECT_FALSE(error.isEmpty());
}

TEST(PortalCapture, RemovesOnlyPicturesOthersCanRead) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const auto make = [&](const QString& folder, QFile::Permissions folderMode, QFile::Permissions fileMode) {
    QDir(dir.path()).mkpath(folder);
    const QString path = QDir(dir.path()).filePath(folder + QStringLiteral("/out.png"));
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The file stays empty, as its permissions and those of its folder are what the cases vary.
    file.close();
    QFile::setPermissions(path, fileMode);
    QFile::setPermissions(QDir(dir.path()).filePath(folder), folderMode);
    return path;
  };
  const auto open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                    QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
  const auto closed = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
  const auto worldReadable = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther;
  const auto ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
  // The temporary folder itself must be open for the first case to mean anything.
  QFile::setPermissions(dir.path(), open);
  // Others need both a readable file and a folder they can enter. The same file mode gives true in
  // the open folder and false in the closed one, an owner-only file gives false even in an open
  // folder, and a missing file gives false.
  EXPECT_TRUE(portal::othersCanRead(make(QStringLiteral("shared"), open, worldReadable)));
  EXPECT_FALSE(portal::othersCanRead(make(QStringLiteral("private"), closed, worldReadable)));
  EXPECT_FALSE(portal::othersCanRead(make(QStringLiteral("own"), open, ownerOnly)));
  EXPECT_FALSE(portal::othersCanRead(QDir(dir.path()).filePath(QStringLiteral("missing.png"))));
}

namespace {

// The stand-in portal on a bus of the test's own, and a backend that asks it.
class PortalGrab : public ::testing::Test {
 protected:
  void SetUp() override {
    // An empty address means the daemon did not start or did not print its address in time. A
    // failed assertion here keeps the test body from running.
    ASSERT_FALSE(bus.address().isEmpty()) << "no dbus-daemon";
    ASSERT_TRUE(folder.isValid());
    picture = folder.filePath(QStringLiteral("desktop.png"));
    // Saved at scale 2 while the backend is told of monitors 100 wide, so a grab has to work out
    // the scale and return 200x200 pixels.
    ASSERT_TRUE(twoMonitorDesktop(2).save(picture));
    outDir = folder.filePath(QStringLiteral("tmp"));
    QDir().mkpath(outDir);
  }

  std::shared_ptr<PortalCaptureBackend> backend() {
    PortalCaptureBackend::Options options;
    options.callTimeout = std::chrono::milliseconds(5000);
    options.retryDelay = std::chrono::milliseconds(10);
    // Replaces the machine's real screens with the layout the picture was painted for, so the
    // result does not depend on where the test runs.
    options.monitors = [] { return QList<QRect>{QRect(0, 0, 100, 100), QRect(100, 0, 100, 100)}; };
    return std::make_shared<PortalCaptureBackend>(bus.connection(), options);
  }

  QString callsSeen() {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.calvane.test.PortalControl"), QStringLiteral("Calls"));
    const QDBusMessage reply = bus.connection().call(call);
    return reply.arguments().value(0).toString();
  }

  test::PrivateSessionBus bus;
  test::PortalStandIn standIn;
  QTemporaryDir folder;
  QString picture;
  QString outDir;
};

}  // namespace

TEST_F(PortalGrab, GivesTheMonitorAskedWithoutAskingTheUser) {
  // A world-readable picture in an open folder (the temporary folder) is removed once read; one in a
  // folder of the user's own stays where the portal put it.
  for (const bool shared : {true, false}) {
    QFile::setPermissions(folder.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                             QFile::ReadOther | QFile::ExeOther);
    QFile::setPermissions(outDir, shared ? QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                               QFile::ReadOther | QFile::ExeOther
                                         : QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    test::PortalStandIn fresh;
    ASSERT_TRUE(fresh.start(bus.address(),
                            {QStringLiteral("--picture"), picture, QStringLiteral("--out-dir"), outDir}));
    const CaptureGrab grab = test::run(backend()->grab(1, true));
    ASSERT_TRUE(grab.ok()) << grab.error.toStdString();
    EXPECT_EQ(grab.image.size(), QSize(200, 200));
    EXPECT_EQ(centreOf(grab.image), QColor(Qt::blue));
    // The picture must be gone in the shared round and still there in the private one.
    EXPECT_EQ(QFile::exists(outDir + QStringLiteral("/out.png")), !shared) << "shared " << shared;
    EXPECT_EQ(callsSeen().count(QStringLiteral("interactive=False")), 1);
    QFile::remove(outDir + QStringLiteral("/out.png"));
  }
}

TEST_F(PortalGrab, TriesOnceMoreWhenTheFirstCallFails) {
  ASSERT_TRUE(standIn.start(bus.address(), {QStringLiteral("--picture"), picture, QStringLiteral("--out-dir"),
                                            outDir, QStringLiteral("--fail-first")}));
  const CaptureGrab grab = test::run(backend()->grab(0, false));
  ASSERT_TRUE(grab.ok()) << grab.error.toStdString();
  EXPECT_EQ(centreOf(grab.image), QColor(Qt::red));
  // Lines are separated by a newline with none at the end, so one newline means two calls: the
  // failed one and the retry after 10 ms.
  EXPECT_EQ(callsSeen().count(QLatin1Char('\n')) + 1, 2);
}

TEST_F(PortalGrab, FailsWithAReasonWhereThereIsNoPicture) {
  // No portal at all on the bus, then one without the Screenshot interface.
  const CaptureGrab nobody = test::run(backend()->grab(0, false));
  EXPECT_FALSE(nobody.ok());
  EXPECT_TRUE(nobody.error.startsWith(QStringLiteral("No screenshot portal on this Wayland session")))
      << nobody.error.toStdString();

  ASSERT_TRUE(standIn.start(bus.address(), {}));
  const CaptureGrab noScreenshots = test::run(backend()->grab(0, false));
  EXPECT_FALSE(noScreenshots.ok());
  EXPECT_TRUE(noScreenshots.error.startsWith(QStringLiteral("No screenshot portal on this Wayland session")))
      << noScreenshots.error.toStdString();

  // The portal cannot take the active window without asking the user: not even asked.
  const CaptureGrab window = test::run(backend()->grab(kActiveWindowCapture, false));
  EXPECT_FALSE(window.ok());
  EXPECT_TRUE(
      window.error.startsWith(QStringLiteral("Window capture is not available on a Wayland session")));
  const CaptureGrab beyond = test::run(backend()->grab(2, false));
  EXPECT_EQ(beyond.error, QStringLiteral("No monitor 2 (2 available)"));
}
