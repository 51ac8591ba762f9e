// The data of the tag taxonomy. Terms and aliases are stored exactly as
// written here (lower case; aliases may hold blanks, "-" or "&"); labels are
// derived from the names, with a few written out.
#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "services/ai/taxonomy.h"

namespace mt::ai {
namespace {

// Labels that the capitalising rule would get wrong.
constexpr std::pair<std::string_view, std::string_view> kLabelExceptions[] = {
    {"fx", "FX"},         {"sci-fi", "Sci-Fi"}, {"drum-and-bass", "Drum & Bass"},
    {"liquid-dnb", "Liquid DnB"}, {"rnb", "RnB"}, {"8-bit", "8-Bit"},
    {"tb-303", "TB-303"}, {"mpc", "MPC"},       {"linndrum", "LinnDrum"},
    {"one-shot", "OneShot"},
};

// A linear scan of the exception table, falling back to the capitalising rule for every other
// name.
std::string LabelFor(std::string_view name) {
  for (const auto& [term, label] : kLabelExceptions) {
    if (term == name) return std::string(label);
  }
  return labelFromName(name);
}

}  // namespace

// Only ASCII a-z at a word start is capitalised; digits and other bytes pass through. By this rule
// "8-bit" would give "8 Bit", "drum-and-bass" would give "Drum And Bass" and "one-shot" would give
// "One Shot", which is why those three have written-out labels.
std::string labelFromName(std::string_view name) {
  std::string label;
  bool word_start = true;
  for (char c : name) {
    if (c == '-') {
      label += ' ';
      word_start = true;
      continue;
    }
    // A word that starts with a digit keeps it and clears word_start, so "8-bit" leaves the '8' as
    // it is.
    if (word_start && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    label += c;
    word_start = false;
  }
  return label;
}

namespace {

using Aliases = std::initializer_list<const char*>;
using Terms = std::vector<TaxonomyTerm>;

// Builds one node. The label comes from LabelFor, the aliases are copied exactly as written with
// no case change, and the children are moved in.
TaxonomyTerm T(const char* name, Aliases aliases = {}, Terms children = {}) {
  TaxonomyTerm t;
  t.Name = name;
  t.Label = LabelFor(name);
  for (const char* a : aliases) t.Aliases.emplace_back(a);
  t.Children = std::move(children);
  return t;
}

// A term without aliases but with children.
TaxonomyTerm P(const char* name, Terms children) { return T(name, {}, std::move(children)); }

// Plain terms without aliases or children.
Terms Plain(std::initializer_list<const char*> names) {
  // Each name becomes a leaf with a derived label and no aliases.
  Terms out;
  for (const char* n : names) out.push_back(T(n));
  return out;
}

// A dimension's label is passed as written, not derived, so it can differ from its name (effect is
// shown as "Effects").
TaxonomyDimension D(const char* name, const char* label, const char* kind, const char* color,
                    Terms terms) {
  return TaxonomyDimension{name, label, kind, color, std::move(terms)};
}

// The push_back order below sets the dimension order used by every prompt, seeding step and term
// list, so moving a block changes all of them.
std::vector<TaxonomyDimension> Build() {
  std::vector<TaxonomyDimension> dims;

  // Category is the only dimension of kind "category" and the deepest tree: drum, cymbal, hihat
  // and closed-hihat lie four levels down. "bd" and "hh" are among the short keys that
  // matchTermsInText matches only as whole tokens.
  dims.push_back(D(
      "category", "Category", "category", "#ef5350",
      {
          T("drum", {"drums"},
            {
                T("kick", {"kck", "bd", "bassdrum"}),
                T("snare", {"snr"}, {T("rimshot", {"rim"})}),
                T("clap"),
                T("tom"),
                P("cymbal",
                  {
                      T("crash"),
                      T("ride"),
                      T("hihat", {"hat", "hh"},
                        {
                            T("closed-hihat", {"closed hihat", "chh", "closedhat"}),
                            T("open-hihat", {"open hihat", "ohh", "openhat"}),
                        }),
                  }),
                T("breakbeat", {"break", "amen"}),
            }),
          T("percussion", {"perc"},
            {
                T("bongo"), T("conga"), T("shaker"), T("tambourine"), T("cowbell"),
                T("djembe"), T("tabla"), T("timpani"), T("gong"), T("snap"), T("woodblock"),
                P("bell", {T("chime")}),
                P("mallet", Plain({"glockenspiel", "vibraphone", "xylophone"})),
            }),
          T("bass", {"reese"},
            {
                T("sub"),
                T("bassline"),
                T("electric-bass", {"electric bass"}),
                T("acoustic-bass", {"acoustic bass", "double bass", "upright"}),
            }),
          P("synth", Plain({"lead", "pad", "pluck", "arp", "chord"})),
          P("keys",
            {
                P("piano",
                  {
                      T("grand-piano", {"grand piano", "grand"}),
                      T("electric-piano", {"electric piano", "epiano"},
                        {
                            T("rhodes", {"rhode"}),
                            T("wurlitzer", {"wurli"}),
                            T("clavinet", {"clav"}),
                        }),
                  }),
                T("organ"),
                T("harpsichord"),
                T("accordion"),
            }),
          T("guitar", {"gtr"},
            {
                T("acoustic-guitar", {"acoustic guitar"}),
                T("electric-guitar", {"electric guitar"}),
                T("nylon-guitar", {"nylon guitar", "nylon"}),
                T("strum"),
            }),
          T("strings", {"string"}, Plain({"violin", "cello", "ensemble"})),
          P("brass",
            {T("trumpet"), T("trombone"), T("horn"), T("saxophone", {"sax"}), T("tuba")}),
          P("woodwind", Plain({"flute", "clarinet", "harmonica", "bagpipe", "didgeridoo"})),
          T("vocal", {"vox", "voice", "vocals"},
            Plain({"male", "female", "choir", "adlib", "whistle", "beatbox"})),
          P("fx",
            {
                T("riser", {"uplifter", "uplift"}),
                T("sweep", {"downlifter", "downshifter"}),
                T("impact"),
                T("drop"),
                T("drone"),
                T("ambience", {"atmosphere", "atmo"}),
                T("texture"),
                T("foley"),
                T("sci-fi", {"scifi"}),
                T("glitch"),
                T("siren"),
                T("alarm"),
                P("noise",
                  {T("white-noise", {"white noise"}), T("pink-noise", {"pink noise"})}),
                P("weather", Plain({"rain", "storm", "thunder"})),
            }),
      }));

  // Many genre aliases are the blank-separated or joined forms of a hyphenated name ("deep house"
  // and "deephouse" for deep-house), so free text finds the same canonical term whichever way it
  // is written. Some aliases hold "&" ("d&b", "r&b").
  dims.push_back(D(
      "genre", "Genre", "common", "#ffd54f",
      {
          P("techno",
            {
                T("melodic-techno", {"melodic techno"}),
                T("peak-time-techno", {"peak time", "peak-time", "driving techno"}),
                T("hard-techno", {"hard techno", "hardtechno"}),
                T("minimal-techno", {"minimal techno", "minimal"}),
                T("dub-techno", {"dub techno"}),
                T("industrial-techno", {"industrial techno", "industrial"}),
            }),
          P("house",
            {
                T("deep-house", {"deep house", "deephouse"}),
                T("tech-house", {"tech house", "techhouse"}),
                T("progressive-house", {"progressive house", "prog house"}),
                T("afro-house", {"afro house", "afrohouse", "afro"}),
                T("bass-house", {"bass house"}),
                T("melodic-house", {"melodic house"}),
                T("disco-house", {"disco house", "nu-disco", "nu disco", "disco"}),
            }),
          P("trance",
            {
                T("progressive-trance", {"progressive trance", "prog trance"}),
                T("psytrance", {"psy trance", "psy-trance", "psy", "goa"}),
                T("uplifting-trance", {"uplifting trance"}),
            }),
          T("acid"),
          T("hiphop", {"hip hop", "hip-hop"}),
          T("trap"),
          T("drum-and-bass", {"dnb", "d&b", "drum and bass", "drumandbass"},
            {
                T("liquid-dnb", {"liquid dnb", "liquid", "liquid funk"}),
                T("neurofunk", {"neuro", "neuro dnb", "neurofunk dnb"}),
                T("jungle"),
                T("jump-up", {"jump up", "jumpup"}),
            }),
          P("dubstep", {T("riddim"), T("melodic-dubstep", {"melodic dubstep"})}),
          T("garage", {"ukg", "uk garage", "2-step", "2 step"}),
          T("breaks", {"breakbeats", "nu-breaks", "big-beat", "big beat"}),
          T("hardstyle", {"hard dance"}),
          T("downtempo", {"down tempo", "chillout", "chill out", "trip-hop", "trip hop"}),
          T("ambient"),
          T("electronic", {"electronica", "idm", "edm"}),
          T("funk"),
          T("jazz"),
          T("rock"),
          T("metal"),
          T("pop"),
          T("rnb", {"r&b", "r and b"}),
          T("blues"),
          T("folk"),
          T("orchestral", {"orchestra", "cinematic"}),
          T("world", {"ethnic"}),
          T("experimental"),
          T("reggae"),
          T("gospel"),
          T("retro"),
          T("8-bit", {"8bit", "chiptune"}),
      }));

  // A flat dimension: every term is a leaf, and each label comes from the rule ("lofi" becomes
  // "Lofi").
  dims.push_back(D("character", "Character", "common", "#e57373",
                   {
                       T("analog", {"analogue"}),
                       T("digital"),
                       T("clean"),
                       T("dirty"),
                       T("lofi", {"lo-fi", "lo fi"}),
                       T("punchy", {"punch"}),
                       T("warm"),
                       T("dark"),
                       T("bright"),
                       T("vintage"),
                       T("vinyl"),
                       T("arcade"),
                   }));

  // The moods are leaves whose aliases are mostly synonyms. "cinematic-mood" and "acidic-mood" are
  // keys of their own, apart from the "cinematic" alias of orchestral and the "acid" genre term.
  dims.push_back(D("mood", "Mood", "common", "#f06292",
                   {
                       T("euphoric", {"euphoria", "anthemic"}),
                       T("driving", {"drivey", "relentless"}),
                       T("hypnotic", {"trippy"}),
                       T("chill", {"chilled", "laid-back", "laid back", "mellow"}),
                       T("melancholic", {"melancholy", "sad", "emotional", "moody"}),
                       T("uplifting", {"happy", "feel-good", "feel good"}),
                       T("aggressive", {"aggro", "hard", "banging", "brutal"}),
                       T("dreamy", {"ethereal", "floaty", "lush"}),
                       T("groovy", {"funky", "bouncy", "swung"}),
                       T("tense", {"tension", "suspenseful", "ominous"}),
                       T("playful", {"quirky", "fun", "cheeky"}),
                       T("epic", {"massive", "cinematic-mood"}),
                       T("raw", {"gritty", "rough"}),
                       T("romantic", {"sensual", "sexy", "smooth"}),
                       T("psychedelic", {"psychadelic", "acidic-mood"}),
                   }));

  // The name is "effect" and the label is "Effects"; the terms mostly name a processing step in
  // its past-participle form, with the verb and noun forms as aliases ("distort", "distortion").
  dims.push_back(D("effect", "Effects", "common", "#64b5f6",
                   {
                       T("reverb", {"verb"}),
                       T("delay"),
                       T("echo"),
                       T("distorted", {"distort", "distortion"}),
                       T("reversed", {"reverse", "rev"}),
                       T("filtered", {"filter"}),
                       T("gated", {"gate"}),
                       T("dry"),
                       T("saturated", {"saturation"}),
                       T("granular"),
                       T("phaser"),
                       T("flanger", {"flange"}),
                       T("sidechain", {"sidechained", "pumping"}),
                       T("vocoder"),
                       T("tape"),
                       T("wah"),
                       T("overdrive"),
                   }));

  // Each alias is a spelling or grammatical variant of its term ("arpegio", "arpeggiated").
  dims.push_back(D("technique", "Playing Techniques", "common", "#4fc3f7",
                   {
                       T("arpeggio", {"arpegio", "arpeggiated"}),
                       T("plucked"),
                       T("strummed"),
                       T("muted", {"mute"}),
                       T("legato"),
                       T("staccato"),
                       T("pizzicato"),
                       T("vibrato"),
                       T("glissando"),
                       T("fingered", {"finger"}),
                       T("picked", {"pick"}),
                   }));

  // "build-up" takes the joined and blank-separated spellings as aliases, like the hyphenated
  // genre names.
  dims.push_back(D("structure", "Song Structure", "common", "#81c784",
                   {
                       T("intro"),
                       T("outro"),
                       T("fill"),
                       T("riff"),
                       T("verse"),
                       T("bridge"),
                       T("build-up", {"buildup", "build up"}),
                       T("breakdown"),
                   }));

  // Names that start with digits keep them as labels ("808"), and "tb-303" gets its written label
  // from the exception table. The "tr-" and joined forms of each machine name are aliases.
  dims.push_back(D("gear", "Gear", "common", "#ba68c8",
                   {
                       T("808", {"tr-808", "tr808"}),
                       T("909", {"tr-909", "tr909"}),
                       T("707", {"tr-707", "tr707"}),
                       T("606", {"tr-606", "tr606"}),
                       T("tb-303", {"tb303", "303"}),
                       T("juno"),
                       T("jupiter"),
                       T("moog"),
                       T("prophet"),
                       T("mpc"),
                       T("maschine"),
                       T("linndrum", {"linn"}),
                   }));

  // one-shot from this dimension is the type tag the keyword fallback gives to a sample that is
  // not a loop, as the tagger test expects.
  dims.push_back(D("type", "Type", "common", "#a1887f",
                   {
                       T("loop"),
                       T("one-shot", {"oneshot", "one shot"}),
                       T("stem"),
                       T("melody", {"melodic"}),
                       T("groove"),
                       T("sequence", {"seq"}),
                       T("solo"),
                       T("layered"),
                       T("mono"),
                       T("poly"),
                       T("mix"),
                   }));
  // The vector is returned by value and becomes the single static copy in tagTaxonomy.
  return dims;
}

}  // namespace

// Built on the first call and shared afterwards; static initialisation runs once even under
// concurrent first calls, and the lookup index is built from this same object.
const std::vector<TaxonomyDimension>& tagTaxonomy() {
  static const std::vector<TaxonomyDimension> taxonomy = Build();
  return taxonomy;
}

}  // namespace mt::ai
