/*
 * Carries out the gallery's copy, save and share actions and builds the texts that hand files to
 * other programs. The clipboard, the file dialog and sharing come in as callbacks, any of which
 * may be unset; the outcome returns as an ExportResult of done, cancelled or failed. Saving goes
 * through a file copy that reports problems by throwing, which the save action turns into a failed
 * result.
 */
#include "gallery/GalleryExports.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <exception>

#include "common/Utils.h"
#include "imaging/PictureDecode.h"
#include "model/FileNaming.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

namespace {

// The path with every link of its existing part resolved; the part that does not exist yet as given.
QString resolvedPath(const QString& path) {
  const QFileInfo info(path);
  // canonicalFilePath is empty for a file that does not exist, as a new save target usually does
  // not, so then only its folder is resolved. With /a/link pointing to /b, a new /a/link/x.png
  // becomes /b/x.png.
  if (info.exists()) return info.canonicalFilePath();
  const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
  return folder.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : folder + u'/' + info.fileName();
}

ExportResult failedWith(QString error) { return ExportResult{ExportResult::Kind::failed, {}, std::move(error)}; }

QList<QUrl> fileUrls(const QStringList& paths) {
  QList<QUrl> urls;
  for (const QString& path : paths) urls << QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
  return urls;
}

}  // namespace

QCoro::Task<ExportResult> copyPicture(ExportSeams seams, QString path) {
  if (!seams.copyImage) co_return failedWith({});
  bool copied = false;
  QString error;
  try {
    copied = co_await seams.copyImage(path);
  } catch (const std::exception& e) {
    error = QString::fromUtf8(e.what());
  }
  // A callback that returns false without throwing gives a failure with an empty error text.
  if (copied) co_return ExportResult{ExportResult::Kind::done, path, {}};
  co_return failedWith(error);
}

QCoro::Task<ExportResult> savePictureAs(ExportSeams seams, QString path, QString suggestedName) {
  if (!seams.chooseSavePath) co_return failedWith(u"No file dialog"_s);
  const std::optional<QString> target = co_await seams.chooseSavePath(suggestedName);
  // A dismissed dialog and an empty path both count as cancelled, not as an error.
  if (!target || target->isEmpty()) co_return ExportResult{ExportResult::Kind::cancelled, {}, {}};
  try {
    saveImageCopy(path, *target);
  } catch (const std::exception& e) {
    co_return failedWith(QString::fromUtf8(e.what()));
  }
  co_return ExportResult{ExportResult::Kind::done, *target, {}};
}

ExportResult sharePictures(const ExportSeams& seams, const QStringList& paths) {
  if (paths.isEmpty()) return failedWith(u"Nothing to share"_s);
  try {
    // An unset callback and one that returns false end in the same message below.
    if (seams.shareFiles && seams.shareFiles(paths)) return ExportResult{ExportResult::Kind::done, {}, {}};
  } catch (const std::exception& e) {
    return failedWith(QString::fromUtf8(e.what()));
  }
  return failedWith(u"Sharing is not available"_s);
}

void saveImageCopy(const QString& source, const QString& target) {
  if (!QFileInfo(source).isFile()) throw FileSystemError(u"The picture file is missing"_s, source);
  // Compared with links resolved, so the source is also recognised when the target reaches it
  // through a linked folder.
  if (resolvedPath(source) == resolvedPath(target)) {
    throw FileSystemError(u"A picture cannot be saved over its own file"_s, target);
  }
  QFile in(source);
  if (!in.open(QIODevice::ReadOnly)) throw FileSystemError(in.errorString(), source);
  // QSaveFile writes beside the target and renames on commit; until then the target is untouched.
  QSaveFile out(target);
  if (!out.open(QIODevice::WriteOnly)) throw FileSystemError(out.errorString(), target);
  QByteArray chunk;
  // Copies in pieces of 1 MiB, so a large picture is not held in memory whole.
  while (!(chunk = in.read(1 << 20)).isEmpty()) {
    if (out.write(chunk) != chunk.size()) {
      out.cancelWriting();
      throw FileSystemError(out.errorString(), target);
    }
  }
  // An empty read means either the end of the file or a read error. Without this test a partial
  // copy would be committed.
  if (in.error() != QFileDevice::NoError) {
    out.cancelWriting();
    throw FileSystemError(in.errorString(), source);
  }
  if (!out.commit()) throw FileSystemError(out.errorString(), target);
}

QString imageInfoText(const QString& path) {
  const QFileInfo info(path);
  if (!info.isFile()) return {};
  // Empty text also covers a file whose picture size cannot be read.
  const QSize size = readPictureSize(path);
  if (!size.isValid()) return {};
  return u"%1x%2 (%3)"_s.arg(size.width()).arg(size.height()).arg(formatFileSize(info.size()));
}

QByteArray uriListPayload(const QStringList& paths) {
  QByteArray out;
  // The uri-list format ends each line with CRLF, the last one included.
  for (const QUrl& url : fileUrls(paths)) out += url.toEncoded() + "\r\n";
  return out;
}

QByteArray fileManagerCopyPayload(const QStringList& paths) {
  QByteArray out = "copy";
  // The newline goes before each URL, so nothing trails: two files give "copy", then two lines. An
  // empty list leaves just "copy".
  for (const QUrl& url : fileUrls(paths)) out += '\n' + url.toEncoded();
  return out;
}

}  // namespace calvane
