/*
 * Covers the path from a name, often one sent by a peer, to a file name that can be created on
 * disk. The sanitizing tests come first: forbidden characters, reserved device names, directory
 * parts and overlong names. Next come the searches for a free name, which run in temporary folders
 * and count existing files, dangling links and paths already promised to other files as taken. The
 * rest checks folder prefixes, temporary upload names and screenshot names built from a time.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimeZone>

#include "model/FileNaming.h"

namespace calvane {
namespace {

using namespace Qt::Literals::StringLiterals;

// Both texts are UTF-8 and end at the first zero byte, which is why names containing a zero
// character are tested apart from the tables.
struct NameCase {
  const char* input;
  const char* expected;
};

// Makes an empty file. The parent folder must exist, as QFile does not create it; a failed ASSERT
// ends this helper, not the calling test.
void touch(const QString& path) {
  QFile file(path);
  ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
}

TEST(FileNaming, SanitizeFileNameMakesOneSafeName) {
  // Forbidden characters are replaced one for one, so three in a row give three underscores.
  // Trailing dots and spaces go, and an empty result becomes "_". Device names are judged by the
  // part before the first dot, in any case and even with a space after it: "lpt9.tar.gz" is
  // caught, "console.txt" and "COM0.png" are not.
  const NameCase cases[] = {
      {"a<b>c", "a_b_c"},
      {"x:y|z?*\"w", "x_y_z___w"},
      {"a\\b/c", "a_b_c"},
      {"tab\there\x1f.png", "tab_here_.png"},
      {"report. ", "report"},
      {"...", "_"},
      {"", "_"},
      {"con.txt", "_con.txt"},
      {"NUL", "_NUL"},
      {"lpt9.tar.gz", "_lpt9.tar.gz"},
      {"Aux", "_Aux"},
      {"CON .txt", "_CON .txt"},
      {"COM\u00B9.png", "_COM\u00B9.png"},
      {"COM0.png", "COM0.png"},
      {"console.txt", "console.txt"},
      {"prn-notes.md", "prn-notes.md"},
      {"Скриншот 1.png", "Скриншот 1.png"},
      {"截图 😀.png", "截图 😀.png"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(sanitizeFileName(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected)) << c.input;
  }
  EXPECT_EQ(sanitizeFileName(u"a"_s + QChar(0) + u"b"_s), u"a_b"_s);
}

TEST(FileNaming, SanitizeRelativePathDropsDotPartsAndKeepsSafeParts) {
  // Each part is cleaned by itself, with either slash as separator. A doubled slash in the middle
  // vanishes, but a leading one becomes the part "_", so the result stays relative. When no part
  // is left the name is "file".
  const NameCase cases[] = {
      {"..\\..\\x.png", "x.png"}, {"a//b/./c.png", "a/b/c.png"},     {"", "file"}, {"/x.png", "_/x.png"},
      {"../..", "file"},          {"a/CON/b?.png", "a/_CON/b_.png"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sanitizeRelativePath(QString::fromUtf8(c.input)), c.expected) << c.input;
}

TEST(FileNaming, PeerNamesAreReducedToTheirLastSafeComponent) {
  // The directories are cut off before the device name check, so "sub/dir/nul" still becomes
  // "_nul". A colon does not separate parts, it is replaced: "C:shot.png" keeps its "C".
  const NameCase cases[] = {
      {"../../etc/passwd", "passwd"},
      {"..\\..\\Windows\\System32\\evil.png", "evil.png"},
      {"C:\\Users\\me\\shot.png", "shot.png"},
      {"C:shot.png", "C_shot.png"},
      {"\\\\server\\share\\x.png", "x.png"},
      {"/abs/path.png", "path.png"},
      {"folder/", "folder"},
      {"..", "file"},
      {"", "file"},
      {"aux.png", "_aux.png"},
      {"sub/dir/nul", "_nul"},
      {"fine name.png", "fine name.png"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sanitizePeerFileName(QString::fromUtf8(c.input)), c.expected) << c.input;
  EXPECT_EQ(sanitizePeerFileName(u"a"_s + QChar(0) + u"b.png"_s), u"a_b.png"_s);
}

TEST(FileNaming, LongPeerNamesAreCutWithTheirExtensionKept) {
  struct Case {
    const char* name;
    QString input;
    QString expected;
  };
  // The limit counts UTF-8 bytes, not characters: 124 + 4 = 128 fits exactly. With two-byte
  // letters 61 * 2 + 5 = 127, as one more would make 129; with four-byte ones 31 * 4 + 4 = 128.
  // The overlong extension is cut like ordinary text, 100 + 1 + 27 = 128. Where the cut falls
  // right after a dot, the dot goes too and 127 bytes remain.
  const Case cases[] = {
      {"ascii", QString(300, u'x') + u".png"_s, QString(124, u'x') + u".png"_s},
      {"two-byte characters", QString(100, u'é') + u".jpeg"_s, QString(61, u'é') + u".jpeg"_s},
      {"surrogate pairs are not split", QString(50, u'x').replace(u"x"_s, u"😀"_s) + u".png"_s,
       QString(31, u'x').replace(u"x"_s, u"😀"_s) + u".png"_s},
      {"an overlong extension is not kept", QString(100, u'a') + u'.' + QString(100, u'b'),
       QString(100, u'a') + u'.' + QString(27, u'b')},
      {"no trailing dot after the cut", QString(127, u'a') + u'.' + QString(50, u'b'), QString(127, u'a')},
      {"exactly at the limit", QString(124, u'y') + u".png"_s, QString(124, u'y') + u".png"_s},
  };
  for (const auto& c : cases) {
    const QString safe = sanitizePeerFileName(c.input);
    EXPECT_EQ(safe, c.expected) << c.name;
    EXPECT_LE(safe.toUtf8().size(), kMaxPeerFileNameBytes) << c.name;
    // Fails if the cut left half of a surrogate pair, which the byte count alone would not reveal.
    EXPECT_TRUE(safe.isValidUtf16()) << c.name;
  }
}

TEST(FileNaming, NumberedNamesReplaceAnExistingNumberAndLowerTheExtension) {
  struct Case {
    const char* name;
    int n;
    const char* expected;
  };
  // Digits after the last hyphen count as an old number only when they make up the whole end of
  // the base name: "Shot-7" turns into "Shot-3", but the date in the screenshot name stays and
  // gets "-2" added. ".hidden" is an empty base with the extension "hidden".
  const Case cases[] = {
      {"Shot.PNG", 2, "Shot-2.png"},
      {"Shot-7.png", 3, "Shot-3.png"},
      {"archive", 4, "archive-4"},
      {".hidden", 2, "-2.hidden"},
      {"a-b.png", 2, "a-b-2.png"},
      {"Screenshot_2024-05-07_09.04.03.png", 2, "Screenshot_2024-05-07_09.04.03-2.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(numberedFileName(c.name, c.n), c.expected) << c.name;
  EXPECT_EQ(joinNameAndExtension(u"a"_s, {}), u"a"_s);
  EXPECT_EQ(joinNameAndExtension(u"a"_s, u"png"_s), u"a.png"_s);
}

TEST(FileNaming, UniqueFilePathTakesTheFirstFreeNumberedName) {
  QTemporaryDir dir;
  // Neither "new" nor "Gallery" exists yet, so the search has to create both levels.
  const QString folder = QDir(dir.path()).filePath(u"new/Gallery"_s);
  EXPECT_EQ(uniqueFilePath(folder, u"Shot.png"_s), QDir::toNativeSeparators(folder + u"/Shot.png"_s));
  EXPECT_TRUE(QFileInfo(folder).isDir()) << "the missing folder is created";
  touch(folder + u"/Shot.png"_s);
  touch(folder + u"/Shot-2.png"_s);
  // Numbering starts at 2, and with "Shot.png" and "Shot-2.png" on disk the first free name is
  // "Shot-3.png".
  EXPECT_EQ(uniqueFilePath(folder, u"Shot.png"_s), QDir::toNativeSeparators(folder + u"/Shot-3.png"_s));
  EXPECT_FALSE(QFile::exists(folder + u"/Shot-3.png"_s)) << "nothing is reserved on disk";
}

TEST(FileNaming, ADanglingLinkCountsAsTaken) {
  QTemporaryDir dir;
  // The link's target does not exist. QFile::exists follows links and would report false here, so
  // the search has to look at the link itself.
  ASSERT_TRUE(QFile::link(dir.filePath(u"elsewhere/target"_s), dir.filePath(u"Shot.png"_s)));
  EXPECT_EQ(uniqueFilePath(dir.path(), u"Shot.png"_s), dir.filePath(u"Shot-2.png"_s));
}

TEST(FileNaming, ReservedNamesAreTakenOnDiskSoTwoSearchesNeverShareAPath) {
  QTemporaryDir dir;
  ASSERT_TRUE(QFile::link(dir.filePath(u"elsewhere/target"_s), dir.filePath(u"Shot-2.png"_s)));
  const QString first = reserveUniqueFilePath(dir.path(), u"Shot.png"_s);
  // The same request as before gets another path because the first call left an empty file behind;
  // uniqueFilePath would give the same answer twice.
  const QString second = reserveUniqueFilePath(dir.path(), u"Shot.png"_s);
  EXPECT_EQ(first, dir.filePath(u"Shot.png"_s));
  EXPECT_EQ(second, dir.filePath(u"Shot-3.png"_s)) << "the first reservation and the dangling link are taken";
  EXPECT_EQ(QFileInfo(first).size(), 0);
  EXPECT_TRUE(QFileInfo(second).isFile());
  EXPECT_FALSE(QFileInfo::exists(dir.filePath(u"elsewhere/target"_s))) << "a link is never followed";
}

TEST(FileNaming, UniqueFilePathGivesUpAfterTenThousandTakenNames) {
  QTemporaryDir dir;
  touch(dir.filePath(u"a.png"_s));
  // Together with "a.png" this fills kMaxNameAttempts names, the plain one and the numbers from 2
  // up, so that no candidate is free.
  for (int n = 2; n <= kMaxNameAttempts; ++n) touch(dir.filePath(u"a-%1.png"_s.arg(n)));
  try {
    uniqueFilePath(dir.path(), u"a.png"_s);
    FAIL() << "no error";
  } catch (const FileSystemError& error) {
    EXPECT_STREQ(error.what(), "Could not find an available file name after 10000 attempts");
    // The error carries the path first asked for, not the last numbered one tried.
    EXPECT_EQ(error.path(), dir.filePath(u"a.png"_s));
  }
}

TEST(FileNaming, AFolderThatCannotBeCreatedFailsTheSearch) {
  QTemporaryDir dir;
  // A plain file stands where a parent folder is needed, so the folder cannot be made.
  touch(dir.filePath(u"blocker"_s));
  EXPECT_THROW(uniqueFilePath(dir.filePath(u"blocker/Gallery"_s), u"a.png"_s), FileSystemError);
}

TEST(FileNaming, UploadDestinationsStayInTheFolderAndAvoidReservedPaths) {
  QTemporaryDir dir;
  const QString folder = dir.filePath(u"Gallery"_s);
  const QString first = uniqueDestinationPath(u"../../x.png"_s, folder, {});
  EXPECT_EQ(first, folder + u"/x.png"_s);
  EXPECT_EQ(uniqueDestinationPath(u"sub/dir/x.png"_s, folder, {first}), folder + u"/x-2.png"_s)
      << "a path given to another file of the session is skipped although no file exists there";
  EXPECT_EQ(QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList())
      << "no sub-folder is made";
  // This can succeed only because the searches above created the folder; the test itself does not.
  touch(folder + u"/x.png"_s);
  // One candidate is on disk and the next is promised, so both checks must be made for each number
  // before "x-3.png" is given.
  EXPECT_EQ(uniqueDestinationPath(u"x.png"_s, folder, {folder + u"/x-2.png"_s}), folder + u"/x-3.png"_s);
}

TEST(FileNaming, StripDirectoryPrefixGivesThePathInsideTheFolder) {
  struct Case {
    const char* path;
    const char* folder;
    const char* expected;
  };
  // The prefix must end at a separator, so "/data/Gallery" does not match inside "/data/Gallery2".
  // A path that is not inside the folder, or is the folder itself, comes back unchanged.
  const Case cases[] = {
      {"/data/Gallery/a.png", "/data/Gallery", "a.png"},
      {"/data/Gallery/a.png", "/data/Gallery/", "a.png"},
      {"/data/Gallery2/a.png", "/data/Gallery", "/data/Gallery2/a.png"},
      {"/other/a.png", "/data/Gallery", "/other/a.png"},
      {"/data/Gallery", "/data/Gallery", "/data/Gallery"},
  };
  for (const auto& c : cases) EXPECT_EQ(stripDirectoryPrefix(c.path, c.folder), c.expected) << c.path;
}

TEST(FileNaming, TemporaryUploadNamesAreHiddenFreshAndBesideTheFinalFile) {
  const QString finalPath = QDir::toNativeSeparators(u"/data/Gallery/Shot.png"_s);
  const QString temp = tempUploadPath(finalPath, u"0123abcd"_s);
  const QFileInfo info(temp);
  EXPECT_EQ(QDir::toNativeSeparators(info.path()), QDir::toNativeSeparators(u"/data/Gallery"_s));
  // The parts are a leading dot, the final name, the given identifier, 32 hexadecimal digits and
  // the suffix. The digits differ from call to call, so two uploads to one destination do not
  // share a temporary file.
  EXPECT_TRUE(QRegularExpression(u"^\\.Shot\\.png\\.0123abcd\\.[0-9a-f]{32}\\.uploading$"_s)
                  .match(info.fileName())
                  .hasMatch())
      << info.fileName().toStdString();
  EXPECT_NE(tempUploadPath(finalPath, u"0123abcd"_s), temp);

  // Separators in the identifier must not move the file out of the folder: the six characters of
  // "../../" become six underscores and the backslash one more.
  const QFileInfo hostile(tempUploadPath(finalPath, u"../../x\\y"_s));
  EXPECT_EQ(QDir::toNativeSeparators(hostile.path()), QDir::toNativeSeparators(u"/data/Gallery"_s));
  EXPECT_TRUE(hostile.fileName().startsWith(u".Shot.png.______x_y."_s)) << hostile.fileName().toStdString();
}

TEST(FileNaming, ScreenshotNamesFollowTheTimeInItsOwnZone) {
  struct Case {
    QDateTime time;
    const char* expected;
  };
  // The last case is five hours ahead of UTC and must still print 23.30.00, the time on its own
  // clock, without conversion to local time or UTC.
  const Case cases[] = {
      {QDateTime(QDate(2024, 5, 7), QTime(9, 4, 3)), "Screenshot_2024-05-07_09.04.03.png"},
      {QDateTime(QDate(2025, 12, 31), QTime(23, 59, 59)), "Screenshot_2025-12-31_23.59.59.png"},
      {QDateTime(QDate(2026, 1, 1), QTime(0, 0, 0)), "Screenshot_2026-01-01_00.00.00.png"},
      {QDateTime(QDate(2024, 5, 7), QTime(23, 30, 0), QTimeZone(5 * 3600)),
       "Screenshot_2024-05-07_23.30.00.png"},
  };
  for (const auto& c : cases) EXPECT_EQ(screenshotFileName(c.time), c.expected) << c.expected;
  // Called without a time the name cannot be predicted, so only its pattern is checked.
  EXPECT_TRUE(QRegularExpression(u"^Screenshot_\\d{4}-\\d\\d-\\d\\d_\\d\\d\\.\\d\\d\\.\\d\\d\\.png$"_s)
                  .match(screenshotFileName())
                  .hasMatch());
  // The year 999 is printed without padding, and an empty extension adds no dot.
  EXPECT_EQ(timestampedFileName(u"IMG"_s, {}, QDateTime(QDate(999, 1, 2), QTime(3, 4, 5))),
            u"IMG_999-01-02_03.04.05"_s)
      << "no trailing dot, which Windows would strip from the name on disk";
}

}  // namespace
}  // namespace calvane
