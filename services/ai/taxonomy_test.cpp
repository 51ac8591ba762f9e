/*
 * Checks the built-in taxonomy from tagTaxonomy against fixed expectations. These cover each
 * dimension's metadata and term counts, the uniqueness and length of lookup keys, and term labels.
 * They also pin the order of AllTermNames and dimensionTerms, and how canonicalTerm, containsToken
 * and matchTermsInText behave. CountTerm walks the term trees recursively to get counts that do
 * not depend on the functions under test.
 */
#include "services/ai/taxonomy.h"

#include <functional>
#include <set>
#include <string>

#include <gtest/gtest.h>

namespace mt::ai {
namespace {

// Totals for one walk; top-level terms have depth 0, so a max_depth of 3 means four levels.
struct Counts {
  size_t terms = 0;
  size_t aliases = 0;
  int max_depth = 0;
};

// Pre-order recursion counts every nested term once, along with its aliases.
void CountTerm(const TaxonomyTerm& t, int depth, Counts& c) {
  ++c.terms;
  c.aliases += t.Aliases.size();
  c.max_depth = std::max(c.max_depth, depth);
  for (const TaxonomyTerm& child : t.Children) CountTerm(child, depth + 1, c);
}

// The terms column counts nested terms too, while top counts only direct Terms. The columns add up
// to the totals below: 100+51+12+15+17+11+8+12+11 = 237 terms and 11+29+12+15+17+11+8+12+11 = 126
// top-level terms.
TEST(Taxonomy, DimensionsInOrderWithTheirCounts) {
  struct Row {
    const char *name, *label, *kind, *color;
    size_t terms, top;
  };
  const Row want[] = {
      {"category", "Category", "category", "#ef5350", 100, 11},
      {"genre", "Genre", "common", "#ffd54f", 51, 29},
      {"character", "Character", "common", "#e57373", 12, 12},
      {"mood", "Mood", "common", "#f06292", 15, 15},
      {"effect", "Effects", "common", "#64b5f6", 17, 17},
      {"technique", "Playing Techniques", "common", "#4fc3f7", 11, 11},
      {"structure", "Song Structure", "common", "#81c784", 8, 8},
      {"gear", "Gear", "common", "#ba68c8", 12, 12},
      {"type", "Type", "common", "#a1887f", 11, 11},
  };
  const auto& dims = tagTaxonomy();
  ASSERT_EQ(dims.size(), std::size(want));
  Counts total;
  size_t top = 0;
  for (size_t i = 0; i < dims.size(); ++i) {
    SCOPED_TRACE(want[i].name);
    EXPECT_EQ(dims[i].Name, want[i].name);
    EXPECT_EQ(dims[i].Label, want[i].label);
    EXPECT_EQ(dims[i].Kind, want[i].kind);
    EXPECT_EQ(dims[i].Color, want[i].color);
    EXPECT_EQ(dims[i].Terms.size(), want[i].top);
    Counts c;
    for (const auto& t : dims[i].Terms) CountTerm(t, 0, c);
    EXPECT_EQ(c.terms, want[i].terms);
    // This holds dimensionTerms to the same count as the independent recursive walk.
    EXPECT_EQ(dimensionTerms(dims[i].Name).size(), want[i].terms);
    total.terms += c.terms;
    total.aliases += c.aliases;
    total.max_depth = std::max(total.max_depth, c.max_depth);
    top += dims[i].Terms.size();
  }
  EXPECT_EQ(total.terms, 237u);
  EXPECT_EQ(top, 126u);
  EXPECT_EQ(total.aliases, 198u);
  EXPECT_EQ(total.max_depth, 3);
}

// Names and aliases share one key space, so a duplicate anywhere fails the insert and names the
// key.
TEST(Taxonomy, EveryLookupKeyIsUniqueAndOnlyThreeAreShort) {
  std::set<std::string> keys;
  std::set<std::string> short_keys;
  std::function<void(const TaxonomyTerm&)> walk = [&](const TaxonomyTerm& t) {
    EXPECT_TRUE(keys.insert(t.Name).second) << t.Name;
    for (const auto& a : t.Aliases) EXPECT_TRUE(keys.insert(a).second) << a;
    for (const auto& c : t.Children) walk(c);
  };
  for (const auto& d : tagTaxonomy()) {
    for (const auto& t : d.Terms) walk(t);
  }
  // 435 = 237 term names + 198 aliases, so no key is shared between terms.
  EXPECT_EQ(keys.size(), 435u);
  // aliasKeys must have the same count, so it neither drops nor adds keys.
  EXPECT_EQ(aliasKeys().size(), 435u);
  for (const auto& k : aliasKeys()) {
    if (k.Key.size() < 3) short_keys.insert(k.Key);
  }
  // Only these keys fall below three bytes and so are matched as tokens instead of substrings.
  EXPECT_EQ(short_keys, (std::set<std::string>{"bd", "fx", "hh"}));
}

TEST(Taxonomy, LabelsCapitaliseWordsExceptTheTenWrittenOut) {
  std::map<std::string, std::string> labels;
  std::function<void(const TaxonomyTerm&)> walk = [&](const TaxonomyTerm& t) {
    // A name missing from the map reads back as an empty label, so the cases below fail for
    // unknown names.
    labels[t.Name] = t.Label;
    for (const auto& c : t.Children) walk(c);
  };
  for (const auto& d : tagTaxonomy()) {
    for (const auto& t : d.Terms) walk(t);
  }
  const std::pair<const char*, const char*> cases[] = {
      {"closed-hihat", "Closed Hihat"}, {"808", "808"},          {"kick", "Kick"},
      {"peak-time-techno", "Peak Time Techno"},
      {"fx", "FX"},                     {"sci-fi", "Sci-Fi"},     {"drum-and-bass", "Drum & Bass"},
      {"liquid-dnb", "Liquid DnB"},     {"rnb", "RnB"},           {"8-bit", "8-Bit"},
      {"tb-303", "TB-303"},             {"mpc", "MPC"},           {"linndrum", "LinnDrum"},
      {"one-shot", "OneShot"},
  };
  for (const auto& [name, label] : cases) EXPECT_EQ(labels[name], label) << name;
}

TEST(Taxonomy, AllTermNamesInTaxonomyOrder) {
  const auto& names = AllTermNames();
  // The count equals the total of the first test, and the set check below proves all names are
  // distinct.
  ASSERT_EQ(names.size(), 237u);
  EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 5),
            (std::vector<std::string>{"drum", "kick", "snare", "rimshot", "clap"}));
  EXPECT_EQ(names[names.size() - 2], "poly");
  EXPECT_EQ(names.back(), "mix");
  EXPECT_EQ(std::set<std::string>(names.begin(), names.end()).size(), 237u);
}

