// How an audio path is read: the format by its lower-cased extension, and
// the shared failures of the engine.
#pragma once

#include <string>
#include <string_view>

#include "base/errors.h"

namespace mt::analysis {

// The shared failure of files the engine cannot read at all (no converter
// for the M4A family). Compare with Error::Is.
inline constexpr ErrorKind ErrUnsupportedFormat{"unsupported format"};

enum class AudioFormat { kWAV, kAIFF, kFLAC, kOGG, kMP3, kConverted, kUnknown };

// ".wav" WAV; ".aif" ".aiff" AIFF; ".flac"; ".ogg"; ".mp3"; ".m4a" ".m4b"
// ".aac" ".mp4" through the converter; anything else unknown.
AudioFormat FormatOfPath(std::string_view path);

// "unsupported format: EXT" (the lower-cased extension, possibly empty).
// Deliberately without the ErrUnsupportedFormat identity.
Error UnsupportedExtension(std::string_view path);

}  // namespace mt::analysis
