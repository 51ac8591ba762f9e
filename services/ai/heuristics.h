// Keyword tags for a sample when no language model answers: taxonomy terms
// found in its name and folder, plus a few terms read from its measures.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace mt::ai {

// The canonical terms of the keyword heuristics. The texts are matched
// lower-cased against every taxonomy key (matchTermsInText); then "loop" or
// "one-shot" by the loop flag, "melody" when a key is known, "bright" above
// 4000 Hz of brightness, else "dark" below 900 Hz, "sub" below 250 Hz, and
// "punchy" for an attack under 20 ms with an RMS above 0.1. Measures of 0
// count as not measured. Duration, tempo, scale and ZCR play no part. The
// order of the list is not significant; no term repeats.
std::vector<std::string> heuristicTags(std::string_view name, std::string_view folder,
                                       double duration, std::string_view key,
                                       std::string_view scale, double bpm, double brightness,
                                       double attack, double rms, double zcr, bool is_loop);

// The part of a sample's folder path that says something about the sample.
// The user's home folder and the folders above the library folder name the
// user and the disk, not the sound ("/home/richard" would read as "hard",
// hence "aggressive"), so they are cut off: a folder inside `library_root`
// keeps the library folder's own name and what lies below it; otherwise a
// folder inside `home` keeps what lies below the home folder. Either may be
// empty (unknown). Anything else comes back cleaned but whole.
std::string folderForMatching(std::string_view folder, std::string_view home,
                              std::string_view library_root);

}  // namespace mt::ai
