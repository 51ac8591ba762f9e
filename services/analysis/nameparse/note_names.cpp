#include <array>
#include <utility>

#include "base/strings.h"
#include "base/utf8.h"
#include "services/analysis/nameparse/internal.h"

namespace mt::analysis::nameparse {
namespace {

// Written forms after upper-casing (so "Db" is "DB") and their key names.
// B# is left out on purpose: a name saying B# states no key.
constexpr std::array<std::pair<std::string_view, std::string_view>, 20> kNoteForms{{
    {"C", "C"},   {"C#", "C#"}, {"DB", "C#"}, {"D", "D"},   {"D#", "D#"}, {"EB", "D#"}, {"E", "E"},
    {"FB", "E"},  {"F", "F"},   {"E#", "F"},  {"F#", "F#"}, {"GB", "F#"}, {"G", "G"},   {"G#", "G#"},
    {"AB", "G#"}, {"A", "A"},   {"A#", "A#"}, {"BB", "A#"}, {"B", "B"},
    {"CB", "B"},
}};

}  // namespace

std::string normalizeNote(std::string_view written) {
  std::string form = utf8::ToUpper(utf8::TrimSpace(written));
  form = strings::ReplaceAll(form, "♯", "#");
  form = strings::ReplaceAll(form, "♭", "B");
  for (const auto& [from, name] : kNoteForms) {
    if (form == from) return std::string(name);
  }
  return {};
}

}  // namespace mt::analysis::nameparse
