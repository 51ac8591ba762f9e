// The Tagger: the one front end through which a service reaches a language
// model. Per request it chooses the transport (a web API with the user's key,
// or the signed-in command-line assistant), the model, and whether any
// provider is usable at all; it carries the plain completion and the
// tagging of one sample.
//
// Each consuming service holds its own Tagger over the one shared provider
// store. A Tagger is safe from any number of threads. Its only state is the
// cache of the assistant's sign-in probe: a result (true or false alike) is
// reused for 3 seconds, and concurrent requests that find it stale share one
// probe. Runs of the assistant made for model requests hold one of the three
// process-wide slots (sync::AssistantGate) from before the run until after
// it; waiting for a slot ends with the caller's context. Web requests are
// not limited. Nothing here logs.
//
// Transport choice:
//   - no active provider: none;
//   - "claude-cli": the assistant with its model when signed in, else none;
//   - "anthropic": the assistant (with the assistant's model) when it is
//     signed in, else the Anthropic key and model;
//   - any other: its key (stored, else the environment) and model; no key,
//     none.
#pragma once

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/context.h"
#include "base/errors.h"
#include "services/ai/agent.h"
#include "services/ai/batch_tagging.h"
#include "services/ai/key_source.h"
#include "services/ai/llm.h"
#include "services/ai/midi_tagging.h"
#include "services/ai/pattern_planner.h"
#include "services/ai/selection_planner.h"
#include "services/ai/tag_types.h"
#include "services/ai/track_selection_planner.h"
#include "services/ai/track_tagging.h"

namespace mt::ai {

// A completion found no usable provider.
inline constexpr ErrorKind kNoProvider{"no LLM provider configured"};

// What a request is for: tagging and planning (tagging models, classify
// budget) or agent turns (agent models, agent budget).
enum class Purpose { kTagging, kAgent };

// A usable transport: the provider id, the model and the key ("" for the
// assistant).
struct Transport {
  std::string provider;
  std::string model;
  std::string key;
};

// Tags with the error that cut the model out, if any. The tags are usable
// even with an error: they are the keyword tags then.
struct TagOutcome {
  std::vector<TagResult> tags;
  std::optional<Error> error;
};

class Tagger : public AgentRunner {
 public:
  // `keys` must outlive the Tagger. `sign_in` answers whether the located
  // assistant is signed in.
  Tagger(const KeySource& keys, SignInCheck sign_in);
  Tagger(const Tagger&) = delete;
  Tagger& operator=(const Tagger&) = delete;

  // Points the web calls at other base addresses (tests). Call it before
  // the first request.
  void SetEndpoints(Endpoints endpoints);

  // Whether a provider is usable now for tagging. May wait for a sign-in
  // probe.
  bool HasProvider() override;

  // A plain completion for tagging and planning. kNoProvider when no
  // provider is usable.
  Result<std::string> Complete(const Context& ctx, std::string_view prompt);

  // The tags of one sample: the model's terms (validated against the
  // taxonomy, "ai", 0.9) followed by the keyword tags ("auto", 0.5) that the
  // model did not also choose. Without a usable provider: keyword tags and
  // no error. When the context ends while waiting for an assistant slot, or
  // the model call fails: keyword tags and that error.
  TagOutcome Tag(const Context& ctx, const SampleMeta& sample);

  // The tags of one track, as Tag does for a sample, limited to the track
  // dimensions; the folder counts by its last element only.
  TagOutcome TagTrack(const Context& ctx, const TrackMeta& track);
  // The tags of one MIDI file against the MIDI taxonomy only; the folder
  // counts by its last element only.
  TagOutcome TagMidi(const Context& ctx, const MidiMeta& file);

  // Many items with one model call (batch_tagging.h). Never fails; the
  // caller's context bounds the wait for an assistant slot and the call.
  BatchOutcome TagBatch(const Context& ctx, const std::vector<SampleMeta>& samples);
  BatchOutcome TagTrackBatch(const Context& ctx, const std::vector<TrackMeta>& tracks);
  BatchOutcome TagMidiBatch(const Context& ctx, const std::vector<MidiMeta>& files);

  // One agent run (agent.h), each turn an agent-purpose completion.
  AgentOutcome RunAgent(const Context& ctx, const AgentRequest& request) override;

  // The planners: one tagging-purpose completion each, read leniently and,
  // for the selections, confined to the caller's vocabulary. Any failure
  // comes back as the error (the callers then use the matching heuristic).
  Result<SelectionSpec> PlanSelection(const Context& ctx, std::string_view request,
                                      const Vocabulary& vocabulary);
  Result<TrackSelectionSpec> PlanTrackSelection(const Context& ctx, std::string_view request,
                                                const TrackVocabulary& vocabulary);
  Result<PatternSpec> PlanPattern(const Context& ctx, std::string_view request,
                                  const std::vector<std::string>& genres);

  // The transport for a purpose, or nullopt when none is usable.
  std::optional<Transport> resolveTransportFor(const Context& ctx, Purpose purpose);
  std::optional<Transport> resolveTransport(const Context& ctx) {
    return resolveTransportFor(ctx, Purpose::kTagging);
  }
  // One completion for a purpose, holding an assistant slot when the
  // assistant answers. kNoProvider, the context's error while waiting for
  // a slot, or the transport's error.
  Result<std::string> completeFor(const Context& ctx, Purpose purpose, std::string_view prompt);
  // The cached sign-in state of the command-line assistant.
  bool probeAuth(const Context& ctx);
  std::string modelFor(std::string_view provider, Purpose purpose) const;

 private:
  struct Signal {
    std::mutex mu;
    std::condition_variable cv;
    bool fired = false;
  };
  bool RunSignInProbe(const Context& ctx);
  Result<std::string> Call(const Context& ctx, const Transport& t, std::string_view prompt,
                           const Budget& budget);
  BatchOutcome tagBatch(const Context& ctx, std::string_view instruction,
                        std::string_view vocabulary, const std::vector<batchItem>& items);

  const KeySource& keys_;
  const SignInCheck sign_in_;
  Endpoints endpoints_;

  std::mutex authMu;
  bool authResult = false;
  std::chrono::steady_clock::time_point authAt;
  bool authValid = false;
  std::shared_ptr<Signal> authInflight;
};

std::unique_ptr<Tagger> NewTagger(const KeySource& keys, SignInCheck sign_in);

}  // namespace mt::ai
