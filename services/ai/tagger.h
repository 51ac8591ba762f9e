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
#include "services/ai/key_source.h"
#include "services/ai/llm.h"
#include "services/ai/tag_types.h"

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

class Tagger {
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
  bool HasProvider();

  // A plain completion for tagging and planning. kNoProvider when no
  // provider is usable.
  Result<std::string> Complete(const Context& ctx, std::string_view prompt);

  // The tags of one sample: the model's terms (validated against the
  // taxonomy, "ai", 0.9) followed by the keyword tags ("auto", 0.5) that the
  // model did not also choose. Without a usable provider: keyword tags and
  // no error. When the context ends while waiting for an assistant slot, or
  // the model call fails: keyword tags and that error.
  TagOutcome Tag(const Context& ctx, const SampleMeta& sample);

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
