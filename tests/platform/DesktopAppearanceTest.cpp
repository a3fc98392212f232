#include <gtest/gtest.h>

#include <QDBusArgument>
#include <QDBusMessage>
#include <QSignalSpy>

#include "platform/PortalStandIn.h"
#include "platform/linux/DesktopAppearance.h"
#include "settings/ThemeMode.h"
#include "support/TestSupport.h"
#include "ui/theme/DynamicColors.h"
#include "ui/theme/Theme.h"
#include "ui/theme/ThemeChoice.h"

using namespace calvane;

namespace {

class DesktopAppearanceFollow : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test goes on without a bus.
  void SetUp() override { ASSERT_FALSE(bus.address().isEmpty()) << "no dbus-daemon"; }

  // Asks the stand-in to change a setting, which it announces with SettingChanged.
  void control(const QString& method, const QVariantList& arguments) {
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.portal.Desktop"), QStringLiteral("/org/freedesktop/portal/desktop"),
        QStringLiteral("org.calvane.test.PortalControl"), method);
    call.setArguments(arguments);
    const QDBusMessage reply = bus.connection().call(call);
    ASSERT_EQ(reply.type(), QDBusMessage::ReplyMessage) << reply.errorMessage().toStdString();
  }

  test::PrivateSessionBus bus;
  test::PortalStandIn standIn;
};

}  // namespace

TEST_F(DesktopAppearanceFollow, ReadsTheSchemeAndAccentAtStartThroughEitherCall) {
  // Newer portals answer ReadOne; older ones only Read, whose answer is wrapped once more.
  for (const bool readOne : {true, false}) {
    test::PortalStandIn fresh;
    QStringList options{QStringLiteral("--color-scheme"), QStringLiteral("1"), QStringLiteral("--accent"),
                        QStringLiteral("0.2,0.4,0.8")};
    if (!readOne) options << QStringLiteral("--no-read-one");
    ASSERT_TRUE(fresh.start(bus.address(), options));
    DesktopAppearance appearance(bus.connection());
    EXPECT_EQ(appearance.scheme(), DesktopAppearance::Scheme::dark) << "ReadOne " << readOne;
    ASSERT_TRUE(appearance.accentColor()) << "ReadOne " << readOne;
    // Names are compared because they hold eight bits per channel, here #3366cc, so small
    // floating-point differences do not matter.
    EXPECT_EQ(appearance.accentColor()->name(), QColor::fromRgbF(0.2f, 0.4f, 0.8f).name());
    // The accent seeds the dynamic colours the themes grow from when the user chose the system colour.
    DynamicColorsSource source;
    source.accentColor = [&] { return accentFrom(appearance); };
    const auto dynamic = getDynamicColors(source, [](const QString&) {});
    ASSERT_TRUE(dynamic);
    // Checks only that the seed has left the default, not which colour it became.
    EXPECT_NE(themeSeed(std::nullopt, dynamic), defaultSeedColor);
  }
}

TEST_F(DesktopAppearanceFollow, SystemThemeFollowsTheDesktopsScheme) {
  ASSERT_TRUE(standIn.start(bus.address(), {QStringLiteral("--color-scheme"), QStringLiteral("2")}));
  DesktopAppearance appearance(bus.connection());
  EXPECT_FALSE(appearance.accentColor()) << "the stand-in offers no accent";
  Theme theme;
  theme.setThemeMode(ThemeMode::system);
  theme.trackPlatformBrightness(&appearance);
  // Read without waiting for a signal: the scheme present at start must count as soon as tracking
  // begins.
  EXPECT_EQ(theme.current().colorScheme.brightness, Brightness::light);

  QSignalSpy changes(&appearance, &DesktopAppearance::changed);
  control(QStringLiteral("SetColorScheme"), {QVariant::fromValue(1u)});
  // wait() runs the event loop, which delivers the D-Bus signal, and gives up after five seconds.
  // It counts only emissions that come after it starts.
  ASSERT_TRUE(changes.wait(5000));
  EXPECT_EQ(theme.current().colorScheme.brightness, Brightness::dark);

  // A chosen brightness stays whatever the desktop says.
  theme.setThemeMode(ThemeMode::light);
  EXPECT_EQ(theme.current().colorScheme.brightness, Brightness::light);
  // Back to system mode, or the later scheme change would not reach the theme.
  theme.setThemeMode(ThemeMode::system);

  // A new accent is heard, and "no preference" hands the choice back to the toolkit's palette.
  control(QStringLiteral("SetAccent"), {0.9, 0.1, 0.1});
  ASSERT_TRUE(changes.wait(5000));
  ASSERT_TRUE(appearance.accentColor());
  // 0.9 of 255 is 229.5, which is 230 in eight bits.
  EXPECT_EQ(appearance.accentColor()->red(), 230);
  control(QStringLiteral("SetColorScheme"), {QVariant::fromValue(0u)});
  ASSERT_TRUE(changes.wait(5000));
  EXPECT_EQ(appearance.scheme(), DesktopAppearance::Scheme::noPreference);
  // Compared with the toolkit's own answer instead of a fixed brightness, so the test holds on
  // light and dark hosts alike.
  EXPECT_EQ(theme.current().colorScheme.brightness, platformBrightness(nullptr));
  control(QStringLiteral("SetAccent"), {1.5, 0.1, 0.1});
  // Losing the accent is a change too, so the signal is still expected although the new value is
  // rejected.
  ASSERT_TRUE(changes.wait(5000));
  EXPECT_FALSE(appearance.accentColor()) << "a colour out of range is no accent";
}

TEST(DesktopAppearance, WithoutAPortalTheToolkitDecides) {
  test::PrivateSessionBus bus;
  ASSERT_FALSE(bus.address().isEmpty());
  DesktopAppearance appearance(bus.connection());
  EXPECT_EQ(appearance.scheme(), DesktopAppearance::Scheme::noPreference);
  EXPECT_FALSE(appearance.accentColor());
  EXPECT_EQ(platformBrightness(&appearance), platformBrightness(nullptr));
}

TEST(DesktopAppearance, ReadsOnlyValuesItUnderstands) {
  EXPECT_EQ(DesktopAppearance::schemeOf(QVariant::fromValue(1u)), DesktopAppearance::Scheme::dark);
  EXPECT_EQ(DesktopAppearance::schemeOf(QVariant::fromValue(2u)), DesktopAppearance::Scheme::light);
  // Unknown numbers and wrong types fall back to no preference instead of failing.
  EXPECT_EQ(DesktopAppearance::schemeOf(QVariant::fromValue(7u)), DesktopAppearance::Scheme::noPreference);
  EXPECT_EQ(DesktopAppearance::schemeOf(QVariant(QStringLiteral("dark"))),
            DesktopAppearance::Scheme::noPreference);
  // The extra variant layer, as in an answer from Read, must be peeled off before the number is
  // read.
  EXPECT_EQ(DesktopAppearance::schemeOf(QVariant::fromValue(QDBusVariant(QVariant::fromValue(1u)))),
            DesktopAppearance::Scheme::dark);
  // A lone number is not a colour, which needs three components.
  EXPECT_FALSE(DesktopAppearance::accentOf(QVariant(0.5)));
}
