// Feature analysis: one audio file becomes the facts the sample and track
// libraries store for it (format facts, key, tempo, brightness, level, zero
// crossings, attack, the loop test) and its 48-value similarity vector.
//
// Each entry decodes the file (Decode: at most the first 90 s of 44.1 kHz
// stereo), resamples it to 22,050 Hz and runs four passes, each on a thread
// of its own holding one slot of the process-wide analysis gate
// (analysis_gate.h): spectral, key, tempo and time domain. The calling
// thread holds no slot while it waits for them. Only decoding can fail, and
// its error comes back unchanged (ErrUnsupportedFormat is recognisable
// through it). Results are deterministic: the same decoded samples give the
// same features, whatever the order in which the passes ran. Safe for any
// number of callers at once.
#pragma once

#include <string>
#include <vector>

#include "base/errors.h"
#include "services/analysis/decode.h"
#include "services/analysis/structure.h"

namespace mt::analysis {

inline constexpr int kAnalysisRate = 22050;

struct Features {
  double Duration = 0;  // seconds decoded (shorter than the file when capped)
  int SampleRate = 0;   // the file's own rate
  int Channels = 0;
  int BitDepth = 0;
  std::string Format;
  double TotalDuration = 0;  // seconds of the whole file
  int Bitrate = 0;           // kbit/s
  std::string Key;           // a sharp key name or empty
  std::string Scale;         // "major", "minor" or empty
  double KeyConf = 0;
  double BPM = 0;  // 0 when no tempo was found
  double BPMConf = 0;
  double Brightness = 0;  // mean spectral centroid, Hz
  double RMS = 0;
  double ZCR = 0;
  double Attack = 0;  // seconds
  bool IsLoop = false;
  std::vector<float> Embedding;  // kEmbeddingSize values, version kEmbeddingVersion
};

// For samples.
Result<Features> Analyze(const std::string& path);

struct TrackAnalysis {
  Features features;
  std::vector<Cue> Cues;      // DetectStructure on the analysed signal
  double PreviewOffset = -1;  // seconds
};
// For music tracks: Analyze plus the structure cues and preview offset.
Result<TrackAnalysis> AnalyzeTrack(const std::string& path);

// Only the similarity vector; exactly the Embedding of Analyze.
Result<std::vector<float>> Embedding(const std::string& path);

// The four passes on `signal` (the decoded samples at kAnalysisRate).
// `loop_test` false leaves IsLoop false without testing. Never fails.
Features analyzeMono(const Decoded& decoded, const std::vector<double>& signal, bool loop_test = true);

// Whether `decoded` holds only the first part of its file (the decode cap
// applied): its length then says nothing about the music's loop grid.
bool decodeWasCapped(const Decoded& decoded);

}  // namespace mt::analysis
