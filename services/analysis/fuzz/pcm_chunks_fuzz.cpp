// The WAV and AIFF readers and their metadata chunk walkers over any bytes.
#include <cstdint>
#include <vector>

#include "services/analysis/fuzz/fuzz_input.h"
#include "services/analysis/metadata.h"
#include "services/analysis/pcm_file.h"

using namespace mt::analysis;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<double> buf(4096);
  // The same bytes go through both containers, each under its own extension, and ReadMetadata runs
  // on the path whether or not Open succeeded.
  for (auto [ext, container] : {std::pair{".wav", PcmContainer::kWAV}, std::pair{".aiff", PcmContainer::kAIFF}}) {
    const std::string path = fuzz::InputFile(data, size, ext);
    if (auto pf = PcmFile::Open(path, container)) {
      (void)(*pf)->Valid();
      // At most 64 reads of 4096 values; the loop stops early at the end of the stream, on an
      // error, or on a read that fills nothing.
      for (int i = 0; i < 64; ++i) {
        const PcmRead r = (*pf)->Read(buf.data(), buf.size());
        if (r.end != ReadEnd::kMore || r.filled == 0) break;
      }
    }
    (void)ReadMetadata(path);
  }
  return 0;
}