TEST(Taxonomy, DimensionTermsWalkEachTermBeforeItsChildren) {
  const auto genre = dimensionTerms("genre");
  // techno's sub-genres come right after it and before house, which shows the walk is pre-order.
  EXPECT_EQ(std::vector<std::string>(genre.begin(), genre.begin() + 8),
            (std::vector<std::string>{"techno", "melodic-techno", "peak-time-techno",
                                      "hard-techno", "minimal-techno", "dub-techno",
                                      "industrial-techno", "house"}));
  const auto cat = dimensionTerms("category");
  auto at = [&](const std::string& n) { return std::find(cat.begin(), cat.end(), n) - cat.begin(); };
  // Adjacent positions pin the walk order within category.
  EXPECT_EQ(at("electric-piano") + 1, at("rhodes"));
  EXPECT_EQ(at("clavinet") + 1, at("organ"));
  // An unknown dimension name gives an empty list, not an error.
  EXPECT_TRUE(dimensionTerms("descriptive").empty());
}

TEST(CanonicalTerm, NamesAndAliases) {
  struct Case {
    const char* in;
    const char* term;
    const char* dim;
  };
  // The cases cover case folding, outer whitespace, aliases that lead to a differently named term,
  // and the same word with a suffix landing in a different dimension.
  const Case cases[] = {
      {"Closed Hihat", "closed-hihat", "category"},
      {"kck", "kick", "category"},
      {"warm", "warm", "character"},
      {"  HH \t", "hihat", "category"},
      {"acid", "acid", "genre"},
      {"acidic-mood", "psychedelic", "mood"},
      {"D&B", "drum-and-bass", "genre"},
      {"one shot", "one-shot", "type"},
      {"TR-808", "808", "gear"},
      {"cinematic", "orchestral", "genre"},
      {"cinematic-mood", "epic", "mood"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    auto got = canonicalTerm(c.in);
    ASSERT_TRUE(got.has_value());
    EXPECT_EQ(*got, (termInfo{c.term, c.dim}));
    // The index's Canonical must agree with the free function for every case.
    EXPECT_EQ(Canonical(c.in), got);
  }
  // Blank input, an unknown word, doubled inner spaces and multi-word phrases all fail, because
  // only the ends are trimmed.
  for (const char* in : {"", "   ", "squelchy", "closed  hihat", "kick drum"}) {
    EXPECT_FALSE(canonicalTerm(in).has_value()) << in;
  }
}

TEST(ContainsToken, BoundariesAreNonAlphanumericBytes) {
  struct Case {
    const char* text;
    const char* token;
    bool want;
  };
  // A token counts only when the bytes on both sides are non-alphanumeric or the text ends there.
  // "hhh hh" matches through its later occurrence. "fxé" matches because the bytes of é are not
  // ASCII alphanumerics.
  const Case cases[] = {
      {"hh_01", "hh", true},   {"shh", "hh", false},     {"hh01", "hh", false},
      {"hh", "hh", true},      {"01 hh", "hh", true},    {"bd01", "bd", false},
      {"x-bd.wav", "bd", true}, {"hhh hh", "hh", true},  {"ahh hhb", "hh", false},
      {"", "hh", false},       {"h", "hh", false},       {"fxé", "fx", true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(containsToken(c.text, c.token), c.want) << c.text << " / " << c.token;
  }
}

TEST(MatchTermsInText, SubstringsForLongKeysTokensForShortOnes) {
  using Set = std::set<std::string>;
  struct Case {
    const char* text;
    Set want;
  };
  // Short keys need boundaries, so "shh" and "bd01" find nothing. Long keys match inside words, so
  // "kick808" yields both terms, and "hardstyle" also yields "aggressive" through a key of that
  // term.
  const Case cases[] = {
      {"hh_01", {"hihat"}},
      {"shh", {}},
      {"bd01", {}},
      {"kick808", {"kick", "808"}},
      {"subtle pad", {"sub", "pad"}},
      {"hardstyle", {"hardstyle", "aggressive"}},
      {"fx/impact 1", {"fx", "impact"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(matchTermsInText(c.text), c.want) << c.text;
}

}  // namespace
}  // namespace mt::ai
