// Feeds arbitrary text to the file-name sanitisers and the gallery's path checks, and checks what they
// promise: a peer's name is one safe file name of bounded length, a sanitised relative path never
// climbs out, and whatever a stored name says, the gallery resolves it inside its folder or not at all.
#include <QDir>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "gallery/GalleryExports.h"
#include "gallery/GalleryFiles.h"
#include "model/FileNaming.h"
#include "model/GalleryItem.h"

using namespace calvane;

namespace {

const QString kGallery = QStringLiteral("/calvane-fuzz/gallery");

void check(bool holds) {
  if (!holds) std::abort();
}

bool isSafeName(const QString& name) {
  return !name.isEmpty() && name != u"." && name != u".." && !name.contains(invalidFileNameCharacters()) &&
         !name.endsWith(u' ') && !name.endsWith(u'.');
}

bool isInsideGallery(const QString& path) {
  return QDir::fromNativeSeparators(path).startsWith(kGallery + u'/');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

  check(isSafeName(sanitizeFileName(text)));

  const QString peerName = sanitizePeerFileName(text);
  check(isSafeName(peerName));
  check(peerName.toUtf8().size() <= kMaxPeerFileNameBytes);

  const QString relative = sanitizeRelativePath(text);
  check(!relative.isEmpty() && !relative.startsWith(u'/'));
  for (const QString& part : relative.split(u'/')) check(isSafeName(part));

  const QString temp = tempUploadPath(kGallery + u'/' + peerName, text);
  check(temp.startsWith(kGallery + QStringLiteral("/.")) && temp.endsWith(kUploadingSuffix));
  check(!temp.sliced(kGallery.size() + 1).contains(u'/'));

  const QString resolved = resolveGalleryFileName(kGallery, text);
  check(resolved.isEmpty() || isInsideGallery(resolved));
  GalleryItem item;
  item.fileName = text;
  const QString itemPath = getGalleryItemPath(kGallery, item);
  check(itemPath.isEmpty() || isInsideGallery(itemPath));
  (void)stripDirectoryPrefix(text, kGallery);
  return 0;
}
