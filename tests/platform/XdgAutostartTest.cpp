/*
 * Checks where the autostart entry goes, how it is written, replaced and removed, and what the
 * caller learns when that fails. The lower-level function takes the entry's path and throws on
 * failure; applyAutostart finds the folder through XDG_CONFIG_HOME, and turns a failure into false
 * and a log record. The tests point that variable at temporary places, so the user's own autostart
 * folder is left alone.
 */
#include <QtGlobal>

#ifdef Q_OS_LINUX

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "platform/Autostart.h"
#include "platform/linux/XdgAutostart.h"
#include "support/TestSupport.h"

using namespace calvane;

namespace {

// Sets an environment variable for one scope and puts the old value back.
class ScopedEnv {
 public:
  // The old value is read in the member initialisers, before the body changes the variable. The
  // name is kept as a pointer, so it must outlive the object, as a string literal does.
  ScopedEnv(const char* name, std::optional<QByteArray> value) : m_name(name), m_old(qgetenv(name)), m_had(qEnvironmentVariableIsSet(name)) {
    if (value) qputenv(name, *value);
    else qunsetenv(name);
  }
  ~ScopedEnv() {
    // An unset variable and an empty one both read as empty bytes, so m_had decides between
    // restoring and unsetting.
    if (m_had) qputenv(m_name, m_old);
    else qunsetenv(m_name);
  }

 private:
  const char* m_name;
  QByteArray m_old;
  bool m_had;
};

QByteArray readAll(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

}  // namespace

TEST(XdgAutostart, EntryFolderHonoursAnAbsoluteXdgConfigHome) {
  const QString fallback = QDir::homePath() + "/.config/autostart";
  struct Case {
    std::optional<QByteArray> configHome;
    QString expected;
  };
  // A trailing slash adds no second one to the result. A relative, empty or unset value falls back
  // to .config in the home folder.
  const Case cases[] = {
      {QByteArray("/tmp/cfg"), "/tmp/cfg/autostart"},
      {QByteArray("/tmp/cfg/"), "/tmp/cfg/autostart"},
      {QByteArray("relative/cfg"), fallback},
      {QByteArray(""), fallback},
      {std::nullopt, fallback},
  };
  for (const Case& c : cases) {
    ScopedEnv env("XDG_CONFIG_HOME", c.configHome);
    EXPECT_EQ(xdgAutostartDirectory(), c.expected) << (c.configHome ? c.configHome->constData() : "unset");
  }
  ScopedEnv env("XDG_CONFIG_HOME", QByteArray("/tmp/cfg"));
  EXPECT_EQ(xdgAutostartFilePath(), "/tmp/cfg/autostart/calvane.desktop");
}

TEST(XdgAutostart, XdgEntryIsWrittenRewrittenAndRemoved) {
  QTemporaryDir dir;
  const QString entry = dir.filePath("config/autostart/calvane.desktop");
  const QByteArray expected = autostartDesktopEntry("/opt/calvane/calvane")->toUtf8();

  // The config/autostart folders do not exist yet, so the first write has to create them.
  applyXdgAutostart(true, entry, "/opt/calvane/calvane");
  EXPECT_EQ(readAll(entry), expected);
  applyXdgAutostart(true, entry, "/opt/calvane/calvane");
  EXPECT_EQ(readAll(entry), expected);

  // An entry left by a copy that lived elsewhere would start the wrong program.
  applyXdgAutostart(true, entry, "/old/place/calvane");
  applyXdgAutostart(true, entry, "/opt/calvane/calvane");
  EXPECT_EQ(readAll(entry), expected);

  applyXdgAutostart(false, entry, "/opt/calvane/calvane");
  EXPECT_FALSE(QFile::exists(entry));
  // Removing an entry that is already gone counts as success.
  EXPECT_NO_THROW(applyXdgAutostart(false, entry, "/opt/calvane/calvane"));

  // A line break would split the entry's line, so such a path is refused before a file appears.
  EXPECT_THROW(applyXdgAutostart(true, entry, "/opt/bad\npath"), std::runtime_error);
  EXPECT_FALSE(QFile::exists(entry));
}

TEST(XdgAutostart, ApplyReportsSuccessOnlyWhenTheEntryMatches) {
  QTemporaryDir dir;
  {
    ScopedEnv env("XDG_CONFIG_HOME", dir.path().toUtf8());
    EXPECT_TRUE(test::run(applyAutostart(true)));
    const QString entry = dir.filePath("autostart/calvane.desktop");
    EXPECT_TRUE(readAll(entry).contains("\"" + QCoreApplication::applicationFilePath().toUtf8() + "\" /startup"));
    EXPECT_TRUE(test::run(applyAutostart(false)));
    EXPECT_FALSE(QFile::exists(entry));
  }
  // A regular file where the config folder should be: the folder cannot be made.
  QFile blocker(dir.filePath("not-a-folder"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  ScopedEnv env("XDG_CONFIG_HOME", blocker.fileName().toUtf8());
  // Has to exist before the call below to catch what it logs.
  test::LogCapture log;
  EXPECT_FALSE(test::run(applyAutostart(true)));
  EXPECT_TRUE(log.contains("Failed to save auto start in registry"));
  EXPECT_EQ(log.records.front().loggerName, "AutoStartHelper");
}

#endif  // Q_OS_LINUX
