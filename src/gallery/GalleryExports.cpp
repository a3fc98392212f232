#include "gallery/GalleryExports.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QUrl>

#include <stdexcept>

namespace calvane {

void copyFilesToClipboard(const QStringList& paths) {
  auto* clipboard = QGuiApplication::clipboard();
  if (!clipboard) throw std::runtime_error("No clipboard");
  QList<QUrl> urls;
  QByteArray copied = "copy";
  for (const QString& path : paths) {
    const QUrl url = QUrl::fromLocalFile(path);
    urls << url;
    copied += '\n' + url.toEncoded();
  }
  auto* data = new QMimeData;
  data->setUrls(urls);
  data->setData(QStringLiteral("x-special/gnome-copied-files"), copied);
  clipboard->setMimeData(data);
}

std::shared_ptr<GalleryExports> defaultGalleryExports() {
  auto exports = std::make_shared<GalleryExports>();
  exports->shareFiles = [](QStringList paths, QRect) -> QCoro::Task<ShareOutcome> {
    copyFilesToClipboard(paths);
    co_return ShareOutcome::copiedToClipboard;
  };
  return exports;
}

}  // namespace calvane
