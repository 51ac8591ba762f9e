#include <charconv>

#include "services/analysis/nameparse/internal.h"
#include "services/analysis/nameparse/patterns.h"

namespace mt::analysis::nameparse {
namespace {

constexpr double kExplicitConfidence = 0.97;
constexpr int kMinBPM = 40;
constexpr int kMaxBPM = 300;

// The value of a text that is a decimal integer and nothing else.
std::optional<int> DecimalValue(std::string_view digits) {
  int value = 0;
  auto [end, err] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || err != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

// The leftmost match of `re` only: a later "bpm" in the name is not tried.
BPMResult ExplicitTempo(std::string_view text, const RE2& re) {
  re2::StringPiece digits;
  if (!RE2::PartialMatch(text, re, &digits) || !plausibleBPM(digits)) return {};
  return {.BPM = static_cast<double>(*DecimalValue(digits)), .Confidence = kExplicitConfidence};
}

}  // namespace

bool plausibleBPM(std::string_view digits) {
  std::optional<int> value = DecimalValue(digits);
  return value && *value >= kMinBPM && *value <= kMaxBPM;
}

BPMResult parseBPM(std::string_view text) {
  const FileNamePatterns& p = FilePatterns();
  if (BPMResult r = ExplicitTempo(text, p.tempoBeforeWord); r.BPM > 0) return r;
  return ExplicitTempo(text, p.tempoAfterWord);
}

std::optional<bpmCand> bpmCandidateOf(const std::vector<std::string_view>& tokens) {
  const FileNamePatterns& p = FilePatterns();
  std::optional<bpmCand> found;
  for (size_t i = 0; i < tokens.size(); ++i) {
    std::string_view t = tokens[i];
    if (RE2::PartialMatch(t, p.numberWithUnit) || !RE2::PartialMatch(t, p.twoOrThreeDigits) || !plausibleBPM(t)) {
      continue;
    }
    if (found) return std::nullopt;  // two numbers: neither is the tempo
    found = bpmCand{.value = static_cast<double>(*DecimalValue(t)), .pos = static_cast<int>(i)};
  }
  return found;
}

}  // namespace mt::analysis::nameparse
