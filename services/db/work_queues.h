// The records of the sample library's background work queues: pending rows
// handed out by page, and the results that the batch writers store. The
// operations are methods of DB (db.h).
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "services/db/sample_metadata.h"

namespace mt::db {

// A page of pending samples: ids and paths, index for index.
struct PendingPage {
  std::vector<int64_t> IDs;
  std::vector<std::string> Paths;
};

// What analysing one sample produced.
struct AnalysisResult {
  double Duration = 0;
  int64_t Bitrate = 0;  // kbit/s; stored as NULL when 0 or less
  int64_t SampleRate = 0;
  int64_t Channels = 0;
  int64_t BitDepth = 0;
  std::string Format;
  std::string Key;
  std::string Scale;
  double KeyConf = 0;
  double BPM = 0;
  double BPMConf = 0;
  double Brightness = 0;
  double RMS = 0;
  double ZCR = 0;
  double Attack = 0;
  bool IsLoop = false;
  std::vector<float> Embedding;
  SampleMetadata Meta;
};

// One element of an analysis batch; the result is only read.
struct AnalysisSave {
  int64_t ID = 0;
  const AnalysisResult* Res = nullptr;
};

struct EmbeddingSave {
  int64_t ID = 0;
  std::vector<float> Vec;
};

struct EnrichTarget {
  int64_t ID = 0;
  std::string Name;
  std::string RelPath;
  bool operator==(const EnrichTarget&) const = default;
};

// The key and tempo the name parser found for one sample.
struct NameEnrichment {
  int64_t ID = 0;
  std::string Key;
  std::string Scale;
  double KeyConf = 0;
  bool HasKey = false;
  double BPM = 0;
  double BPMConf = 0;
  bool HasBPM = false;
};

struct BitrateBackfill {
  int64_t ID = 0;
  int64_t Bitrate = 0;  // 0: the probe failed
  double Duration = 0;  // replaces the stored one only when positive
};

// The stored form of a vector: the packed float blob, empty for an empty
// vector (to be stored as NULL).
std::vector<uint8_t> encodeEmbedding(std::span<const float> v);

}  // namespace mt::db
