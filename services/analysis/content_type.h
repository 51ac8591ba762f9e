// The container of an audio file told from its first bytes, for the tag
// reader, which would otherwise trust the file name.
#pragma once

#include <string_view>

namespace mt::analysis {

enum class TaggedType { kNone, kMPEG, kFLAC, kOggVorbis, kOggOpus, kOggFLAC, kMP4 };

// An ID3v2 tag or an MPEG audio frame sync → MPEG; "fLaC" → FLAC; "OggS"
// with a Vorbis, Opus or FLAC first packet → that Ogg kind; "ftyp" at
// offset 4 → MP4; anything else → kNone. `head` is the file's first bytes
// (64 are plenty).
TaggedType SniffTaggedType(std::string_view head);

}  // namespace mt::analysis
