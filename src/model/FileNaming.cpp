/*
 * Turns names offered by peers into plain file names and finds paths for them that are not taken.
 * A peer's name is first reduced to one clean component and cut to a byte limit; then numbered
 * variants are tried in the target folder until one is free. uniqueFilePath() and
 * uniqueDestinationPath() only look, while reserveUniqueFilePath() creates an empty file to hold
 * the name, which dropEmptyReservation() can remove again. Failures of the file system are thrown
 * as FileSystemError.
 */
#include "model/FileNaming.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringList>
#include <filesystem>
#include <system_error>

#include "common/Platform.h"
#include "common/Utils.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

namespace {

// The longest extension (UTF-8 bytes, with its dot) that survives when a long name is cut.
constexpr int kMaxKeptExtensionBytes = 16;

const QRegularExpression& trailingSpacesAndDots() {
  static const QRegularExpression pattern(u"[ .]+$"_s);
  return pattern;
}

// Windows opens the device instead of a file for these, whatever extension follows. The superscript
// digits are device names too.
bool isReservedDeviceName(const QString& stem) {
  static const QSet<QString> names = [] {
    QSet<QString> set{u"CON"_s, u"PRN"_s, u"AUX"_s, u"NUL"_s};
    for (const QString& digit : {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s, u"7"_s, u"8"_s, u"9"_s,
                                 u"\u00B9"_s, u"\u00B2"_s, u"\u00B3"_s}) {
      set.insert(u"COM"_s + digit);
      set.insert(u"LPT"_s + digit);
    }
    return set;
  }();
  // Windows ignores spaces between the device name and the extension ("CON .txt" is the console too).
  QString upper = stem.toUpper();
  while (upper.endsWith(u' ')) upper.chop(1);
  return names.contains(upper);
}

// Gives 4 for a whole surrogate pair, so the caller has to step over two QChars in that case and
// one otherwise.
int utf8Length(QChar c, QChar next) {
  if (c.isHighSurrogate() && next.isLowSurrogate()) return 4;
  if (c.unicode() < 0x80) return 1;
  if (c.unicode() < 0x800) return 2;
  return 3;  // also a lone surrogate, which is written as U+FFFD
}

// The longest prefix of `text` that fits into `maxBytes` of UTF-8 without splitting a character.
QString leftUtf8(const QString& text, int maxBytes) {
  // With "aé€" and 4 bytes, "a" and "é" take 3, the 3 bytes of "€" would make 6, and the result is
  // "aé".
  int bytes = 0;
  qsizetype i = 0;
  while (i < text.size()) {
    const QChar next = i + 1 < text.size() ? text[i + 1] : QChar();
    const int length = utf8Length(text[i], next);
    if (bytes + length > maxBytes) break;
    bytes += length;
    i += length == 4 ? 2 : 1;
  }
  return text.left(i);
}

// QDir::filePath() returns an absolute name as it is, without the folder, so `name` has to be
// relative.
QString joinPath(const QString& folder, const QString& name) {
  return QDir::toNativeSeparators(QDir(folder).filePath(name));
}

Qt::CaseSensitivity pathCaseSensitivity() {
  return checkPlatform({TargetPlatform::windows, TargetPlatform::macOS}) ? Qt::CaseInsensitive
                                                                         : Qt::CaseSensitive;
}

// mkpath() also succeeds when the folder already exists.
void ensureFolder(const QString& folder) {
  if (!QDir().mkpath(folder)) throw FileSystemError(u"Could not create the folder"_s, folder);
}

// True when nothing at all is at the path, also no dangling link (a link left there would lead a
// later write elsewhere).
bool isFree(const QString& path) {
  std::error_code error;
  const auto status = std::filesystem::symlink_status(QFileInfo(path).filesystemFilePath(), error);
  // A missing path can set the error code as well, so not_found is tested before the error. Other
  // errors throw instead of counting as taken, which would send the callers through every number
  // for nothing.
  if (status.type() == std::filesystem::file_type::not_found) return true;
  if (error) throw FileSystemError(QString::fromStdString(error.message()), path);
  return false;
}

bool isReservedPath(const QString& path, const QSet<QString>& reserved) {
  // The set's own lookup is case-sensitive, so it serves only where paths are too; elsewhere each
  // entry is compared in turn.
  if (pathCaseSensitivity() == Qt::CaseSensitive) return reserved.contains(path);
  for (const QString& taken : reserved) {
    if (taken.compare(path, Qt::CaseInsensitive) == 0) return true;
  }
  return false;
}

// Tries the plain name first, then numbers from 2: "photo.jpg", "photo-2.jpg", "photo-3.jpg".
// `reserved` holds paths that count as taken although nothing is on the disk there yet.
QString firstFreeCandidate(const QString& folder, const QString& name, const QSet<QString>& reserved) {
  for (int n = 1; n <= kMaxNameAttempts; ++n) {
    const QString candidate = joinPath(folder, n == 1 ? name : numberedFileName(name, n));
    if (!isReservedPath(candidate, reserved) && isFree(candidate)) return candidate;
  }
  throw FileSystemError(u"Could not find an available file name after %1 attempts"_s.arg(kMaxNameAttempts),
                        joinPath(folder, name));
}

QString twoDigits(int value) { return u"%1"_s.arg(value, 2, 10, QLatin1Char('0')); }

}  // namespace

