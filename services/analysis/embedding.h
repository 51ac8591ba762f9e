// The 48-value similarity vector (layout version 2): timbre (0-29), rhythm
// and level (30-34), pitch (35-47). Every value but the chroma is divided
// by a fixed scale and limited to −1..1.
#pragma once

#include <array>
#include <vector>

#include "services/analysis/spectral_pass.h"

namespace mt::analysis {

struct Features;

inline constexpr int kEmbeddingVersion = 2;
inline constexpr int kEmbeddingSize = 48;

// value ÷ scale limited to −1..1; 0 for a scale of 0.
double clampNorm(double value, double scale);

// 48 zeros when the spectral pass had no frame. Uses BPM, Attack, RMS, ZCR
// and KeyConf of `f`.
std::vector<float> assembleEmbeddingV2(const Features& f, const embeddingAccum& acc,
                                       const std::array<double, 12>& chroma);

}  // namespace mt::analysis
