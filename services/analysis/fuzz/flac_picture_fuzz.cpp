// FLAC PICTURE blocks, alone and behind a "fLaC" block walk, over any bytes.
#include <cstdint>
#include <string>
#include <string_view>

#include "services/analysis/artwork.h"
#include "services/analysis/fuzz/fuzz_input.h"

using namespace mt::analysis;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)parseFLACPicture(bytes);
  const std::string file = "fLaC" + std::string(bytes);
  (void)readFLACPicture(fuzz::InputFile(reinterpret_cast<const uint8_t*>(file.data()), file.size(), ".flac"));
  return 0;
}
