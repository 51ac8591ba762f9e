/*
 * Implements the Tagger's request path: resolveTransportFor combines the key source with the
 * cached sign-in probe, Call takes an assistant slot when one is needed and hands off to
 * callLLMBudget, and Tag builds on both, with keyword tags as the fallback.
 */
#include "services/ai/tagger.h"

#include <set>

#include "base/paths.h"
#include "base/strings.h"
#include "base/sync.h"
#include "base/utf8.h"
#include "services/ai/heuristics.h"
#include "services/ai/tag_list.h"
#include "services/ai/tag_prompt.h"
#include "services/ai/tag_reply.h"
#include "services/ai/taxonomy.h"
#include "services/claude/path.h"

namespace mt::ai {
namespace {

constexpr auto kSignInCacheFor = std::chrono::seconds(3);

std::vector<std::string> KeywordTags(const SampleMeta& s) {
  const auto home = paths::HomeDir();
  const std::string folder =
      folderForMatching(s.Folder, home ? std::string_view(*home) : std::string_view(),
                        s.LibraryRoot);
  return heuristicTags(s.Name, folder, s.Duration, s.Key, s.Scale, s.BPM, s.Brightness, s.Attack,
                       s.RMS, s.ZCR, s.IsLoop);
}

}  // namespace

Tagger::Tagger(const KeySource& keys, SignInCheck sign_in)
    : keys_(keys), sign_in_(std::move(sign_in)) {}

std::unique_ptr<Tagger> NewTagger(const KeySource& keys, SignInCheck sign_in) {
  return std::make_unique<Tagger>(keys, std::move(sign_in));
}

void Tagger::SetEndpoints(Endpoints endpoints) { endpoints_ = std::move(endpoints); }

bool Tagger::RunSignInProbe(const Context& ctx) {
  auto path = claude::Resolve();
  // An unresolved or empty assistant path, or a missing check, reads as signed out, and probeAuth
  // caches that false like any other result.
  if (!path || path->empty() || !sign_in_) return false;
  return sign_in_(ctx, *path);
}

bool Tagger::probeAuth(const Context& ctx) {
  for (;;) {
    std::unique_lock lock(authMu);
    // Both results are served until 3 s after the probe finished: a probe that ends at t=10 s
    // answers callers until just before t=13 s.
    if (authValid && std::chrono::steady_clock::now() - authAt < kSignInCacheFor) {
      return authResult;
    }
    if (authInflight == nullptr) {
      auto signal = std::make_shared<Signal>();
      // Publishing the signal under the lock makes this caller the only prober; later callers find
      // it and wait instead of probing.
      authInflight = signal;
      lock.unlock();
      const bool result = RunSignInProbe(ctx);
      lock.lock();
      authResult = result;
      authAt = std::chrono::steady_clock::now();
      authValid = true;
      // The result is stored and the marker cleared in one locked step, so a woken waiter that
      // loops back finds a valid cache.
      authInflight = nullptr;
      lock.unlock();
      {
        std::lock_guard g(signal->mu);
        // fired is set under the signal's own mutex, so a waiter that arrives after notify_all
        // still sees it and does not block.
        signal->fired = true;
      }
      signal->cv.notify_all();
      return result;
    }
    // Another caller probes: wait for it (not bounded by our context), then
    // read the fresh result.
    std::shared_ptr<Signal> signal = authInflight;
    lock.unlock();
    std::unique_lock wait(signal->mu);
    // After waking, the loop reads the cache again; if it has already gone stale, this caller may
    // start a new probe.
    signal->cv.wait(wait, [&] { return signal->fired; });
  }
}

std::string Tagger::modelFor(std::string_view provider, Purpose purpose) const {
  return purpose == Purpose::kAgent ? keys_.ResolveAgentModel(provider)
                                    : keys_.ResolveModel(provider);
}

std::optional<Transport> Tagger::resolveTransportFor(const Context& ctx, Purpose purpose) {
  const std::string active = keys_.ActiveProvider();
  if (active.empty()) return std::nullopt;
  // For anthropic a signed-in assistant comes before the web key; claude-cli has no web fallback,
  // so a failed probe ends there.
  const bool assistant_first = active == kProviderClaudeCLI || active == kProviderAnthropic;
  if (assistant_first && probeAuth(ctx)) {
    return Transport{std::string(kProviderClaudeCLI), modelFor(kProviderClaudeCLI, purpose), ""};
  }
  if (active == kProviderClaudeCLI) return std::nullopt;
  std::string key = keys_.ResolveKey(active);
  if (key.empty()) return std::nullopt;
  return Transport{active, modelFor(active, purpose), std::move(key)};
}

bool Tagger::HasProvider() { return resolveTransportFor(Background(), Purpose::kTagging).has_value(); }

Result<std::string> Tagger::Call(const Context& ctx, const Transport& t, std::string_view prompt,
                                 const Budget& budget) {
  // Stays empty for web providers; for the assistant it keeps the permit until this function
  // returns, across the whole model call.
  sync::Permit slot;
  if (t.provider == kProviderClaudeCLI) {
    auto permit = sync::AssistantGate().AcquirePermit(ctx);
    if (!permit) return Fail(permit.error());
    slot = std::move(*permit);
  }
  return callLLMBudget(ctx, t.provider, t.model, t.key, prompt, budget, endpoints_);
}

Result<std::string> Tagger::completeFor(const Context& ctx, Purpose purpose,
                                        std::string_view prompt) {
  auto transport = resolveTransportFor(ctx, purpose);
  if (!transport) return Fail(kNoProvider);
  return Call(ctx, *transport, prompt, purpose == Purpose::kAgent ? agentBudget : classifyBudget);
}

Result<std::string> Tagger::Complete(const Context& ctx, std::string_view prompt) {
  return completeFor(ctx, Purpose::kTagging, prompt);
}

TagOutcome Tagger::Tag(const Context& ctx, const SampleMeta& sample) {
  // These are computed before any model call, so both fallback paths below can return them.
  const std::vector<std::string> keywords = KeywordTags(sample);
  TagList list;
  auto transport = resolveTransport(ctx);
  if (!transport) {
    list.AddKeywords(keywords);
    return {list.Take(), std::nullopt};
  }
  auto answer = Call(ctx, *transport, buildPrompt(sample), classifyBudget);
  if (!answer) {
    list.AddKeywords(keywords);
    return {list.Take(), answer.error()};
  }
  // Model terms enter the list before the keywords, so TagList sees them first.
  for (const ValidatedTag& t : parseTagResult(*answer)) {
    list.Add(t.Name, t.Dimension, kSourceModel, kModelConfidence);
  }
  list.AddKeywords(keywords);
  return {list.Take(), std::nullopt};
}

}  // namespace mt::ai
