// The prompt that asks a model to tag one sample.
#pragma once

#include <string>

#include "services/ai/tag_types.h"

namespace mt::ai {

// The instruction, every dimension's allowed terms, and the sample's
// metadata lines. The folder is shown by its last element only (an empty
// folder shows as "."); RMS and ZCR are never shown.
std::string buildPrompt(const SampleMeta& sample);

// The sample's metadata lines, as the single and the batch prompts show
// them; the folder is written as given (callers pass its last element).
void writeSampleMeta(std::string& out, const SampleMeta& sample);

}  // namespace mt::ai
