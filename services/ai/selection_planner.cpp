/*
 * The model path chains buildSelectionPrompt, Complete, parseSelectionSpec and sanitizeSpec.
 * HeuristicSelection builds a plan from the request's words alone. The prompt shows only capped
 * slices of the vocabulary, but sanitizeSpec checks against the full lists, so a tag past the
 * 400th still survives if the model names it.
 */
#include "services/ai/selection_planner.h"

#include <algorithm>

#include "base/strings.h"
#include "base/textfmt.h"
#include "base/utf8.h"
#include "services/ai/plan_json.h"
#include "services/ai/tagger.h"
#include "services/ai/vocabulary_match.h"

namespace mt::ai {
namespace {

constexpr size_t kPromptTags = 400;
constexpr size_t kPromptSegments = 150;

// The count is clamped to the list size, so asking for 400 of a shorter list copies all of it.
std::vector<std::string> FirstN(const std::vector<std::string>& v, size_t n) {
  return {v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(n, v.size()))};
}

// Both sides are trimmed and lower-cased, so " drums" matches "Drums".
bool ContainsFold(const std::vector<std::string>& list, std::string_view value) {
  const std::string key = utf8::ToLower(utf8::TrimSpace(value));
  return std::any_of(list.begin(), list.end(), [&](const std::string& e) {
    return utf8::ToLower(utf8::TrimSpace(e)) == key;
  });
}

}  // namespace

std::string buildSelectionPrompt(std::string_view request, const Vocabulary& v) {
  std::string p =
      "You are a sample-library search planner. Convert the user's request into a JSON filter "
      "over an audio sample library.\n\n";
  p += "Rules:\n";
  p += "- Respond with ONLY a single JSON object, no prose, no code fences.\n";
  p += "- Use tags ONLY from the Available tags list (verbatim, lowercase). Do not invent tags.\n";
  p += "- Use pathSegments ONLY from the Available folders list.\n";
  p += "- tagMode/pathMode: \"any\" to broaden (OR), \"all\" to narrow (AND). Prefer \"any\" for "
       "vibe/mood requests.\n";
  // These are the same 900 and 4000 bounds HeuristicSelection sets for dark and bright words.
  p += Sprintf(
      "- For dark/muffled/deep sounds set brightnessMax around %d. For bright/crisp/airy sounds "
      "set brightnessMin around %d.\n",
      900, 4000);
  p += "- Set loopOnly or oneShotOnly only when the request clearly implies it.\n";
  p += "- Put a one-sentence rationale in \"notes\".\n";
  p += "- Omit or zero any field you are unsure about.\n\n";
  p += "JSON shape:\n";
  p += "{\"tags\":[],\"tagMode\":\"any\",\"pathSegments\":[],\"pathMode\":\"any\",\"search\":\"\","
       "\"key\":\"\",\"scale\":\"\",\"bpmMin\":0,\"bpmMax\":0,\"durationMin\":0,\"durationMax\":0,"
       "\"brightnessMin\":0,\"brightnessMax\":0,\"loopOnly\":false,\"oneShotOnly\":false,"
       "\"notes\":\"\"}\n\n";
  // The categories and folders lines appear only when their lists are non-empty; the tags line is
  // always written, even when it is empty.
  if (!v.Categories.empty()) {
    p += "Categories (for reference): " + strings::Join(v.Categories, ", ") + "\n\n";
  }
  p += "Available tags: " + strings::Join(FirstN(v.Tags, kPromptTags), ", ") + "\n\n";
  if (!v.PathSegments.empty()) {
    p += "Available folders: " + strings::Join(FirstN(v.PathSegments, kPromptSegments), ", ") +
         "\n\n";
  }
  // %q quotes the request and escapes any quotes inside it.
  p += Sprintf("User request: %q\n", request);
  return p;
}

Result<SelectionSpec> parseSelectionSpec(std::string_view reply) {
  using namespace specjson;
  auto doc = ParseReplyObject(reply);
  if (!doc) {
    // The no-object error passes through unwrapped, so callers and tests see exactly that text. A
    // decoding error is wrapped instead, for example "parse selection JSON: cannot read "bpmMin":
    // a string is not a number".
    if (doc.error().Message() == "no JSON object in LLM response") return Fail(doc.error());
    return Fail(Errorf("parse selection JSON: %w", doc.error()));
  }
  SelectionSpec s;
  // A braced list is evaluated left to right, so every reader runs. The loop then reports the
  // first failure in key order, and the partly filled plan is discarded.
  for (Result<void> r : {Texts(*doc, "tags", s.Tags), Text(*doc, "tagMode", s.TagMode),
                         Texts(*doc, "pathSegments", s.PathSegments),
                         Text(*doc, "pathMode", s.PathMode), Text(*doc, "search", s.Search),
                         Text(*doc, "key", s.Key), Text(*doc, "scale", s.Scale),
                         Number(*doc, "bpmMin", s.BPMMin), Number(*doc, "bpmMax", s.BPMMax),
                         Number(*doc, "durationMin", s.DurationMin),
                         Number(*doc, "durationMax", s.DurationMax),
                         Number(*doc, "brightnessMin", s.BrightnessMin),
                         Number(*doc, "brightnessMax", s.BrightnessMax),
                         Bool(*doc, "loopOnly", s.LoopOnly),
                         Bool(*doc, "oneShotOnly", s.OneShotOnly), Text(*doc, "notes", s.Notes)}) {
    if (!r) return Fail(Errorf("parse selection JSON: %w", r.error()));
  }
  return s;
}

