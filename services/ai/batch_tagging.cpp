/*
 * Tags many library items with a single model call. TagBatch, TagTrackBatch and TagMidiBatch copy
 * each input, reduce its folder to the last path component and build a batchItem. The batchItem
 * holds a closure that writes the item's metadata, its keyword tags and, for tracks and MIDI,
 * allowed dimensions and a canonicaliser. tagBatch builds one prompt of instruction, vocabulary
 * and "=== item_N ===" sections, calls the provider with a budget sized by the item count, reads
 * the reply's outer JSON object and merges each item's model terms with its keyword tags. If no
 * provider is available, the call fails or the reply is unreadable, every item gets keyword-only
 * tags and the error is recorded.
 */
#include "services/ai/batch_tagging.h"

#include <algorithm>

#include <nlohmann/json.hpp>

#include "base/paths.h"
#include "base/strings.h"
#include "base/textfmt.h"
#include "services/ai/heuristics.h"
#include "services/ai/lenient_json.h"
#include "services/ai/midi_tagging.h"
#include "services/ai/midi_taxonomy.h"
#include "services/ai/tag_list.h"
#include "services/ai/tag_prompt.h"
#include "services/ai/tagger.h"
#include "services/ai/track_tagging.h"

namespace mt::ai {
namespace {

using nlohmann::json;

// Produces one vocabulary line, "name (label): term, term\n".
std::string DimensionLine(const TaxonomyDimension& d, const std::vector<std::string>& terms) {
  return Sprintf("%s (%s): %s\n", d.Name, d.Label, strings::Join(terms, ", "));
}

// A JSON value as an array of strings.
std::optional<std::vector<std::string>> Strings(const json& v) {
  if (!v.is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const json& e : v) {
    // A single non-string element rejects the whole array, not just that element.
    if (!e.is_string()) return std::nullopt;
    out.push_back(e.get<std::string>());
  }
  return out;
}

// An item's value: an object whose values are arrays of strings (null counts
// as an empty array), else an array of strings.
std::optional<std::vector<std::string>> ItemTerms(const json& v) {
  // Null counts as an answer with no terms, so the item is still marked answered.
  if (v.is_null()) return std::vector<std::string>{};
  if (v.is_object()) {
    std::vector<std::string> out;
    // Dimension names are discarded and terms are flattened in key order, because nlohmann::json
    // keeps object keys sorted. The merge later adds each term with an empty dimension.
    for (const auto& [dimension, list] : v.items()) {
      if (list.is_null()) continue;
      auto words = Strings(list);
      // One malformed dimension voids the whole item. In the tests,
      // {"genre":["techno"],"descriptive":"wonky"} leaves item_0 unanswered with no terms.
      if (!words) return std::nullopt;
      out.insert(out.end(), words->begin(), words->end());
    }
    return out;
  }
  return Strings(v);
}

}  // namespace

const char* const kSampleBatchInstruction =
    "You are an audio sample librarian. Classify each sample described below along these "
    "dimensions, choosing terms ONLY from each dimension's allowed list (lowercase, verbatim). "
    "Pick the most specific applicable terms; omit a dimension entirely if nothing fits.";
const char* const kTrackBatchInstruction =
    "You are a DJ music librarian. Classify each FULL TRACK described below along these "
    "dimensions, choosing terms ONLY from each dimension's allowed list (lowercase, verbatim). "
    "Prioritize the single most specific GENRE (use a subgenre when the evidence supports it) "
    "and 1-3 MOOD terms that capture the vibe. Omit a dimension entirely if nothing fits.";
const char* const kMidiBatchInstruction =
    "You are a MIDI sample-pack librarian. Classify each MIDI file described below along these "
    "dimensions, choosing terms ONLY from each dimension's allowed list (lowercase, verbatim). "
    "Pick the single most specific ROLE (what the part is), the single most specific GENRE, and "
    "1-2 MOOD terms. Omit a dimension entirely if nothing fits.";

Budget batchBudget(size_t items) {
  // The limit is 256 + 80 per item, capped at 8192. One item gives 336, 24 items give 2176, 99
  // give 8176, and 100 or more hit the cap.
  const size_t tokens = std::min<size_t>(8192, 256 + 80 * items);
  return Budget{static_cast<int>(tokens), std::chrono::seconds(120), std::chrono::seconds(120)};
}

// The same key names the item's prompt header and the key looked up in the reply, so both must
// stay in step.
std::string batchKey(size_t i) { return Sprintf("item_%d", static_cast<long long>(i)); }

std::string sampleVocab() {
  std::string v;
  // Every dimension of tagTaxonomy is listed, in taxonomy order.
  for (const TaxonomyDimension& d : tagTaxonomy()) v += DimensionLine(d, dimensionTerms(d.Name));
  v += "\nYou MAY also add up to 3 free lowercase words under \"descriptive\" for nuance not "
       "covered above (e.g. \"squelchy\", \"wonky\").\n";
  return v;
}

std::string trackVocab() {
  std::string v;
  for (const TaxonomyDimension& d : tagTaxonomy()) {
    // Only the dimensions in trackDimensions are listed, still in taxonomy order.
    if (trackDimensions().contains(d.Name)) v += DimensionLine(d, dimensionTerms(d.Name));
  }
  v += "\nUse your knowledge of the artist and record label to inform the genre when they are "
       "given. ";
  v += "You MAY add up to 3 free lowercase words under \"descriptive\" for nuance not covered "
       "above.\n";
  return v;
}

std::string midiVocab() {
  std::string v;
  for (const TaxonomyDimension& d : midiTagTaxonomy()) {
    v += DimensionLine(d, midiDimensionTerms(d.Name));
  }
  return v;
}

std::string buildBatchPrompt(std::string_view instruction, std::string_view vocabulary,
                             const std::vector<batchItem>& items) {
  std::string p(instruction);
  p += "\n\n";
  p += vocabulary;
  p += "\nYou are classifying MULTIPLE items below, each introduced by an \"=== item_N ===\" "
       "header. ";
  p += "Respond with ONLY a JSON object whose keys are the item ids (item_0, item_1, …) and "
       "whose values are, for each item, a JSON object mapping dimension name -> array of "
       "chosen terms (plus optional \"descriptive\"). No prose, no code fences.\n\n";
  for (size_t i = 0; i < items.size(); ++i) {
    p += Sprintf("=== %s ===\n", batchKey(i));
    // An item without a meta writer still gets its header and a blank line.
    if (items[i].meta) items[i].meta(p);
    p += "\n";
  }
  return p;
}

std::optional<BatchTerms> parseBatchTagResult(std::string_view reply, size_t n) {
  // Only the text between the reply's outer braces is parsed, which is how prose and code fences
  // around the object are tolerated. Text with no such pair, a failed parse or a non-object gives
  // nullopt.
  const auto slice = SliceOuter(reply, '{', '}');
  if (!slice) return std::nullopt;
  json doc;
  try {
    doc = json::parse(*slice);
  } catch (const json::exception&) {
    return std::nullopt;
  }
  if (!doc.is_object()) return std::nullopt;
  BatchTerms out;
  // Both vectors are sized to n whatever the reply holds. Keys beyond item_{n-1}, such as item_9
  // in a 3-item batch, are never looked up.
  out.terms.resize(n);
  out.answered.assign(n, false);
  for (size_t i = 0; i < n; ++i) {
    auto it = doc.find(batchKey(i));
    // A missing key leaves the item with empty terms and unanswered.
    if (it == doc.end()) continue;
    if (auto terms = ItemTerms(*it)) {
      out.terms[i] = std::move(*terms);
      out.answered[i] = true;
    }
  }
  return out;
}

std::vector<TagResult> mergeBatchItem(const batchItem& item,
                                      const std::vector<std::string>& model_terms) {
  // An empty canonicaliser falls back to canonicalTerm. A null allowedDims admits every dimension.
  TagList list(item.canon ? item.canon : Canonicaliser(canonicalTerm), item.allowedDims);
  // The order of the Add calls fixes the output order: model terms (source model, model
  // confidence) come before keyword tags.
  for (const std::string& t : model_terms) list.Add(t, "", kSourceModel, kModelConfidence);
  list.AddKeywords(item.heuristic);
  return list.Take();
}

BatchOutcome Tagger::tagBatch(const Context& ctx, std::string_view instruction,
                              std::string_view vocabulary, const std::vector<batchItem>& items) {
  BatchOutcome out;
  // An empty batch returns empty vectors and makes no provider call.
  if (items.empty()) return out;
  out.answered.assign(items.size(), false);
  // Keyword-only fallback: one entry per item built from its keyword tags alone, every answered
  // flag left false, and the reason stored in error.
  auto keywords_only = [&](Error why) {
    out.tags.clear();
    for (const batchItem& item : items) out.tags.push_back(mergeBatchItem(item, {}));
    out.error = std::move(why);
    return out;
  };
  auto transport = resolveTransport(ctx);
  if (!transport) return keywords_only(kNoProvider);
  auto answer = Call(ctx, *transport, buildBatchPrompt(instruction, vocabulary, items),
                     batchBudget(items.size()));
  if (!answer) return keywords_only(answer.error());
  auto parsed = parseBatchTagResult(*answer, items.size());
  // A reply that arrived but has no readable object is reported as kUnreadableBatchReply.
  if (!parsed) return keywords_only(kUnreadableBatchReply);
  for (size_t i = 0; i < items.size(); ++i) {
    out.tags.push_back(mergeBatchItem(items[i], parsed->terms[i]));
  }
  // The flags come from the parser, so items missing from the reply stay false while still
  // receiving merged keyword tags.
  out.answered = std::move(parsed->answered);
  return out;
}

BatchOutcome Tagger::TagBatch(const Context& ctx, const std::vector<SampleMeta>& samples) {
  std::vector<batchItem> items;
  items.reserve(samples.size());
  for (const SampleMeta& in : samples) {
    SampleMeta s = in;
    // The folder is shortened before both the prompt closure and the heuristics see it.
    s.Folder = paths::Base(in.Folder);
    batchItem item;
    // The closure captures its own copy, so the prompt does not depend on the caller's vector.
    item.meta = [s](std::string& out) { writeSampleMeta(out, s); };
    item.heuristic = heuristicTags(s.Name, s.Folder, s.Duration, s.Key, s.Scale, s.BPM,
                                   s.Brightness, s.Attack, s.RMS, s.ZCR, s.IsLoop);
    items.push_back(std::move(item));
  }
  return tagBatch(ctx, kSampleBatchInstruction, sampleVocab(), items);
}

BatchOutcome Tagger::TagTrackBatch(const Context& ctx, const std::vector<TrackMeta>& tracks) {
  std::vector<batchItem> items;
  items.reserve(tracks.size());
  for (const TrackMeta& in : tracks) {
    TrackMeta t = in;
    t.Folder = paths::Base(in.Folder);
    batchItem item;
    item.meta = [t](std::string& out) { writeTrackMeta(out, t); };
    item.heuristic = heuristicTrackTags(t);
    // Limits the merged tags to track dimensions, dropping for example a "kick" category term.
    item.allowedDims = &trackDimensions();
    items.push_back(std::move(item));
  }
  return tagBatch(ctx, kTrackBatchInstruction, trackVocab(), items);
}

BatchOutcome Tagger::TagMidiBatch(const Context& ctx, const std::vector<MidiMeta>& files) {
  std::vector<batchItem> items;
  items.reserve(files.size());
  for (const MidiMeta& in : files) {
    MidiMeta f = in;
    f.Folder = paths::Base(in.Folder);
    batchItem item;
    item.meta = [f](std::string& out) { writeMidiMeta(out, f); };
    item.heuristic = heuristicMidiTags(f);
    item.allowedDims = &midiDimensions();
    // MIDI terms go through midiCanonical instead of canonicalTerm.
    item.canon = midiCanonical;
    items.push_back(std::move(item));
  }
  return tagBatch(ctx, kMidiBatchInstruction, midiVocab(), items);
}

}  // namespace mt::ai