const QRegularExpression& invalidFileNameCharacters() {
  static const QRegularExpression pattern(u"[<>:\"/\\\\|?*\\x{0000}-\\x{001F}]"_s);
  return pattern;
}

const QRegularExpression& numberedNamePattern() {
  static const QRegularExpression pattern(u"^(.*)(?:-(\\d+))$"_s);
  return pattern;
}

QString sanitizeFileName(const QString& name) {
  // The order matters: trailing dots and spaces go before the device check, and the empty check
  // comes last, so ".." ends as "_". "nul.tar.gz" is judged by "nul", the part before its first
  // dot, and becomes "_nul.tar.gz".
  QString safe = name;
  safe.replace(invalidFileNameCharacters(), u"_"_s);
  safe.remove(trailingSpacesAndDots());
  if (isReservedDeviceName(safe.section(u'.', 0, 0))) safe.prepend(u'_');
  return safe.isEmpty() ? u"_"_s : safe;
}

QString sanitizeRelativePath(const QString& path) {
  QString slashed = path;
  // Backslashes count as separators on every platform, so "a\b.txt" gives two parts.
  slashed.replace(u'\\', u'/');
  QStringList parts;
  // The root is kept as a part of its own and sanitized to "_": "/etc/hosts" becomes
  // "_/etc/hosts", a relative path.
  if (slashed.startsWith(u'/')) parts << u"/"_s;
  parts << slashed.split(u'/', Qt::SkipEmptyParts);
  const auto isDotPart = [](const QString& part) {
    return part.isEmpty() || part == "."_L1 || part == ".."_L1;
  };
  QStringList kept;
  for (const QString& part : parts) {
    // Dot parts are dropped, not resolved: "a/../b" becomes "a/b".
    if (isDotPart(part)) continue;
    const QString safe = sanitizeFileName(part);
    if (!isDotPart(safe)) kept << safe;
  }
  return kept.isEmpty() ? u"file"_s : kept.join(u'/');
}

QString sanitizePeerFileName(const QString& offered) {
  // Only the last component is used, so "docs/report.pdf" gives "report.pdf".
  const QString name = sanitizeRelativePath(offered).section(u'/', -1);
  if (name.toUtf8().size() <= kMaxPeerFileNameBytes) return name;
  const qsizetype dot = name.lastIndexOf(u'.');
  // A dot at the very start begins no extension. One that is too long to keep is treated as part
  // of the base and cut with it.
  QString extension = dot > 0 ? name.mid(dot) : QString();
  if (extension.toUtf8().size() > kMaxKeptExtensionBytes) extension.clear();
  const QString base = extension.isEmpty() ? name : name.left(dot);
  QString cut = leftUtf8(base, kMaxPeerFileNameBytes - static_cast<int>(extension.toUtf8().size()));
  // The cut can expose a space or dot that was inside the name before, so the end is trimmed
  // again.
  cut.remove(trailingSpacesAndDots());
  if (cut.isEmpty()) cut = u"_"_s;
  return cut + extension;
}

