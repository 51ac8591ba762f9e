// The progress records of the library's long jobs and the names of the
// events that carry them. Every record travels as one JSON object with
// exactly the keys below; counters are whole numbers.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace mt::json {
class Writer;
}

namespace mt::library {

inline constexpr std::string_view kScanProgress = "library:scan-progress";
inline constexpr std::string_view kScanComplete = "library:scan-complete";
inline constexpr std::string_view kAnalysisProgress = "library:analysis-progress";
inline constexpr std::string_view kAnalysisComplete = "library:analysis-complete";
inline constexpr std::string_view kEmbeddingProgress = "library:embedding-progress";
inline constexpr std::string_view kEmbeddingComplete = "library:embedding-complete";
inline constexpr std::string_view kTagProgress = "library:tag-progress";
inline constexpr std::string_view kTagComplete = "library:tag-complete";

// Phases of a folder scan.
inline constexpr std::string_view kPhaseWalking = "walking";
inline constexpr std::string_view kPhaseHashing = "hashing";
inline constexpr std::string_view kPhaseDone = "done";
inline constexpr std::string_view kPhaseError = "error";
// Phases of the other jobs.
inline constexpr std::string_view kPhaseRunning = "running";

// One folder's scan: "walking" at its start, "hashing" once its stored rows
// are loaded and then every 250 ms, "done" at its end, "error" when it failed.
struct ScanProgress {
  int64_t FolderID = 0;
  std::string Path;
  std::string Phase;
  int64_t Found = 0;
  int64_t Processed = 0;  // skipped, failed to hash, or handed to the database
  int64_t Added = 0;
  int64_t Updated = 0;
  int64_t Removed = 0;  // only in the final record
  int64_t Skipped = 0;  // size and modification time unchanged
  std::string Current;  // always empty for samples
  std::string Error;    // left out when empty
};

// The analysis run and the embedding recompute report the same fields.
struct AnalysisProgress {
  std::string Phase;
  int64_t Total = 0;
  int64_t Processed = 0;
  int64_t Failed = 0;
  std::string Error;
};
struct EmbeddingProgress {
  std::string Phase;
  int64_t Total = 0;
  int64_t Processed = 0;
  int64_t Failed = 0;
  std::string Error;
};

struct TagProgress {
  std::string Phase;
  int64_t Total = 0;
  int64_t Processed = 0;
  bool UsingAI = false;
};

void WriteValue(json::Writer& w, const ScanProgress& p);
void WriteValue(json::Writer& w, const AnalysisProgress& p);
void WriteValue(json::Writer& w, const EmbeddingProgress& p);
void WriteValue(json::Writer& w, const TagProgress& p);

}  // namespace mt::library
