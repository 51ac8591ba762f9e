// ID3v2 frame walking, APIC bodies, and whole ID3 blocks through the tag
// reader, over any bytes.
#include <cstdint>
#include <string_view>

#include "services/analysis/metadata.h"
#include "services/analysis/picture_parsers.h"

using namespace mt::analysis;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)FindAPIC(bytes, 3);
  (void)FindAPIC(bytes, 4);
  (void)parseAPIC(bytes);
  mt::db::SampleMetadata m;
  (void)parseID3Block(bytes, m);
  return 0;
}
