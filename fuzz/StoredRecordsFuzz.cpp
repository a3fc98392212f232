// The records read back from the preference file, which anything with the user's rights can edit.
#include "RecordFuzzSupport.h"
#include "model/Device.h"
#include "model/GalleryItem.h"
#include "model/FavoriteDevice.h"
#include "security/SecurityContext.h"

using namespace calvane;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  // The first byte picks the record, so one corpus explores all of them.
  const uint8_t pick = data[0] % 4;
  ++data;
  --size;
  switch (pick) {
    case 0:
      return fuzz::decodeAndRoundTrip(
          data, size, FavoriteDeviceMapper::fromMap, FavoriteDeviceMapper::toMap,
          [](const FavoriteDevice& device) { return device.toString(); });
    case 1:
      return fuzz::decodeAndRoundTrip(
          data, size, GalleryItemMapper::fromMap, GalleryItemMapper::toMap,
          [](const GalleryItem& item) { return item.toString(); });
    case 2:
      return fuzz::fuzzRecord<Device>(data, size);
    default:
      return fuzz::fuzzRecord<StoredSecurityContext>(data, size);
  }
}
