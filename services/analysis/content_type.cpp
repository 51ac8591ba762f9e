#include "services/analysis/content_type.h"

namespace mt::analysis {

TaggedType SniffTaggedType(std::string_view head) {
  auto at = [&](size_t off, std::string_view magic) { return head.size() >= off + magic.size() && head.substr(off, magic.size()) == magic; };
  if (at(0, "ID3")) return TaggedType::kMPEG;
  if (head.size() >= 2) {
    const auto b0 = static_cast<unsigned char>(head[0]);
    const auto b1 = static_cast<unsigned char>(head[1]);
    // Frame sync with a real layer (layer bits 00 are ADTS AAC, not MPEG).
    if (b0 == 0xFF && (b1 & 0xE0) == 0xE0 && (b1 & 0x06) != 0) return TaggedType::kMPEG;
  }
  if (at(0, "fLaC")) return TaggedType::kFLAC;
  if (at(0, "OggS")) {
    // The first page's one segment starts at 27 + segment count.
    if (head.size() > 27) {
      const size_t body = 27 + static_cast<unsigned char>(head[26]);
      if (at(body, "\x01vorbis")) return TaggedType::kOggVorbis;
      if (at(body, "OpusHead")) return TaggedType::kOggOpus;
      if (at(body, "\x7f" "FLAC")) return TaggedType::kOggFLAC;
    }
    return TaggedType::kNone;
  }
  if (at(4, "ftyp")) return TaggedType::kMP4;
  return TaggedType::kNone;
}

}  // namespace mt::analysis
