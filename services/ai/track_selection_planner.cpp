/*
 * Turns a free-text track request into a TrackSelectionSpec in one of two ways. PlanTrackSelection
 * builds a prompt from the request and the library vocabulary, sends it to the model, parses the
 * JSON reply, then sanitizes it; it stops at the first error. HeuristicTrackSelection needs no
 * model: it reads the word set and RE2 patterns of the lower-cased request. Vocabulary entries are
 * compared through Fold (trim, then lower-case), and the list's own spelling is returned.
 */
#include "services/ai/track_selection_planner.h"

#include <algorithm>
#include <utility>

#include <re2/re2.h>

#include "base/strings.h"
#include "base/textfmt.h"
#include "base/utf8.h"
#include "services/ai/plan_json.h"
#include "services/ai/tagger.h"
#include "services/ai/vocabulary_match.h"

namespace mt::ai {
namespace {

// n is clamped to the size, so a short list is copied whole.
std::vector<std::string> FirstN(const std::vector<std::string>& v, size_t n) {
  return {v.begin(), v.begin() + static_cast<std::ptrdiff_t>(std::min(n, v.size()))};
}

std::string Fold(std::string_view s) { return utf8::ToLower(utf8::TrimSpace(s)); }

bool ContainsFold(const std::vector<std::string>& list, std::string_view value) {
  const std::string key = Fold(value);
  return std::any_of(list.begin(), list.end(), [&](const std::string& e) { return Fold(e) == key; });
}

// Only digits captured by the patterns below reach this, at most four of them, so stoi always gets
// a small valid number.
int ToInt(const std::string& digits) { return std::stoi(digits); }


}  // namespace

// The first match wins and the list's own form is returned, so "techno" in a list holding "Techno"
// gives "Techno".
std::optional<std::string> matchVocabulary(std::string_view value,
                                           const std::vector<std::string>& list) {
  const std::string key = Fold(value);
  for (const std::string& e : list) {
    if (Fold(e) == key) return e;
  }
  return std::nullopt;
}

std::string buildTrackSelectionPrompt(std::string_view request, const TrackVocabulary& v) {
  std::string p =
      "You are a DJ crate-digging assistant. Convert the user's request into a JSON filter over "
      "a library of full DJ tracks.\n\n";
  p += "Rules:\n";
  p += "- Respond with ONLY a single JSON object, no prose, no code fences.\n";
  p += "- Use tags ONLY from the Available tags list (verbatim, lowercase). Do not invent tags.\n";
  p += "- Use genre ONLY from the Available genres list, or leave it empty and rely on tags.\n";
  p += "- tagMode: \"any\" to broaden (OR), \"all\" to narrow (AND). Prefer \"any\" for vibe "
       "requests.\n";
  p += "- Put artist / label / title words in \"search\" (a single substring), never in tags.\n";
  // These thresholds equal those HeuristicTrackSelection sets for energy words (EnergyMax 4,
  // EnergyMin 7).
  p += Sprintf(
      "- energyMin/energyMax are a 1-10 DJ energy score. Warmup/opener/chill => energyMax %d. "
      "Peak time/banger/high energy => energyMin %d.\n",
      4, 7);
  p += "- bpmMin/bpmMax in BPM; when the user names one tempo use a +/- 4 BPM window.\n";
  p += "- yearMin/yearMax for era requests (\"90s\" => 1990-1999).\n";
  p += "- durationMin/durationMax in seconds; only when the request implies length.\n";
  p += "- Put a one-sentence rationale in \"notes\".\n";
  p += "- Omit or zero any field you are unsure about.\n\n";
  p += "JSON shape:\n";
  p += "{\"tags\":[],\"tagMode\":\"any\",\"search\":\"\",\"genre\":\"\",\"key\":\"\",\"scale\":\"\","
       "\"bpmMin\":0,\"bpmMax\":0,\"energyMin\":0,\"energyMax\":0,\"yearMin\":0,\"yearMax\":0,"
       "\"durationMin\":0,\"durationMax\":0,\"favoritesOnly\":false,\"notes\":\"\"}\n\n";
  // The tags line always appears, even when empty, while genres and artists are left out when
  // empty; the lists are cut to 400, 150 and 80 entries.
  p += "Available tags: " + strings::Join(FirstN(v.Tags, 400), ", ") + "\n\n";
  if (!v.Genres.empty()) {
    p += "Available genres: " + strings::Join(FirstN(v.Genres, 150), ", ") + "\n\n";
  }
  if (!v.Artists.empty()) {
    p += "Some artists in the library (for reference): " + strings::Join(FirstN(v.Artists, 80), ", ") +
         "\n\n";
  }
  p += Sprintf("User request: %q\n", request);
  return p;
}

Result<TrackSelectionSpec> parseTrackSelectionSpec(std::string_view reply) {
  using namespace specjson;
  auto doc = ParseReplyObject(reply);
  if (!doc) {
    // This message passes through unwrapped, and every other parse error gets the "parse track
    // selection JSON" prefix.
    if (doc.error().Message() == "no JSON object in LLM response") return Fail(doc.error());
    return Fail(Errorf("parse track selection JSON: %w", doc.error()));
  }
  TrackSelectionSpec s;
  // Every reader runs before the loop, and the loop reports the first failure in list order. A
  // field the reply leaves out keeps its default, while a wrong type such as 2.5 for an integer
  // field fails.
  for (Result<void> r :
       {Texts(*doc, "tags", s.Tags), Text(*doc, "tagMode", s.TagMode),
        Text(*doc, "search", s.Search), Text(*doc, "genre", s.Genre), Text(*doc, "key", s.Key),
        Text(*doc, "scale", s.Scale), Number(*doc, "bpmMin", s.BPMMin),
        Number(*doc, "bpmMax", s.BPMMax), Int(*doc, "energyMin", s.EnergyMin),
        Int(*doc, "energyMax", s.EnergyMax), Int(*doc, "yearMin", s.YearMin),
        Int(*doc, "yearMax", s.YearMax), Number(*doc, "durationMin", s.DurationMin),
        Number(*doc, "durationMax", s.DurationMax), Bool(*doc, "favoritesOnly", s.FavoritesOnly),
        Text(*doc, "notes", s.Notes)}) {
    if (!r) return Fail(Errorf("parse track selection JSON: %w", r.error()));
  }
  return s;
}

TrackSelectionSpec sanitizeTrackSpec(const TrackVocabulary& v, TrackSelectionSpec s) {
  // Tags are filtered before the genre fallback below, so a tag moved over from the genre is added
  // after filtering and deduplicated case-insensitively.
  s.Tags = filterToVocabulary(s.Tags, v.Tags);
  s.TagMode = normMode(s.TagMode);
  s.Search = std::string(utf8::TrimSpace(s.Search));
  s.Key = std::string(utf8::TrimSpace(s.Key));
  // "Minor" folds to "minor"; any other value, such as "dorian", becomes empty.
  s.Scale = Fold(s.Scale);
  if (s.Scale != "major" && s.Scale != "minor") s.Scale.clear();
  s.Genre = std::string(utf8::TrimSpace(s.Genre));
  if (!s.Genre.empty()) {
    if (auto genre = matchVocabulary(s.Genre, v.Genres)) {
      s.Genre = *genre;
    } else {
      // For example, "Acid" with genres ["Techno", "Deep House"] and tags containing "acid"
      // becomes the tag "acid", and the genre is cleared.
      if (auto tag = matchVocabulary(s.Genre, v.Tags); tag && !ContainsFold(s.Tags, *tag)) {
        s.Tags.push_back(*tag);
      }
      s.Genre.clear();
    }
  }
  // Swaps happen only when both bounds are set, since 0 means unbounded; (0, 120) stays as it is.
  if (s.BPMMin > 0 && s.BPMMax > 0 && s.BPMMin > s.BPMMax) std::swap(s.BPMMin, s.BPMMax);
  if (s.DurationMin > 0 && s.DurationMax > 0 && s.DurationMin > s.DurationMax) {
    std::swap(s.DurationMin, s.DurationMax);
  }
  // Out-of-range energy is cleared before ordering, so 12 and -1 both become 0 and no swap
  // follows.
  if (s.EnergyMin < 0 || s.EnergyMin > 10) s.EnergyMin = 0;
  if (s.EnergyMax < 0 || s.EnergyMax > 10) s.EnergyMax = 0;
  if (s.EnergyMin != 0 && s.EnergyMax != 0 && s.EnergyMax < s.EnergyMin) {
    std::swap(s.EnergyMin, s.EnergyMax);
  }
  if (s.YearMin > 0 && s.YearMax > 0 && s.YearMax < s.YearMin) std::swap(s.YearMin, s.YearMax);
  return s;
}

TrackSelectionSpec HeuristicTrackSelection(std::string_view request, const TrackVocabulary& v) {
  // These patterns are compiled once, on the first call. They run on the lower-cased text, which
  // is why the key letters and units are written in lowercase.
  static const RE2 kTempoRange(R"((\d{2,3})\s*(?:-|–|to)\s*(\d{2,3})\s*(?:bpm|beats))");
  static const RE2 kTempo(R"((?:(?:at|around|about|circa|~)\s*)?(\d{2,3})\s*(?:bpm|beats))");
  static const RE2 kYearRange(R"(((?:19|20)\d{2})\s*(?:-|–|to)\s*((?:19|20)\d{2}))");
  static const RE2 kDecade(R"((?:^|\s)(19|20)?(\d0)(?:'?s|s)(?:\s|$))");
  static const RE2 kYear(R"((?:^|\s)((?:19|20)\d{2})(?:\s|$))");
  static const RE2 kKey(R"((?:^|\s)([a-g])(#|b|♯|♭)?\s*(major|minor|maj|min|m)(?:\s|$))");

  TrackSelectionSpec s;
  s.TagMode = "any";
  s.Notes = kKeywordMatchNotes;
  const std::string lowered = utf8::ToLower(request);
  const re2::StringPiece text(lowered);
  // Tags come from three passes in order: single words equal to a tag, multi-word phrases, then
  // hyphenated forms. Their order in Tags follows the passes, and add_tag drops case-insensitive
  // duplicates.
  const std::set<std::string> words = requestWords(request);

  const std::set<std::string> tags = lowerSet(v.Tags);
  auto add_tag = [&](const std::string& t) {
    if (!ContainsFold(s.Tags, t)) s.Tags.push_back(t);
  };
  for (const std::string& w : words) {
    if (tags.contains(w)) add_tag(canonicalVocabularyValue(w, v.Tags));
  }
  for (const std::string& t : v.Tags) {
    if (vocabularyPhraseMatches(t, words)) add_tag(t);
  }
  for (const std::string& t : v.Tags) {
    if (hyphenatedVocabularyMatch(t, words)) add_tag(t);
  }

  for (const std::string& g : v.Genres) {
    const std::string folded = Fold(g);
    // Blank vocabulary entries are skipped. Otherwise the first genre in vocabulary order that
    // matches wins.
    if (folded.empty()) continue;
    if (words.contains(folded) || vocabularyPhraseMatches(g, words) ||
        hyphenatedVocabularyMatch(g, words)) {
      s.Genre = g;
      break;
    }
  }

  std::string a, b, c;
  // The range is tried first. Otherwise kTempo would read "120-128 bpm" as a lone 128 and give
  // 124..132.
  if (RE2::PartialMatch(text, kTempoRange, &a, &b)) {
    s.BPMMin = ToInt(a);
    s.BPMMax = ToInt(b);
    if (s.BPMMin > 0 && s.BPMMax > 0 && s.BPMMin > s.BPMMax) std::swap(s.BPMMin, s.BPMMax);
  } else if (RE2::PartialMatch(text, kTempo, &a) && ToInt(a) > 0) {
    // A single tempo becomes a ±4 window: 124 gives 120..128. A number without "bpm" or "beats" is
    // ignored.
    s.BPMMin = ToInt(a) - 4;
    s.BPMMax = ToInt(a) + 4;
  }

  if (RE2::PartialMatch(text, kYearRange, &a, &b)) {
    s.YearMin = std::min(ToInt(a), ToInt(b));
    s.YearMax = std::max(ToInt(a), ToInt(b));
  } else if (RE2::PartialMatch(text, kDecade, &a, &b)) {
    const int d = ToInt(b);
    const int century = (a == "20" || (a.empty() && d < 30)) ? 2000 : 1900;
    s.YearMin = century + d;
    s.YearMax = century + d + 9;
  } else if (RE2::PartialMatch(text, kYear, &a)) {
    s.YearMin = s.YearMax = ToInt(a);
  }

  // The letter must start the text or follow whitespace, so "xa minor" finds no key. "m", "min"
  // and "minor" all mean minor, and ♯/♭ become #/b, so "a♭ m" gives Ab minor.
  if (RE2::PartialMatch(text, kKey, &a, &b, &c)) {
    std::string accidental = b;
    if (accidental == "♯") accidental = "#";
    if (accidental == "♭") accidental = "b";
    s.Key = strings::ToUpperASCII(a) + accidental;
    s.Scale = (c == "major" || c == "maj") ? "major" : "minor";
  }

  if (matchesAny(lowered, words,
                 {"peak", "peaktime", "banger", "bangers", "hard", "heavy", "energetic", "climax"})) {
    s.EnergyMin = 7;
  }
  if (matchesAny(lowered, words,
                 {"warmup", "warm", "opener", "opening", "chill", "mellow", "ambient", "downtempo",
                  "cooldown", "closing"})) {
    s.EnergyMax = 4;
  }
  // Conflicting words cancel each other: "warm but peak" leaves both energy bounds at 0.
  if (s.EnergyMin != 0 && s.EnergyMax != 0) s.EnergyMin = s.EnergyMax = 0;

  s.FavoritesOnly =
      matchesAny(lowered, words, {"favorites", "favourites", "favorite", "favourite"});

  // The trimmed original request becomes the search text only when no other field was set.
  if (s.Tags.empty() && s.Genre.empty() && s.BPMMin == 0 && s.BPMMax == 0 && s.EnergyMin == 0 &&
      s.EnergyMax == 0 && s.YearMin == 0 && s.Key.empty() && !s.FavoritesOnly) {
    s.Search = std::string(utf8::TrimSpace(request));
  }
  return s;
}

Result<TrackSelectionSpec> Tagger::PlanTrackSelection(const Context& ctx, std::string_view request,
                                                      const TrackVocabulary& vocabulary) {
  // The three steps run in order, and the first error is returned unchanged.
  auto answer = Complete(ctx, buildTrackSelectionPrompt(request, vocabulary));
  if (!answer) return Fail(answer.error());
  auto spec = parseTrackSelectionSpec(*answer);
  if (!spec) return Fail(spec.error());
  return sanitizeTrackSpec(vocabulary, std::move(*spec));
}

}  // namespace mt::ai
