/*
 * Table-driven checks of the functions that turn an executable path into start-at-login text: a
 * Windows registry value, one Exec argument, and a whole desktop entry. Each result is an
 * optional, and nullopt means that the path is refused. Whole strings are compared, so any change
 * in quoting, spacing or line order fails here.
 */
#include <gtest/gtest.h>

#include "platform/Autostart.h"

using namespace calvane;

TEST(Autostart, RunValueQuotesThePathAndRefusesWhatCannotBeQuoted) {
  struct Case {
    QString path;
    std::optional<QString> value;
  };
  // Shell characters such as ; & $ pass through unchanged because the quotes hold them. A quote, a
  // line break or an empty path must be refused, not stripped or altered.
  const Case cases[] = {
      {R"(C:\Program Files\Calvane\calvane.exe)", R"("C:\Program Files\Calvane\calvane.exe" /startup)"},
      {R"(C:\a;b & c\$(calc)\calvane.exe)", R"("C:\a;b & c\$(calc)\calvane.exe" /startup)"},
      {R"(C:\evil" /other\calvane.exe)", std::nullopt},
      {QStringLiteral("C:\\line\nbreak\\calvane.exe"), std::nullopt},
      {QString(), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(autostartRegistryValue(c.path), c.value) << c.path.toStdString();
}

TEST(Autostart, ExecArgumentIsQuotedForTheDesktopEntrySpecification) {
  // Expected texts are what the key file holds: string escapes applied on top of the Exec quoting.
  struct Case {
    QString argument;
    std::optional<QString> quoted;
  };
  // Two layers add up: one backslash becomes two through Exec quoting, then four through the
  // string escapes, while $ becomes \$ and then \\$. A percent sign is doubled because a single
  // one starts a field code.
  const Case cases[] = {
      {"/usr/bin/calvane", R"("/usr/bin/calvane")"},
      {"/opt/My Apps/calvane", R"("/opt/My Apps/calvane")"},
      {"/opt/$(rm -rf ~)/calvane", R"("/opt/\\$(rm -rf ~)/calvane")"},
      {"/opt/`id`/calvane", R"("/opt/\\`id\\`/calvane")"},
      {"/opt/a;b&c|d/calvane", R"("/opt/a;b&c|d/calvane")"},
      {R"(/opt/say "hi"/calvane)", R"("/opt/say \\"hi\\"/calvane")"},
      {R"(/opt/back\slash/calvane)", R"("/opt/back\\\\slash/calvane")"},
      {"/opt/100%/calvane %f", R"("/opt/100%%/calvane %%f")"},
      {"/opt/it's/calvane", R"("/opt/it's/calvane")"},
      {"/opt/new\nline", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(desktopEntryExecArgument(c.argument), c.quoted) << c.argument.toStdString();
}

TEST(Autostart, DesktopEntryStartsTheExecutableHidden) {
  EXPECT_EQ(autostartDesktopEntry("/opt/My Apps/calvane"),
            QStringLiteral("[Desktop Entry]\n"
                           "Type=Application\n"
                           "Name=Calvane\n"
                           "Exec=\"/opt/My Apps/calvane\" /startup\n"
                           "Terminal=false\n"
                           "X-GNOME-Autostart-enabled=true\n"));
  EXPECT_EQ(autostartDesktopEntry(QString()), std::nullopt);
}
