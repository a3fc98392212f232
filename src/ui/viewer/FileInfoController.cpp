/*
 * Supplies the rows of the file-information sheet from one gallery item and the current
 * favourites. The texts are computed on each read, so the signals only tell QML to read again; the
 * size row alone is stored, because it comes from a worker thread. Item and container may arrive
 * in either order: readSize() runs after both setItem() and attach() and does its work once both
 * are there.
 */
#include "ui/viewer/FileInfoController.h"

#include "ui/controls/QmlScope.h"

#include <QFutureWatcher>
#include <QJsonObject>
#include <QPointer>
#include <QtConcurrent/QtConcurrentRun>

#include "common/Log.h"
#include "gallery/GalleryExports.h"
#include "gallery/GalleryService.h"
#include "i18n/LocaleSettings.h"
#include "security/FavoritesNotifier.h"
#include "discovery/ThisDevice.h"
#include "ui/controls/SharedControls.h"
#include "ui/viewer/ImageViewerData.h"

namespace calvane {

using namespace Qt::Literals::StringLiterals;

namespace {
const Logger kLog(u"FileInfo"_s);

// Fingerprints are compared without regard to case. Null stands for no container as well as no
// match, and the callers then fall back to the item's own data.
const FavoriteDevice* favouriteOf(state::Container* container, const QString& fingerprint) {
  if (!container) return nullptr;
  for (const auto& favourite : container->read(favoritesProvider).state()) {
    if (favourite.fingerprint.compare(fingerprint, Qt::CaseInsensitive) == 0) return &favourite;
  }
  return nullptr;
}
}  // namespace

FileInfoController::FileInfoController(QObject* parent) : QObject(parent) {
  connect(&LocaleSettings::instance(), &LocaleSettings::localeChanged, this, [this] {
    Q_EMIT itemChanged();
    Q_EMIT senderChanged();
  });
}

FileInfoController::~FileInfoController() = default;

void FileInfoController::componentComplete() {
  // A container given through attach() beforehand is kept; only without one is it looked up from
  // the object's surroundings.
  if (m_container) return;
  if (auto* container = containerOf(*this)) {
    attach(*container);
  } else {
    kLog.warning(u"No application container: the sheet shows no sender"_s);
  }
}

void FileInfoController::attach(state::Container& container) {
  m_container = &container;
  connect(&container.read(favoritesProvider), &state::NotifierBase::changed, this, &FileInfoController::senderChanged);
  readSize();
  Q_EMIT senderChanged();
}

QVariantMap FileInfoController::itemMap() const {
  return m_item ? GalleryItemMapper::toMap(*m_item).toVariantMap() : QVariantMap();
}

void FileInfoController::setItemMap(const QVariantMap& map) {
  try {
    // A map that cannot be read throws before setItem() is reached, so the sheet keeps its
    // previous item.
    setItem(GalleryItemMapper::fromMap(QJsonObject::fromVariantMap(map)));
  } catch (const std::exception& e) {
    kLog.warning(u"Not a gallery item"_s, QString::fromUtf8(e.what()));
  }
}

void FileInfoController::setItem(const GalleryItem& item) {
  if (m_item == item) return;
  m_item = item;
  Q_EMIT itemChanged();
  Q_EMIT senderChanged();
  readSize();
}

void FileInfoController::readSize() {
  // Numbers the reads so that a late one can be told apart. If item A starts read 1 and item B
  // read 2, A's result finds 1 != 2 and is dropped. The count also rises when no read follows,
  // which cancels the one under way.
  const int request = ++m_sizeRequest;
  // The old text goes at once, or the new item would show the previous picture's size until its
  // own is read.
  if (!m_sizeText.isEmpty()) {
    m_sizeText.clear();
    Q_EMIT sizeTextChanged();
  }
  if (!m_item || !m_container) return;
  const QString path = m_container->read(galleryProvider).itemPath(*m_item);
  if (path.isEmpty()) return;
  // The header is read off the event loop: a picture on a slow disk must not hold up the sheet.
  auto* watcher = new QFutureWatcher<QString>(this);
  QPointer self = this;
  // Connected before setFuture(), so a read that ends immediately is still noticed.
  connect(watcher, &QFutureWatcher<QString>::finished, this, [this, self, watcher, request] {
    watcher->deleteLater();
    if (!self || request != m_sizeRequest) return;
    m_sizeText = watcher->result();
    kLog.info(u"File info: "_s + m_sizeText);
    Q_EMIT sizeTextChanged();
  });
  watcher->setFuture(QtConcurrent::run([p = path] { return imageInfoText(p); }));
}

QString FileInfoController::fileName() const { return m_item ? m_item->fileName : QString(); }

QString FileInfoController::dateText() const { return m_item ? formatDateTime(*m_item) : QString(); }

QString FileInfoController::senderText() const {
  if (!m_item) return {};
  // An item lacking either the fingerprint or the alias counts as this device's own; senderIcon()
  // uses the same test, so label and icon agree.
  if (!m_item->fingerprint || !m_item->alias) return deviceTypeLabel(DeviceType::thisDevice);
  if (const auto* favourite = favouriteOf(m_container, *m_item->fingerprint)) return favourite->displayName();
  return *m_item->alias;
}

int FileInfoController::senderIcon() const {
  if (!m_item || !m_item->fingerprint || !m_item->alias) return deviceTypeIcon(thisBuildDeviceType()).unicode();
  if (const auto* favourite = favouriteOf(m_container, *m_item->fingerprint)) {
    return deviceTypeIcon(favourite->deviceType).unicode();
  }
  return deviceTypeIcon(DeviceType::unknown).unicode();
}

}  // namespace calvane
