/*
 * Turns a free-text pattern request into a PatternSpec in one of two ways. With a model,
 * buildPatternPrompt states the rules and the JSON shape, Tagger::PlanPattern sends the prompt
 * through Complete, and parsePatternSpec reads the reply. Without one, HeuristicPattern picks a
 * genre, scale and bass flag from keywords in the request. Parsing fills each field through
 * specjson helpers and reads track rows with ReadTrack. Every parse failure gets the "parse
 * pattern JSON" prefix, except when the reply holds no JSON object at all.
 */
#include "services/ai/pattern_planner.h"

#include <utility>

#include "base/strings.h"
#include "base/textfmt.h"
#include "base/utf8.h"
#include "services/ai/selection_planner.h"
#include "services/ai/plan_json.h"
#include "services/ai/tagger.h"

namespace mt::ai {
namespace {

// The longest matching keyword wins, and ties keep the earlier entry because the comparison is
// strict. For example, "groovy tech house" matches "tech house" (10 bytes) over "house" (5) and
// "groovy" (6), giving TechHouse.
constexpr std::pair<const char*, const char*> kGenreKeywords[] = {
    {"psy", "PsyTrance"},     {"goa", "PsyTrance"},      {"forest", "PsyTrance"},
    {"techno", "Techno"},     {"warehouse", "Techno"},   {"deep house", "House"},
    {"house", "House"},       {"tech house", "TechHouse"}, {"groovy", "TechHouse"},
    {"minimal", "Minimal"},   {"dub", "Minimal"},        {"drum and bass", "DnB"},
    {"dnb", "DnB"},           {"jungle", "DnB"},         {"neuro", "DnB"},
    {"break", "Breakbeat"},   {"boom bap", "HipHop"},    {"hip hop", "HipHop"},
    {"hiphop", "HipHop"},     {"lofi", "HipHop"},        {"trap", "Trap"},
    {"808", "Trap"},
};

// A null row gives an empty track, and any other non-object row is an error naming "tracks".
// Fields are read in order, and the first failure is returned.
Result<SpecTrack> ReadTrack(const nlohmann::json& v) {
  using namespace specjson;
  SpecTrack t;
  if (v.is_null()) return t;
  if (!v.is_object()) return Fail(Sprintf("cannot read %q: a %s is not a row", "tracks", v.type_name()));
  for (Result<void> r : {Text(v, "role", t.Role), Ints(v, "steps", t.Steps),
                         Ints(v, "degrees", t.Degrees)}) {
    if (!r) return Fail(r.error());
  }
  return t;
}

}  // namespace

std::string buildPatternPrompt(std::string_view request, const std::vector<std::string>& genres) {
  // The role list comes from kPatternRoles, so the prompt and that list cannot drift apart.
  std::vector<std::string> roles(std::begin(kPatternRoles), std::end(kPatternRoles));
  std::string p =
      "You are a drum & bass pattern designer for electronic music. Convert the user's request "
      "into a single JSON object describing a 16-step (one bar) pattern.\n\n";
  p += "Rules:\n";
  p += "- Respond with ONLY one JSON object, no prose, no code fences.\n";
  p += "- Steps arrays MUST be exactly 16 integers. 0 = no hit; 1..127 = MIDI velocity of the "
       "hit.\n";
  p += "- Use roles ONLY from: " + strings::Join(roles, ", ") + ".\n";
  p += "- kick/snare/clap/hat/openhat/tom/ride/perc are drums. \"bass\" is a monophonic bassline; "
       "give it a 16-step trigger array and a \"degrees\" array of scale degrees (0=root,1,2,...)."
       "\n";
  p += "- Pick \"genre\" as the closest style from the reference list; it seeds tempo defaults.\n";
  p += "- Set bpm, key (e.g. \"A\"), scale (\"major\"|\"minor\"), swing (0..1), bars (1..8), "
       "includeBass.\n";
  p += "- Put a one-sentence rationale in \"notes\".\n\n";
  p += "JSON shape:\n";
  p += "{\"genre\":\"\",\"bpm\":0,\"key\":\"\",\"scale\":\"minor\",\"swing\":0,\"bars\":1,"
       "\"includeBass\":true,\"tracks\":[{\"role\":\"kick\",\"steps\":[0,0,0,0,0,0,0,0,0,0,0,0,0,"
       "0,0,0],\"degrees\":[]}],\"notes\":\"\"}\n\n";
  // The reference genres line appears only when the caller gives genres. The request goes last,
  // quoted by %q.
  if (!genres.empty()) p += "Reference genres: " + strings::Join(genres, ", ") + "\n\n";
  p += Sprintf("User request: %q\n", request);
  return p;
}

Result<PatternSpec> parsePatternSpec(std::string_view reply) {
  using namespace specjson;
  auto doc = ParseReplyObject(reply);
  if (!doc) {
    // This error passes through unchanged so callers see it as is. Every other failure below gets
    // the prefix.
    if (doc.error().Message() == "no JSON object in LLM response") return Fail(doc.error());
    return Fail(Errorf("parse pattern JSON: %w", doc.error()));
  }
  PatternSpec s;
  for (Result<void> r : {Text(*doc, "genre", s.Genre), Number(*doc, "bpm", s.BPM),
                         Text(*doc, "key", s.Key), Text(*doc, "scale", s.Scale),
                         Number(*doc, "swing", s.Swing), Int(*doc, "bars", s.Bars),
                         Bool(*doc, "includeBass", s.IncludeBass), Text(*doc, "notes", s.Notes)}) {
    if (!r) return Fail(Errorf("parse pattern JSON: %w", r.error()));
  }
  // A missing or null tracks field leaves Tracks empty. Any value that is not an array is an
  // error, and one bad row fails the whole parse.
  if (auto it = doc->find("tracks"); it != doc->end() && !it->is_null()) {
    if (!it->is_array()) {
      return Fail(Errorf("parse pattern JSON: %w",
                         Error(Sprintf("cannot read %q: a %s is not a list of rows", "tracks",
                                       it->type_name()))));
    }
    for (const nlohmann::json& row : *it) {
      auto t = ReadTrack(row);
      if (!t) return Fail(Errorf("parse pattern JSON: %w", t.error()));
      s.Tracks.push_back(std::move(*t));
    }
  }
  return s;
}

// Fields it never touches, such as tempo and key, keep PatternSpec's defaults.
PatternSpec HeuristicPattern(std::string_view request, const std::vector<std::string>& genres) {
  const std::string lowered = utf8::ToLower(request);
  PatternSpec s;
  s.Scale = "minor";
  s.Bars = 1;
  s.IncludeBass = true;
  s.Notes = kKeywordMatchNotes;
  size_t best = 0;
  // The first pass finds the longest caller genre that occurs, ignoring case, and keeps the
  // caller's spelling. For example, genres {"Techno", "Hard Techno"} with "hard techno beat" give
  // "Hard Techno" (11 bytes beat 6).
  for (const std::string& g : genres) {
    const std::string name = utf8::ToLower(g);
    if (name.empty() || lowered.find(name) == std::string::npos) continue;
    if (name.size() > best) {
      best = name.size();
      s.Genre = g;
    }
  }
  // The keyword table runs only when no caller genre matched. Its result may be a name that is not
  // in the caller's list.
  if (best == 0) {
    for (const auto& [keyword, genre] : kGenreKeywords) {
      const size_t len = std::string_view(keyword).size();
      if (len > best && lowered.find(keyword) != std::string::npos) {
        best = len;
        s.Genre = genre;
      }
    }
  }
  // If nothing matched, the first caller genre is used. With no genres and no keyword, Genre stays
  // empty.
  if (best == 0 && !genres.empty()) s.Genre = genres.front();
  // Any occurrence of "major" in the request switches the scale.
  if (strings::Contains(lowered, "major")) s.Scale = "major";
  if (strings::Contains(lowered, "no bass") || strings::Contains(lowered, "drums only")) {
    s.IncludeBass = false;
  }
  return s;
}

// A failed Complete returns its error, with no heuristic fallback inside this method.
Result<PatternSpec> Tagger::PlanPattern(const Context& ctx, std::string_view request,
                                        const std::vector<std::string>& genres) {
  auto answer = Complete(ctx, buildPatternPrompt(request, genres));
  if (!answer) return Fail(answer.error());
  return parsePatternSpec(*answer);
}

}  // namespace mt::ai
