// Where a file's high frequencies stop, judged from its average spectrum,
// and whether that looks like the shelf a lossy encoder leaves.
#pragma once

#include <string>

#include "services/analysis/spectrogram.h"

namespace mt::analysis {

struct QualityEstimate {
  double CutoffHz = 0;
  bool Sharp = false;
  double DropDb = 0;
  std::string Quality;  // the label, e.g. "Full spectrum", "~128 kbps"
  std::string Detail;
  bool Suspicious = false;  // a lossless container holding a lossy encoder's shelf
};

struct CutoffClass {
  std::string label;
  std::string detail;
};
// The label and detail of a cutoff at `cutoff_hz` in a file whose highest
// frequency is `max_hz`.
CutoffClass classifyCutoff(bool sharp, double cutoff_hz, double max_hz);

// `path` serves only for its extension (lossless containers: .wav, .flac,
// .aif, .aiff). An empty estimate for a missing spectrogram or average.
QualityEstimate EstimateQuality(const Spectrogram* s, const std::string& path);

}  // namespace mt::analysis
