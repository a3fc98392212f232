// An edit of a 1920x1080 picture from the editor's OK to the new picture shown, through the viewer's
// own edit flow (the crop editor answers at once): the moment the edited picture can be drawn from
// memory, and the moment the saved file is decoded again at the viewer's size (what the page shows
// once the new version's source loads). Prints the median and the worst of 15 edits per format; the
// goal is under 250 ms. Usage: build/bench/editor_edit

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>
#include <QDeadlineTimer>

#include <algorithm>
#include <cstdio>
#include <vector>

#include "gallery/GalleryService.h"
#include "model/StoredSecurityContext.h"
#include "security/SecurityContext.h"
#include "settings/PersistenceService.h"
#include "state/Container.h"
#include "ui/controls/ImageCache.h"
#include "ui/shell/Navigator.h"
#include "ui/viewer/ImageViewerController.h"
#include "ui/viewer/PictureActions.h"

namespace {

using namespace calvane;
using namespace Qt::Literals::StringLiterals;

// A screenshot-like picture: flat panels, text and a gradient, so the encoders see realistic content.
QImage screenshot() {
  QImage image(1920, 1080, QImage::Format_RGB32);
  QPainter painter(&image);
  QLinearGradient gradient(0, 0, 1920, 1080);
  gradient.setColorAt(0, QColor(30, 60, 120));
  gradient.setColorAt(1, QColor(200, 220, 240));
  painter.fillRect(image.rect(), gradient);
  for (int i = 0; i < 40; ++i) {
    painter.fillRect(40 + (i % 8) * 230, 60 + (i / 8) * 200, 200, 160, QColor(250, 250, 250));
    painter.drawText(50 + (i % 8) * 230, 90 + (i / 8) * 200, u"Window %1: some text on a panel"_s.arg(i));
  }
  return image;
}

struct Figures {
  std::vector<double> shown, saved;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  QTemporaryDir dir;
  PersistenceOptions options;
  options.storePath = dir.filePath(u"preferences.json"_s);
  options.galleryDirectory = dir.filePath(u"Gallery"_s);
  options.securityContextGenerator = [] {
    return StoredSecurityContext{u"key"_s, u"Y2VydA=="_s, certificateFingerprint(u"Y2VydA=="_s)};
  };
  options.localeSwitcher.setLocale = [](AppLocale) -> QCoro::Task<> { co_return; };
  options.localeSwitcher.useDeviceLocale = []() -> QCoro::Task<> { co_return; };
  options.localeSwitcher.setLocaleRaw = [](QString) -> QCoro::Task<> { co_return; };
  std::shared_ptr<PersistenceService> persistence = QCoro::waitFor(initPersistence(options));
  state::Container container({persistenceProvider.overrideWithShared(persistence)});
  auto& gallery = container.read(galleryProvider);
  QDir().mkpath(gallery.galleryDirectory());
  Navigator navigator;
  const QImage picture = screenshot();
  const QSize viewerSize(1184, 656);  // the page of a 1280x800 window inside its margins

  std::printf("edit of a 1920x1080 picture, OK to the new picture shown (goal < 250 ms)\n");
  std::printf("%-22s %14s %14s %14s\n", "format", "edited shown", "file shown", "worst file");
  for (const char* format : {"png", "jpg", "webp"}) {
    Figures figures;
    for (int run = 0; run < 15; ++run) {
      const QString name = u"bench-%1.%2"_s.arg(run).arg(QString::fromLatin1(format));
      const QString path = QDir(gallery.galleryDirectory()).filePath(name);
      picture.save(path, format, format == QByteArray("png") ? 10 : 90);
      const GalleryItem item = GalleryItem::create(name, QDateTime::currentDateTimeUtc());
      QCoro::waitFor(gallery.dispatch(UpsertGalleryItemAction(item)));

      ImageViewerData data;
      data.items = {item};
      ImageViewerController viewer(container, navigator, data);
      QElapsedTimer clock;
      double shown = -1;
      bool done = false;
      auto& seams = viewer.actionSeams();
      seams.preload = [](const QString&) {};
      seams.editor = [&](GalleryItem, QString, QString) -> QCoro::Task<std::optional<ImageEditOperations>> {
        clock.start();
        co_return std::optional<ImageEditOperations>(ImageEditOperations{1, false, false, QRectF(0, 0, 1, 0.8)});
      };
      QObject::connect(&viewer.actions(), &PictureActions::pagesChanged, [&] {
        if (shown < 0 && !viewer.actions().editingId().isEmpty()) shown = clock.nsecsElapsed() / 1e6;
        if (viewer.actions().editingId().isEmpty()) done = true;
      });
      viewer.edit();
      const QDeadlineTimer deadline(10000);
      while (!done && !deadline.hasExpired()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
      if (!done) {
        std::fprintf(stderr, "an edit did not finish\n");
        return 1;
      }
      // The page's new source: the saved file, decoded at the viewer's size.
      const GalleryItem stored = viewer.data().items.at(0);
      ImageCache::instance().image(gallery.itemPath(stored), viewerSize);
      figures.saved.push_back(clock.nsecsElapsed() / 1e6);
      figures.shown.push_back(shown);
    }
    std::printf("%-22s %11.1f ms %11.1f ms %11.1f ms\n", format, median(figures.shown), median(figures.saved),
                *std::max_element(figures.saved.begin(), figures.saved.end()));
  }
  return 0;
}
