#include "platform/PictureExport.h"

#include <QClipboard>
#include <QCoroFuture>
#include <QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QStandardPaths>
#include <QUrl>
#include <QtConcurrent/QtConcurrentRun>

#include "imaging/PictureDecode.h"

#ifdef Q_OS_WIN
#include "platform/windows/FileClipboardWin32.h"
#endif

namespace calvane {

QImage decodeUprightPicture(const QString& path) { return decodePicture(path).image; }

QCoro::Task<bool> copyImageFileToClipboard(QString path) {
  // A named future: g++ 12 destroys a lambda temporary inside the co_await twice.
  auto future = QtConcurrent::run(decodeUprightPicture, path);
  const QImage image = co_await future;
  auto* clipboard = QGuiApplication::clipboard();
  if (!clipboard || image.isNull()) co_return false;
  clipboard->setImage(image);
  co_return true;
}

bool shareFilesThroughClipboard(const QStringList& paths) {
  if (paths.isEmpty()) return false;
#ifdef Q_OS_WIN
  std::vector<std::wstring> native;
  for (const QString& path : paths) {
    native.push_back(QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()).toStdWString());
  }
  return putFilesOnClipboardWin32(native);
#else
  auto* clipboard = QGuiApplication::clipboard();
  if (!clipboard) return false;
  auto* data = new QMimeData;
  data->setData(QStringLiteral("text/uri-list"), uriListPayload(paths));
  data->setData(QString::fromLatin1(kFileManagerCopyMime), fileManagerCopyPayload(paths));
  QStringList absolute;
  for (const QString& path : paths) absolute << QFileInfo(path).absoluteFilePath();
  data->setText(absolute.join(QLatin1Char('\n')));
  clipboard->setMimeData(data);
  return true;
#endif
}

QCoro::Task<std::optional<QString>> chooseSaveFilePath(QString suggestedName) {
  return chooseSaveLocation(QStandardPaths::writableLocation(QStandardPaths::PicturesLocation),
                            std::move(suggestedName));
}

QCoro::Task<std::optional<QString>> chooseSaveLocation(QString folder, QString suggestedName) {
  if (folder.isEmpty() || !QDir(folder).exists()) folder = QDir::homePath();
  // A dialog of its own rather than the static helper: the static one runs a nested event loop, and the
  // server, discovery and the views must go on while the user looks for a folder.
  QPointer dialog = new QFileDialog(nullptr, QString(), QDir(folder).filePath(suggestedName));
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  dialog->setFileMode(QFileDialog::AnyFile);
  dialog->open();
  const int result = co_await qCoro(dialog.data(), &QDialog::finished);
  if (!dialog) co_return std::nullopt;
  // Deleted only once the choice is read (delete-on-close could take it before this resumes).
  const QStringList chosen = result == QDialog::Accepted ? dialog->selectedFiles() : QStringList();
  dialog->deleteLater();
  if (chosen.isEmpty()) co_return std::nullopt;
  co_return std::optional<QString>(chosen.first());
}

ExportSeams systemExportSeams() {
  ExportSeams seams;
  seams.copyImage = copyImageFileToClipboard;
  seams.chooseSavePath = chooseSaveFilePath;
  seams.shareFiles = shareFilesThroughClipboard;
  return seams;
}

}  // namespace calvane