SelectionSpec sanitizeSpec(const Vocabulary& v, SelectionSpec s) {
  // filterToVocabulary drops names outside the vocabulary and replaces the rest with the
  // vocabulary's spelling, so "Dark" becomes "dark" and "drums" becomes "Drums".
  s.Tags = filterToVocabulary(s.Tags, v.Tags);
  s.PathSegments = filterToVocabulary(s.PathSegments, v.PathSegments);
  // normMode trims and lower-cases the mode, and maps anything other than "all" to "any": " ALL "
  // becomes "all", "both" becomes "any".
  s.TagMode = normMode(s.TagMode);
  s.PathMode = normMode(s.PathMode);
  s.Scale = utf8::ToLower(utf8::TrimSpace(s.Scale));
  // The key is trimmed but keeps its case, so " A " becomes "A".
  s.Key = std::string(utf8::TrimSpace(s.Key));
  s.Search = std::string(utf8::TrimSpace(s.Search));
  // A plan cannot be both loop-only and one-shot-only, so both flags are cleared rather than
  // guessing which one was meant.
  if (s.LoopOnly && s.OneShotOnly) s.LoopOnly = s.OneShotOnly = false;
  return s;
}

SelectionSpec HeuristicSelection(std::string_view request, const Vocabulary& v) {
  SelectionSpec s;
  s.TagMode = "any";
  s.PathMode = "any";
  s.Notes = kKeywordMatchNotes;
  const std::set<std::string> words = requestWords(request);
  const std::set<std::string> tags = lowerSet(v.Tags);
  const std::set<std::string> segments = lowerSet(v.PathSegments);
  const std::set<std::string> categories = lowerSet(v.Categories);
  // A word matching either a tag or a category becomes a tag, so "snare", which is only a
  // category, is kept. Segment matches take the vocabulary's spelling at once.
  for (const std::string& w : words) {
    if ((tags.contains(w) || categories.contains(w)) &&
        std::find(s.Tags.begin(), s.Tags.end(), w) == s.Tags.end()) {
      s.Tags.push_back(w);
    }
    if (segments.contains(w)) s.PathSegments.push_back(canonicalVocabularyValue(w, v.PathSegments));
  }
  // This pass catches entries the single-word pass cannot, such as "Vocal Chops" or "Hip Hop", and
  // skips entries already present in any letter case.
  for (const std::string& seg : v.PathSegments) {
    if (vocabularyPhraseMatches(seg, words) && !ContainsFold(s.PathSegments, seg)) {
      s.PathSegments.push_back(seg);
    }
  }
  for (const std::string& tag : v.Tags) {
    if (vocabularyPhraseMatches(tag, words) && !ContainsFold(s.Tags, tag)) s.Tags.push_back(tag);
  }
  // Words from the first pass are replaced by the vocabulary's spelling. A category word with no
  // matching tag keeps its form.
  for (std::string& t : s.Tags) t = canonicalVocabularyValue(t, v.Tags);
  auto any = [&](std::initializer_list<const char*> list) {
    return std::any_of(list.begin(), list.end(), [&](const char* w) { return words.contains(w); });
  };
  if (any({"dark", "deep", "muffled", "warm"})) s.BrightnessMax = 900;
  if (any({"bright", "crisp", "airy", "sharp"})) s.BrightnessMin = 4000;
  s.LoopOnly = any({"loop", "loops"});
  // "one" counts as a one-shot word, so "one shot snares" sets OneShotOnly.
  s.OneShotOnly = any({"oneshot", "one", "hit", "hits"});
  // "kick loop one shot" sets both flags, so both are cleared.
  if (s.LoopOnly && s.OneShotOnly) s.LoopOnly = s.OneShotOnly = false;
  // Search text is set only when no tag, segment or brightness bound was found; the loop flags do
  // not count. "one shot snares" therefore gets both the flag and the search text.
  if (s.Tags.empty() && s.PathSegments.empty() && s.BrightnessMin == 0 && s.BrightnessMax == 0) {
    s.Search = std::string(utf8::TrimSpace(request));
  }
  return s;
}

// Any failure from the model call or the parser is returned unchanged, including the
// missing-provider error.
Result<SelectionSpec> Tagger::PlanSelection(const Context& ctx, std::string_view request,
                                            const Vocabulary& vocabulary) {
  auto answer = Complete(ctx, buildSelectionPrompt(request, vocabulary));
  if (!answer) return Fail(answer.error());
  auto spec = parseSelectionSpec(*answer);
  if (!spec) return Fail(spec.error());
  return sanitizeSpec(vocabulary, std::move(*spec));
}

}  // namespace mt::ai
