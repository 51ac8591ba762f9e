/*
 * Builds what tagging one music track needs: a text description of its metadata, the model prompt
 * that lists each track dimension's allowed terms, keyword tags drawn from names and measurements,
 * and a reader that maps free genre text to a canonical genre. Tagger::TagTrack ties them
 * together. It shortens the folder to its last element, computes the keyword tags, and, when a
 * transport resolves, asks the model using the prompt. Model tags go into the list first and
 * keyword tags after. With no transport, or after a failed call, only keyword tags are returned,
 * and a failed call's error comes back with them.
 */
#include "services/ai/track_tagging.h"

#include <set>

#include "base/paths.h"
#include "base/strings.h"
#include "base/textfmt.h"
#include "base/utf8.h"
#include "services/ai/tag_list.h"
#include "services/ai/tag_reply.h"
#include "services/ai/tagger.h"

namespace mt::ai {
namespace {

// The genre guessed from a tempo, or "" for none.
const char* GenreForTempo(double bpm) {
  // Zero or negative means the tempo is unknown, so no genre is guessed. Each bound below is an
  // exclusive upper limit, so 123 gives techno, 184.9 gives drum-and-bass and 185 gives hardstyle.
  if (bpm <= 0) return "";
  if (bpm < 90) return "downtempo";
  if (bpm < 110) return "hiphop";
  if (bpm < 123) return "house";
  if (bpm < 132) return "techno";
  if (bpm < 145) return "trance";
  if (bpm < 155) return "dubstep";
  if (bpm < 185) return "drum-and-bass";
  return "hardstyle";
}

// Drops leading and trailing whitespace and turns each inner run of whitespace into one space; for
// example "  deep \t house " becomes "deep house".
std::string CollapseSpaces(std::string_view s) {
  std::string out;
  bool blank = false;
  for (char c : s) {
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f') {
      blank = true;
      continue;
    }
    // A space is written only before the next non-blank character and only once something has been
    // kept, which is why leading and trailing runs vanish.
    if (blank && !out.empty()) out += ' ';
    blank = false;
    out += c;
  }
  return out;
}

}  // namespace

void writeField(std::string& out, std::string_view label, std::string_view value) {
  // The blank test trims, so a value of " " leaves out the whole line, as the prompt test checks.
  if (strings::TrimSpace(value).empty()) return;
  out += Sprintf("- %s: %s\n", label, value);
}

void writeTrackMeta(std::string& out, const TrackMeta& t) {
  writeField(out, "filename", t.Name);
  writeField(out, "folder", t.Folder);
  writeField(out, "artist", t.Artist);
  writeField(out, "title", t.Title);
  writeField(out, "album", t.Album);
  writeField(out, "label", t.Label);
  writeField(out, "embedded genre", t.EmbeddedGenre);
  // Rounded to whole seconds, so 301.4 is written as "301s"; the bpm line below rounds 127.6 to
  // 128 the same way.
  if (t.Duration > 0) out += Sprintf("- duration: %.0fs\n", t.Duration);
  // The scale is appended whether or not it is set.
  if (!t.Key.empty()) out += Sprintf("- key: %s %s\n", t.Key, t.Scale);
  if (t.BPM > 0) out += Sprintf("- bpm: %.0f\n", t.BPM);
  // Energy 0 means unknown and is left out.
  if (t.Energy > 0) out += Sprintf("- energy (1-10): %d\n", t.Energy);
  if (t.Brightness > 0) out += Sprintf("- brightness(centroid): %.0f Hz\n", t.Brightness);
  writeField(out, "structure", t.Structure);
  if (!t.NeighborHint.empty()) {
    out += Sprintf("- similar tracks' genres (hint, may differ): %s\n",
                   strings::Join(t.NeighborHint, ", "));
  }
}

std::string buildTrackPrompt(const TrackMeta& t) {
  std::string p =
      "You are a DJ music librarian. Classify the FULL TRACK described below along these "
      "dimensions, choosing terms ONLY from each dimension's allowed list (lowercase, verbatim). "
      "Prioritize the single most specific GENRE (use a subgenre when the evidence supports it) "
      "and 1-3 MOOD terms that capture the vibe. Omit a dimension entirely if nothing fits.\n\n";
  // Walks the full taxonomy in its own order but keeps only track dimensions, so "genre (Genre):
  // ..." appears while the category dimension is absent.
  for (const TaxonomyDimension& d : tagTaxonomy()) {
    if (!trackDimensions().contains(d.Name)) continue;
    p += Sprintf("%s (%s): %s\n", d.Name, d.Label, strings::Join(dimensionTerms(d.Name), ", "));
  }
  p += "\nUse your knowledge of the artist and record label to inform the genre when they are "
       "given. ";
  p += "You MAY add up to 3 free lowercase words under \"descriptive\" for nuance not covered "
       "above.\n";
  p += "Respond with ONLY a JSON object mapping dimension name -> array of chosen terms (plus "
       "optional \"descriptive\"), no prose, no code fences.\n\n";
  p += "Track:\n";
  // The description comes last, after "Track:", so the prompt always ends with the metadata lines.
  writeTrackMeta(p, t);
  return p;
}

