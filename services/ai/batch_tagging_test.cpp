/*
 * Tests batch tagging at two levels. The first level covers the pure pieces: a table of reply
 * parses, merge order and dimension filtering, the exact prompt text and the budget arithmetic.
 * The second level drives Tagger through a fixture with a scripted HTTP server. It checks answers
 * through each web provider, keyword fallback on failed or unreadable calls and with no provider,
 * each kind keeping its own dimensions, and a cancelled wait for the assistant gate that returns
 * keywords without running the assistant.
 */
#include "services/ai/batch_tagging.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "base/sync.h"
#include "services/ai/midi_taxonomy.h"
#include "services/ai/tag_list.h"
#include "services/ai/tagger_fixture.h"

namespace mt::ai {
namespace {

using nlohmann::json;
using Terms = std::vector<std::vector<std::string>>;

TEST(BatchReply, Table) {
  struct Case {
    const char* what;
    const char* reply;
    bool readable;
    Terms terms;
    std::vector<bool> answered;
  };
  // Each case lists the expected terms and answered flags for a 3-item batch. A reply that is not
  // readable expects nullopt, so its vectors are unused.
  const Case cases[] = {
      {"objects of arrays in prose and a fence",
       "Here:\n```json\n{\"item_0\": {\"genre\": [\"techno\"], \"mood\": [\"dark\"]}, "
       "\"item_1\": {\"category\": [\"kick\"]}, \"item_2\": {}}\n```",
       true, {{"techno", "dark"}, {"kick"}, {}}, {true, true, true}},
      {"an array of strings", R"({"item_0": ["kick", "wonky"], "item_1": [], "item_2": null})", true,
       {{"kick", "wonky"}, {}, {}}, {true, true, true}},
      {"a scalar spoils only its item",
       R"({"item_0": {"genre": ["techno"], "descriptive": "wonky"}, "item_1": ["kick"]})", true,
       {{}, {"kick"}, {}}, {false, true, false}},
      {"missing items and stray keys", R"({"item_0": ["a"], "item_2": ["c"], "item_9": ["z"]})",
       true, {{"a"}, {}, {"c"}}, {true, false, true}},
      {"no object", "I cannot help with that.", false, {}, {}},
      {"cut short", R"({"item_0": {"genre": ["tech)", false, {}, {}},
      {"not an object between the braces", "} x {", false, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // n is fixed at 3, so stray keys such as item_9 are ignored and item_2 may be missing.
    auto got = parseBatchTagResult(c.reply, 3);
    ASSERT_EQ(got.has_value(), c.readable);
    if (!got) continue;
    EXPECT_EQ(got->terms, c.terms);
    EXPECT_EQ(got->answered, c.answered);
  }
}

TEST(BatchMerge, ModelFirstThenKeywordsThroughTheItemsRules) {
  batchItem sample;
  sample.heuristic = {"hihat", "loop"};
  // " HH " and "hihat" end up as one category tag. Because the keyword "hihat" is then a
  // duplicate, only "loop" is added from the keywords.
  EXPECT_EQ(mergeBatchItem(sample, {" HH ", "wonky", "hihat"}),
            (std::vector<TagResult>{{"hihat", "category", 0.9, "ai"},
                                    {"wonky", "descriptive", 0.9, "ai"},
                                    {"loop", "type", 0.5, "auto"}}));
  batchItem track;
  track.allowedDims = &trackDimensions();
  // With track dimensions, the category term "kick" is dropped while the descriptive "wonky"
  // survives.
  EXPECT_EQ(mergeBatchItem(track, {"kick", "wonky"}),
            (std::vector<TagResult>{{"wonky", "descriptive", 0.9, "ai"}}));
  batchItem midi;
  midi.allowedDims = &midiDimensions();
  midi.canon = midiCanonical;
  // The MIDI canonicaliser and dimensions keep "minimal" as a genre and "uplifting" as a mood.
  EXPECT_EQ(mergeBatchItem(midi, {"minimal", "uplifting"}),
            (std::vector<TagResult>{{"minimal", "genre", 0.9, "ai"},
                                    {"uplifting", "mood", 0.9, "ai"}}));
}

TEST(BatchPrompt, FrameAndItems) {
  std::vector<batchItem> items(2);
  items[0].meta = [](std::string& out) { out += "- filename: a\n"; };
  items[1].meta = [](std::string& out) { out += "- filename: b\n"; };
  const std::string p = buildBatchPrompt("INSTR", "VOCAB\n", items);
  EXPECT_EQ(p,
            "INSTR\n\nVOCAB\n\nYou are classifying MULTIPLE items below, each introduced by an "
            "\"=== item_N ===\" header. Respond with ONLY a JSON object whose keys are the item ids "
            "(item_0, item_1, …) and whose values are, for each item, a JSON object mapping "
            "dimension name -> array of chosen terms (plus optional \"descriptive\"). No prose, no "
            "code fences.\n\n=== item_0 ===\n- filename: a\n\n=== item_1 ===\n- filename: b\n\n");
  // Each vocabulary starts with the first dimension of its taxonomy.
  EXPECT_TRUE(midiVocab().starts_with("role (Role): bassline, lead, arp,"));
  EXPECT_TRUE(trackVocab().starts_with("genre (Genre): "));
}

TEST(BatchBudget, GrowsWithTheBatch) {
  // 256 + 80×1 = 336, 256 + 80×24 = 2176, and 256 + 80×100 = 8256, capped to 8192.
  EXPECT_EQ(batchBudget(1).max_tokens, 336);
  EXPECT_EQ(batchBudget(24).max_tokens, 2176);
  EXPECT_EQ(batchBudget(100).max_tokens, 8192);
}

class BatchTaggerTest : public testfix::TaggerFixture {
 protected:
  static std::vector<SampleMeta> Samples() {
    SampleMeta kick;
    kick.Name = "kick 01.wav";
    kick.Folder = "/home/x/Samples/Kicks/";
    SampleMeta hat;
    hat.Name = "hh.wav";
    hat.Folder = "";
    hat.IsLoop = true;
    hat.Duration = 1.5;
    // The kick's absolute folder should appear shortened to "Kicks", and the hat's empty folder as
    // ".".
    return {kick, hat};
  }
};

TEST_F(BatchTaggerTest, AnEmptyBatchMakesNoCall) {
  // An empty batch must send no request at all.
  auto out = MakeWeb("openai")->TagBatch(Background(), {});
  EXPECT_TRUE(out.tags.empty());
  EXPECT_TRUE(server_.Requests().empty());
}

TEST_F(BatchTaggerTest, ModelAnswersThroughEachWebProvider) {
  for (const char* provider : {"anthropic", "openai", "gemini"}) {
    SCOPED_TRACE(provider);
    auto tagger = MakeWeb(provider);
    // Only item_0 is answered, so item_1 should be unanswered with keyword tags alone.
    Answer(provider, {R"({"item_0": {"character": ["punchy"]}})"});
    auto out = tagger->TagBatch(Background(), Samples());
    EXPECT_FALSE(out.error.has_value());
    EXPECT_EQ(out.answered, (std::vector<bool>{true, false}));
    // "punchy" comes from the model; "kick" and "one-shot" are keyword tags from the name and the
    // non-loop flag.
    EXPECT_EQ(out.tags[0], (std::vector<TagResult>{{"punchy", "character", 0.9, "ai"},
                                                   {"kick", "category", 0.5, "auto"},
                                                   {"one-shot", "type", 0.5, "auto"}}));
    EXPECT_EQ(out.tags[1], (std::vector<TagResult>{{"hihat", "category", 0.5, "auto"},
                                                   {"loop", "type", 0.5, "auto"}}));
    const auto req = server_.Requests().back();
    const json body = json::parse(req.body);
    const std::string prompt = body.dump();
    // The prompt is searched in the re-serialised body, so newlines appear as escaped \n. Only the
    // hat shows a duration line.
    EXPECT_NE(prompt.find("=== item_0 ===\\n- filename: kick 01.wav\\n- folder: Kicks\\n"
                          "- loop: false\\n\\n=== item_1 ===\\n- filename: hh.wav\\n- folder: .\\n"
                          "- duration: 1.50s\\n- loop: true\\n\\n"),
              std::string::npos);
    if (std::string(provider) == "anthropic") {
      // 416 = 256 + 80×2 for the two samples.
      EXPECT_EQ(body["max_tokens"], 416);
    }
  }
}

TEST_F(BatchTaggerTest, AFailedCallFallsBackAndSaysSo) {
  struct Case {
    const char* what;
    mt::testing::ScriptedReply reply;
  };
  // Covers an HTTP 401, an HTTP 429, and a well-formed provider reply whose text holds no JSON
  // object.
  const Case cases[] = {
      {"401", {.status = 401, .body = "{}"}},
      {"429", {.status = 429, .body = "{}"}},
      {"unparseable", {.body = testfix::ProviderReply("openai", "no idea")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto tagger = MakeWeb("openai");
    server_.Push(c.reply);
    auto out = tagger->TagBatch(Background(), Samples());
    ASSERT_TRUE(out.error.has_value());
    // After any of these failures, every item is unanswered and every tag has source "auto".
    EXPECT_EQ(out.answered, (std::vector<bool>{false, false}));
    ASSERT_EQ(out.tags.size(), 2u);
    for (const auto& item : out.tags) {
      for (const TagResult& t : item) EXPECT_EQ(t.Source, "auto");
    }
  }
  // Clearing the active key leaves the tagger with no provider, which must report kNoProvider
  // while still tagging by keywords.
  auto none = [&] {
    keys_.active = "";
    return Make();
  }()->TagBatch(Background(), Samples());
  ASSERT_TRUE(none.error.has_value());
  EXPECT_TRUE(none.error->Is(kNoProvider));
  EXPECT_EQ(none.tags[1].size(), 2u);
}

TEST_F(BatchTaggerTest, TracksAndMidiKeepTheirOwnDimensions) {
  auto tagger = MakeWeb("openai");
  // The two scripted replies are consumed in order: the first by the track batch, the second by
  // the MIDI batch.
  Answer("openai", {R"({"item_0": {"category": ["kick"], "genre": ["techno"], "x": ["wonky"]}})",
                    R"({"item_0": {"genre": ["dnb"], "role": ["kit"]}})"});
  TrackMeta t;
  t.Name = "a.mp3";
  auto tracks = tagger->TagTrackBatch(Background(), {t});
  // "kick" is dropped as a non-track dimension, and "wonky" under the unknown key "x" is
  // re-classified as descriptive.
  EXPECT_EQ(tracks.tags[0], (std::vector<TagResult>{{"techno", "genre", 0.9, "ai"},
                                                    {"wonky", "descriptive", 0.9, "ai"}}));
  MidiMeta m;
  m.Name = "b.mid";
  m.RelPath = "never/shown.mid";
  auto midi = tagger->TagMidiBatch(Background(), {m});
  // The model's "kit" becomes the role "drums" through midiCanonical.
  EXPECT_EQ(midi.tags[0], (std::vector<TagResult>{{"dnb", "genre", 0.9, "ai"},
                                                  {"drums", "role", 0.9, "ai"}}));
  // The file's relative path must never reach the prompt.
  EXPECT_EQ(server_.Requests().back().body.find("never/shown"), std::string::npos);
}

TEST_F(BatchTaggerTest, ACancelledWaitForTheAssistantGivesKeywordsWithoutARun) {
  keys_.active = "claude-cli";
  signed_in_ = true;
  auto& gate = sync::AssistantGate();
  std::vector<sync::Permit> held;
  // Three permits are held so that the tagger's own acquire has to wait.
  for (int i = 0; i < 3; ++i) held.push_back(*gate.AcquirePermit(Background()));
  // Cancelling after 50 ms ends the tagger's wait on the gate.
  auto [ctx, cancel] = WithCancel(Background());
  std::jthread canceller([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    cancel();
  });
  auto out = Make()->TagBatch(ctx, Samples());
  ASSERT_TRUE(out.error.has_value());
  // The cancellation surfaces as kCanceled, yet the kick still gets its two keyword tags.
  EXPECT_TRUE(out.error->Is(kCanceled));
  EXPECT_EQ(out.tags[0].size(), 2u);
  held.clear();
  // An empty journal shows the assistant was never run.
  EXPECT_TRUE(fake_.Journal().empty());
}

}  // namespace
}  // namespace mt::ai
