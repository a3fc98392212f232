#include "RecordFuzzSupport.h"
#include "model/WireRecords.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return calvane::fuzz::fuzzRecord<calvane::PrepareUploadResponseDto>(data, size);
}
