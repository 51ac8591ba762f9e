// Tagging many library items with one model call. The Tagger's TagBatch,
// TagTrackBatch and TagMidiBatch build one batchItem per input item and hand
// them to one engine (Tagger::tagBatch); this header holds the engine's
// pieces: the prompt, the reply reading and the outcome.
//
// A batch never fails: every item receives at least its keyword tags. What
// the outcome adds is whether the model answered for each item, so that a
// library can leave the items it had to tag by keywords alone pending for a
// later try instead of marking them tagged for good.
#pragma once

#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"
#include "services/ai/llm.h"
#include "services/ai/tag_types.h"
#include "services/ai/taxonomy.h"

namespace mt::ai {

// The result of one batch, with exactly one entry per input item, in input
// order.
struct BatchOutcome {
  // Each item's tags: model terms ("ai", 0.9) then keyword tags ("auto", 0.5).
  std::vector<std::vector<TagResult>> tags;
  // Whether the model's reply held a readable answer for the item (its
  // terms may still all have been dropped). False for every item when no
  // provider was usable, the call failed or the reply held no JSON object.
  std::vector<bool> answered;
  // Why the model was not used at all: kNoProvider, the context's error
  // while waiting for an assistant slot, the call's error, or
  // kUnreadableBatchReply. Empty when the reply was read (even if some
  // items were missing from it).
  std::optional<Error> error;
};

// A reply without a decodable JSON object.
inline constexpr ErrorKind kUnreadableBatchReply{"no JSON object in batch reply"};

// One input item of the engine.
struct batchItem {
  std::function<void(std::string&)> meta;  // appends the item's description lines
  std::vector<std::string> heuristic;      // keyword tags
  const std::set<std::string>* allowedDims = nullptr;  // null: every dimension
  Canonicaliser canon;                                 // empty: canonicalTerm
};

// The limits of one batch call. The reply must hold every item's answer, so
// the output-token limit grows with the batch: 256 tokens of frame plus 80
// per item (a dense item entry is 30 to 50 tokens), at most 8192; the time
// limits grow to 120 s for the longer reply.
Budget batchBudget(size_t items);

// "item_%d", 0-based.
std::string batchKey(size_t i);

// The vocabulary texts of the three kinds.
std::string sampleVocab();
std::string trackVocab();
std::string midiVocab();

// The instruction texts of the three kinds.
extern const char* const kSampleBatchInstruction;
extern const char* const kTrackBatchInstruction;
extern const char* const kMidiBatchInstruction;

std::string buildBatchPrompt(std::string_view instruction, std::string_view vocabulary,
                             const std::vector<batchItem>& items);

// The model terms of each of `n` items, and whether the item was answered.
// An item whose value is neither an object of string arrays nor an array of
// strings, or whose key is missing, is not answered. nullopt when the reply
// holds no decodable JSON object.
struct BatchTerms {
  std::vector<std::vector<std::string>> terms;
  std::vector<bool> answered;
};
std::optional<BatchTerms> parseBatchTagResult(std::string_view reply, size_t n);

// The merge of one item: model terms then keyword tags, through the item's
// canonicaliser and allowed dimensions.
std::vector<TagResult> mergeBatchItem(const batchItem& item,
                                      const std::vector<std::string>& model_terms);

}  // namespace mt::ai
