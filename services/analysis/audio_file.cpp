/*
 * Maps an audio path's lower-cased extension to an AudioFormat and builds the plain error for
 * extensions that map to nothing.
 */
#include "services/analysis/audio_file.h"

#include "base/paths.h"
#include "base/textfmt.h"

namespace mt::analysis {

AudioFormat FormatOfPath(std::string_view path) {
  const std::string ext = paths::LowerExt(path);
  if (ext == ".wav") return AudioFormat::kWAV;
  if (ext == ".aif" || ext == ".aiff") return AudioFormat::kAIFF;
  if (ext == ".flac") return AudioFormat::kFLAC;
  if (ext == ".ogg") return AudioFormat::kOGG;
  if (ext == ".mp3") return AudioFormat::kMP3;
  // The M4A family gets kConverted; decode.cpp reads these files by converting them to WAV first.
  if (ext == ".m4a" || ext == ".m4b" || ext == ".aac" || ext == ".mp4") return AudioFormat::kConverted;
  return AudioFormat::kUnknown;
}

// Built with Errorf rather than ErrUnsupportedFormat, so Is(ErrUnsupportedFormat) is false; a path
// with no extension gives "unsupported format: ".
Error UnsupportedExtension(std::string_view path) {
  return Errorf("unsupported format: %s", paths::LowerExt(path));
}

}  // namespace mt::analysis
