// Turning a free-text request for samples ("dark punchy kicks", "airy vocal
// loops") into a filter over the sample library. Tagger::PlanSelection asks
// the model and confines its answer to the library's vocabulary;
// HeuristicSelection reads keywords alone, for when no model answers.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"

namespace mt::json {
class Writer;
}

namespace mt::ai {

// The notes of every keyword-built plan.
inline constexpr const char* kKeywordMatchNotes = "keyword match (no AI provider)";

// What the library offers to filter by.
struct Vocabulary {
  std::vector<std::string> Tags;          // tags with at least one sample
  std::vector<std::string> PathSegments;  // folder-path segment names
  std::vector<std::string> Categories;    // every taxonomy term name (AllTermNames)
};

// A filter over the sample library. Numbers of 0 mean no bound.
struct SelectionSpec {
  std::vector<std::string> Tags;
  std::string TagMode;  // "any" or "all"
  std::vector<std::string> PathSegments;
  std::string PathMode;  // "any" or "all"
  std::string Search;
  std::string Key;
  std::string Scale;  // lower case
  double BPMMin = 0, BPMMax = 0;
  double DurationMin = 0, DurationMax = 0;  // seconds
  double BrightnessMin = 0, BrightnessMax = 0;  // Hz
  bool LoopOnly = false;
  bool OneShotOnly = false;
  std::string Notes;
  friend bool operator==(const SelectionSpec&, const SelectionSpec&) = default;
};

// The plan's JSON form: every key, an empty list as null.
void WriteValue(json::Writer& w, const SelectionSpec& spec);

// A plan from keywords alone: vocabulary words and phrases of the request
// as tags and path segments, brightness and loop words as bounds and flags,
// else the trimmed request as the search text. Never fails, calls nothing.
SelectionSpec HeuristicSelection(std::string_view request, const Vocabulary& vocabulary);

// The model's prompt: rules, the JSON shape, the categories, the first 400
// tags and the first 150 path segments, and the request.
std::string buildSelectionPrompt(std::string_view request, const Vocabulary& vocabulary);

// The reply's JSON object as a plan: "no JSON object in LLM response" or
// "parse selection JSON: %w".
Result<SelectionSpec> parseSelectionSpec(std::string_view reply);

// The plan confined to the full vocabulary: tags and segments outside it
// dropped, modes normalised, scale lower-cased, texts trimmed, contradictory
// loop flags cleared.
SelectionSpec sanitizeSpec(const Vocabulary& vocabulary, SelectionSpec spec);

}  // namespace mt::ai
