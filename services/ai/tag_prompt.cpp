/*
 * Builds the single-sample tagging prompt as one string: fixed instructions, one allowed-terms
 * line per dimension in tagTaxonomy order, the reply rules, and then the metadata lines that
 * writeSampleMeta appends to the same string.
 */
#include "services/ai/tag_prompt.h"

#include "base/paths.h"
#include "base/strings.h"
#include "base/textfmt.h"
#include "services/ai/taxonomy.h"

namespace mt::ai {

std::string buildPrompt(const SampleMeta& s) {
  std::string p =
      "You are an audio sample librarian. Classify the sample described below along these "
      "dimensions, choosing terms ONLY from each dimension's allowed list (lowercase, verbatim). "
      "Pick the most specific applicable terms; omit a dimension entirely if nothing fits.\n\n";
  // Each line reads name (label): terms joined by ", ", so the model sees every allowed term of
  // every dimension.
  for (const TaxonomyDimension& d : tagTaxonomy()) {
    p += Sprintf("%s (%s): %s\n", d.Name, d.Label, strings::Join(dimensionTerms(d.Name), ", "));
  }
  p += "\nYou MAY also add up to 3 free lowercase words under \"descriptive\" for nuance not "
       "covered above (e.g. \"squelchy\", \"wonky\").\n";
  p += "Respond with ONLY a JSON object mapping dimension name -> array of chosen terms (plus "
       "optional \"descriptive\"), no prose, no code fences.\n\n";
  p += "Metadata:\n";
  // A copy, so that only the prompt sees the folder cut to its last element: "/home/u/Samples/Bass
  // Loops/" becomes "Bass Loops".
  SampleMeta shown = s;
  shown.Folder = paths::Base(s.Folder);
  writeSampleMeta(p, shown);
  return p;
}

void writeSampleMeta(std::string& p, const SampleMeta& s) {
  p += Sprintf("- filename: %s\n", s.Name);
  if (!s.Folder.empty()) p += Sprintf("- folder: %s\n", s.Folder);
  // Zero or negative measures count as unmeasured and leave out their line; the filename and loop
  // lines are always written.
  if (s.Duration > 0) p += Sprintf("- duration: %.2fs\n", s.Duration);
  if (!s.Key.empty()) p += Sprintf("- key: %s %s\n", s.Key, s.Scale);
  if (s.BPM > 0) p += Sprintf("- bpm: %.0f\n", s.BPM);
  if (s.Brightness > 0) p += Sprintf("- brightness(centroid): %.0f Hz\n", s.Brightness);
  if (s.Attack > 0) p += Sprintf("- attack: %.3fs\n", s.Attack);
  p += Sprintf("- loop: %v\n", s.IsLoop);
}

}  // namespace mt::ai
