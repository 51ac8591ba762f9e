// Streaming decoders: a whole file, however long, handed frame by frame to
// the caller without the cap of Decode and without holding the file.
//
// Order of calls: `begin` exactly once, before the first frame, with the
// channel count, the rate, the bit depth and the expected frame count (0
// when the header gives none); then `add` once per frame, in file order, on
// the calling thread, with the frame's mono value (mean of all channels)
// and its first two channels (both 0 for a one-channel source). Failures
// found while opening come before `begin`; a read error later is returned
// after the frames before it were delivered.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "base/errors.h"

namespace mt::analysis {

using StreamBegin = std::function<void(int channels, int sample_rate, int bit_depth, int64_t expected_frames)>;
using StreamAdd = std::function<void(float mono, float left, float right)>;

// Chooses the reader by the lower-cased extension, as Decode does.
// Failures before `begin`: "unsupported format: EXT", the system's open
// error, "flac open: ...", "ogg decode: ...", "mp3 decode: ...", "invalid
// audio format" (no channels or no rate), the conversion's errors. After
// `begin`: the read error of a damaged FLAC frame or a failing read.
Result<void> streamAudio(const std::string& path, const StreamBegin& begin, const StreamAdd& add);

// trunc(ProbeInfo's TotalDuration × rate); 0 for a rate ≤ 0, a failed
// probe or no duration.
int64_t estimateFrames(const std::string& path, int sample_rate);

}  // namespace mt::analysis