std::vector<std::string> heuristicTrackTags(const TrackMeta& t) {
  // A set both removes duplicates and gives the sorted order that the result and its tests rely
  // on.
  std::set<std::string> tags;
  if (auto genre = normalizeGenre(t.EmbeddedGenre)) tags.insert(genre->Name);
  // The names are joined with spaces and lower-cased so that one scan of a single text finds terms
  // across all of them.
  const std::string text = utf8::ToLower(strings::Join(
      {t.Name, t.Folder, t.Artist, t.Title, t.Album, t.Label}, " "));
  for (const std::string& term : matchTermsInText(text)) {
    auto info = canonicalTerm(term);
    // Terms outside the track dimensions are skipped; "808 kick jam.wav" yields "808" but not
    // "kick", which is a category term.
    if (info && trackDimensions().contains(info->Dimension)) tags.insert(term);
  }
  // A genre from the embedded tag or from the names suppresses the tempo guess, so an embedded
  // "House" at 128 BPM gives house, not techno.
  bool has_genre = false;
  for (const std::string& term : tags) {
    auto info = canonicalTerm(term);
    if (info && info->Dimension == "genre") has_genre = true;
  }
  if (!has_genre) {
    if (const std::string guess = GenreForTempo(t.BPM); !guess.empty()) tags.insert(guess);
  }
  // Energy 0 is unknown and matches neither rule; values from 4 to 7 add no energy tag.
  if (t.Energy >= 8) tags.insert("driving");
  if (t.Energy >= 1 && t.Energy <= 3) tags.insert("chill");
  // Brightness of 0 means unknown, so a positive value is required for "dark"; values from 900 to
  // 4000 Hz add nothing.
  if (t.Brightness > 0 && t.Brightness < 900) tags.insert("dark");
  if (t.Brightness > 4000) tags.insert("bright");
  // This needs a known energy of 1 to 5, so a minor track with energy 0 gets no mood.
  if (t.Scale == "minor" && t.Energy >= 1 && t.Energy <= 5) tags.insert("melancholic");
  return {tags.begin(), tags.end()};
}

// Tries three candidates in turn: the trimmed, lower-cased text without its brackets; that text
// with "_", "/" and "&" rewritten and spaces collapsed; and the second form with hyphens for
// spaces. For example, "Drum & Bass" becomes "drum  and  bass", then "drum and bass", then
// "drum-and-bass", and the first candidate that resolves to a genre wins.
std::optional<termInfo> normalizeGenre(std::string_view text) {
  const std::string lowered = utf8::ToLower(text);
  std::string_view s = utf8::TrimSpace(lowered);
  if (s.empty()) return std::nullopt;
  // The opening and closing brackets are stripped independently, one each, so "(Techno)" becomes
  // "techno".
  if (strings::HasPrefix(s, "(")) s.remove_prefix(1);
  if (strings::HasSuffix(s, ")")) s.remove_suffix(1);
  std::string v2(s);
  v2 = strings::ReplaceAll(v2, "_", " ");
  v2 = strings::ReplaceAll(v2, "/", " ");
  // Padding "&" with spaces also splits forms like "drum&bass"; the collapse that follows removes
  // the doubled spaces.
  v2 = strings::ReplaceAll(v2, "&", " and ");
  v2 = CollapseSpaces(v2);
  const std::string v3 = strings::ReplaceAll(v2, " ", "-");
  // A candidate that resolves to another dimension, such as "kick", is passed over; "Rock/Pop"
  // tries "rock/pop", "rock pop" and "rock-pop" and finds no genre.
  for (const std::string& candidate : {std::string(s), v2, v3}) {
    auto term = canonicalTerm(candidate);
    if (term && term->Dimension == "genre") return term;
  }
  return std::nullopt;
}

TagOutcome Tagger::TagTrack(const Context& ctx, const TrackMeta& in) {
  TrackMeta track = in;
  // Only the folder's last element is kept, so "/music/Dark Stuff/" is shown in the prompt as
  // "Dark Stuff", and only that element feeds the keyword tags.
  track.Folder = paths::Base(in.Folder);
  // Keyword tags are computed before any call so that every return path can add them.
  const std::vector<std::string> keywords = heuristicTrackTags(track);
  // The list is limited to the track dimensions; the tagger test shows that a model's "category"
  // term does not reach the result.
  TagList list(canonicalTerm, &trackDimensions());
  auto transport = resolveTransport(ctx);
  // With no transport there is no error to report, only the keyword tags.
  if (!transport) {
    list.AddKeywords(keywords);
    return {list.Take(), std::nullopt};
  }
  auto answer = Call(ctx, *transport, buildTrackPrompt(track), classifyBudget);
  // A failed call still returns the keyword tags, together with the call's error.
  if (!answer) {
    list.AddKeywords(keywords);
    return {list.Take(), answer.error()};
  }
  // Model tags are added before the keywords, so in the test the model's "wonky" and "techno" come
  // ahead of the keyword "dark".
  for (const ValidatedTag& t : parseTagResult(*answer)) {
    list.Add(t.Name, t.Dimension, kSourceModel, kModelConfidence);
  }
  list.AddKeywords(keywords);
  return {list.Take(), std::nullopt};
}

}  // namespace mt::ai
