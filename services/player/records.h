// The records the player exchanges with the page and the set builder, with
// their JSON forms.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/errors.h"

namespace mt::json {
class Writer;
}

namespace mt::player {

// A peak envelope. The per-channel lists are empty for a mono envelope and
// then left out of the JSON.
struct WaveformData {
  int SampleRate = 0;
  int64_t Frames = 0;
  double Duration = 0;
  int Buckets = 0;
  int Channels = 0;
  std::vector<float> Min, Max;
  std::vector<float> MinL, MaxL, MinR, MaxR;
  bool Cached = false;
};
void WriteValue(json::Writer& w, const WaveformData& d);

// A spectrogram image in the cache folder with its numbers and the quality
// verdict. The same object is kept as the cache's JSON file.
struct SpectrogramData {
  std::string ImagePath;
  int Width = 0;
  int Height = 0;
  int SampleRate = 0;
  int Channels = 0;
  double Duration = 0;
  double MaxFreq = 0;
  double MinDb = 0;
  double CutoffHz = 0;
  bool Sharp = false;
  double DropDb = 0;
  std::string Quality;
  std::string Detail;
  bool Suspicious = false;
  bool Cached = false;
};
void WriteValue(json::Writer& w, const SpectrogramData& d);
Result<void> FromJSON(const nlohmann::json& j, SpectrogramData& d);

struct TrimOptions {
  std::string Path;
  double StartSec = 0;
  double EndSec = 0;
  bool InPlace = false;
};
Result<void> FromJSON(const nlohmann::json& j, TrimOptions& o);
void WriteValue(json::Writer& w, const TrimOptions& o);

struct TrimResult {
  std::string Path;
  double Duration = 0;
  int SampleRate = 0;
  int Channels = 0;
  int BitDepth = 0;
  int64_t SampleID = 0;  // 0 when the written file was not indexed
  bool InPlace = false;
};
void WriteValue(json::Writer& w, const TrimResult& r);

struct ExportOptions {
  int SampleRate = 0;  // 0 or less keeps each file's own rate
  int BitDepth = 0;    // 24, else 16
  std::string OutDir;
};
Result<void> FromJSON(const nlohmann::json& j, ExportOptions& o);
void WriteValue(json::Writer& w, const ExportOptions& o);

struct ExportResult {
  std::vector<std::string> Written;
  std::vector<std::string> Failed;
};
void WriteValue(json::Writer& w, const ExportResult& r);

}  // namespace mt::player