QString stripDirectoryPrefix(const QString& path, const QString& folder) {
  const QString slashedPath = QDir::fromNativeSeparators(path);
  QString prefix = QDir::fromNativeSeparators(folder);
  // The closing slash keeps the folder "/data/app" from matching "/data/apple/x".
  if (!prefix.endsWith(u'/')) prefix += u'/';
  // A path equal to the folder is returned whole, never as an empty text.
  if (slashedPath.size() > prefix.size() && slashedPath.startsWith(prefix, pathCaseSensitivity())) {
    return path.mid(prefix.size());
  }
  return path;
}

QString joinNameAndExtension(const QString& base, const QString& extension) {
  return extension.isEmpty() ? base : base + u'.' + extension;
}

QString numberedFileName(const QString& name, int n) {
  const qsizetype dot = name.lastIndexOf(u'.');
  QString base = dot < 0 ? name : name.left(dot);
  const QString extension = dot < 0 ? QString() : name.mid(dot + 1).toLower();
  // An existing number is replaced, not extended: "photo-2.JPG" with 3 gives "photo-3.jpg". Any
  // digits after a last hyphen count, so "trip-2024.jpg" with 2 gives "trip-2.jpg".
  if (const auto match = numberedNamePattern().match(base); match.hasMatch()) base = match.captured(1);
  return joinNameAndExtension(base + u'-' + QString::number(n), extension);
}

QString uniqueFilePath(const QString& folder, const QString& name) {
  ensureFolder(folder);
  return firstFreeCandidate(folder, name, {});
}

QString reserveUniqueFilePath(const QString& folder, const QString& name) {
  ensureFolder(folder);
  for (int n = 1; n <= kMaxNameAttempts; ++n) {
    const QString candidate = joinPath(folder, n == 1 ? name : numberedFileName(name, n));
    // O_EXCL: of two searches that pick the same name at the same moment only one creates the file.
    QFile file(candidate);
    // The file is closed on return but stays on the disk, empty, and so holds the name.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) return candidate;
    // Nothing at the path means the open failed for another reason than a taken name, and a
    // further number would not help.
    if (isFree(candidate)) throw FileSystemError(file.errorString(), candidate);
  }
  throw FileSystemError(u"Could not find an available file name after %1 attempts"_s.arg(kMaxNameAttempts),
                        joinPath(folder, name));
}

void dropEmptyReservation(const QString& path) {
  const QFileInfo file(path);
  // isFile() follows links, so a link is ruled out separately; a file that has received data is
  // kept.
  if (file.isFile() && !file.isSymLink() && file.size() == 0) QFile::remove(path);
}

QString uniqueDestinationPath(const QString& offeredName, const QString& folder,
                              const QSet<QString>& reservedPaths) {
  ensureFolder(folder);
  return firstFreeCandidate(folder, sanitizePeerFileName(offeredName), reservedPaths);
}

// The file lies in the final file's folder under a hidden name. For "/in/a.txt" and session "x:1"
// the name starts with ".a.txt.x_1.", followed by the compactUuid() text and kUploadingSuffix.
QString tempUploadPath(const QString& finalPath, const QString& sessionId) {
  static const QRegularExpression unsafeIdCharacters(u"[^A-Za-z0-9_-]"_s);
  QString safeSessionId = sessionId;
  safeSessionId.replace(unsafeIdCharacters, u"_"_s);
  const QFileInfo final(finalPath);
  return joinPath(final.path(),
                  u"."_s + final.fileName() + u'.' + safeSessionId + u'.' + compactUuid() + kUploadingSuffix);
}

// 5 March 2024, 09:07:02 gives "Screenshot_2024-03-05_09.07.02.png" for the prefix "Screenshot".
// Dots part the time because a colon is not allowed in file names. Two calls within one second
// give the same name.
QString timestampedFileName(const QString& prefix, const QString& extension, const QDateTime& time) {
  const QDate date = time.date();
  const QTime clock = time.time();
  const QString stem = prefix + u'_' + QString::number(date.year()) + u'-' + twoDigits(date.month()) + u'-' +
                       twoDigits(date.day()) + u'_' + twoDigits(clock.hour()) + u'.' +
                       twoDigits(clock.minute()) + u'.' + twoDigits(clock.second());
  return joinNameAndExtension(stem, extension);
}

QString screenshotFileName(std::optional<QDateTime> time) {
  return timestampedFileName(u"Screenshot"_s, u"png"_s, time.value_or(QDateTime::currentDateTime()));
}

}  // namespace calvane
