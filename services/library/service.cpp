/*
 * Builds and wires the library service and gives its background jobs one shape: a start claims a
 * job slot, reads the current body under the shared lock and runs it on the task group, finishing
 * the slot afterwards. Collaborators are replaced under mu_ and read back as copies or pointers,
 * so callers use them with no lock held. The destructor cancels every job and waits for the task
 * group; ResumePending picks which pending work to start from database counts.
 */
#include "services/library/service.h"

#include "base/json.h"
#include "base/log.h"
#include "services/library/analysis_engine.h"

namespace mt::library {

Service::Service(db::DB* store, fileaccess::Access* access)
    : store_(store),
      access_(access),
      emit_(services::NoopEmitter()),
      engine_(std::make_shared<const AnalysisEngine>()) {
  // The default bodies call the real runs; SetRunBodies replaces all three at once.
  bodies_.analyze = [this](const Context& ctx) { runAnalysis(ctx); };
  bodies_.embed = [this](const Context& ctx) { runRecomputeEmbeddings(ctx); };
  bodies_.tag = [this](const Context& ctx, ai::Tagger& tagger) { runTagging(ctx, tagger); };
}

Service::~Service() {
  // A cancelled analysis run still starts tagging at its end; without a
  // tagger that start does nothing, so the wait below ends.
  SetTagger(nullptr);
  CancelScan();
  CancelAnalysis();
  CancelTagging();
  // Waiting after all the cancels lets each task see its cancelled token and end early, instead of
  // running to its natural end.
  tasks_.Wait();
}

std::unique_ptr<Service> NewService(db::DB* store, fileaccess::Access* access) {
  if (store != nullptr) {
    // Each preparation is best effort: the service works with whatever
    // they left.
    (void)store->SeedAutoTagTree();
    (void)store->MigrateLegacyTags();
    (void)store->BackfillPathSegments();
  }
  return std::make_unique<Service>(store, access);
}

void Service::SetEmitter(Emitter emit) {
  if (!emit) return;
  std::unique_lock lock(mu_);
  emit_ = std::move(emit);
}

void Service::SetConfig(config::Store* cfg) {
  std::unique_lock lock(mu_);
  cfg_ = cfg;
}

void Service::SetTagger(ai::Tagger* tagger) {
  std::unique_lock lock(mu_);
  tagger_ = tagger;
}

void Service::SetDialogs(Dialogs dialogs) {
  std::unique_lock lock(mu_);
  dialogs_ = std::move(dialogs);
}

void Service::SetRunBodies(RunBodies bodies) {
  std::unique_lock lock(mu_);
  bodies_ = std::move(bodies);
}

Emitter Service::emitter() {
  std::shared_lock lock(mu_);
  // Returning a copy lets the caller invoke it after the lock is released, so an emitter that
  // calls back into the service, as the queue tests' hook does, never meets mu_ held.
  return emit_;
}

config::Store* Service::config() {
  std::shared_lock lock(mu_);
  return cfg_;
}

ai::Tagger* Service::tagger() {
  std::shared_lock lock(mu_);
  return tagger_;
}

RunBodies Service::runBodies() {
  std::shared_lock lock(mu_);
  return bodies_;
}

template <class P>
void Service::emitRecord(std::string_view name, const P& record) {
  json::Writer w;
  w.Value(record);
  std::string payload = w.Take();
  emitter()(name, payload);
}

void Service::emitEmpty(std::string_view name) { emitter()(name, ""); }

// The explicit instantiation provides the ScanProgress version that the scan loop calls from
// another file, where this template's body is not visible.
template void Service::emitRecord<ScanProgress>(std::string_view, const ScanProgress&);

// ---- The run shape of the analysis, embedding and tagging runs ----

Result<void> Service::AnalyzePending() {
  auto ctx = analyze_.TryBegin();
  // A missing context means the slot is already taken: a second start does nothing and still
  // succeeds.
  if (!ctx) return {};
  auto body = runBodies().analyze;
  tasks_.Go([this, ctx = *ctx, body = std::move(body)] {
    if (body) body(ctx);
    // Finish runs after the body, even when the body is empty, so the slot is always released.
    analyze_.Finish();
  });
  return {};
}

Result<void> Service::RecomputeEmbeddings() {
  // This shares analyze_ with AnalyzePending, so the analysis run and the embedding recompute
  // never run at the same time.
  auto ctx = analyze_.TryBegin();
  if (!ctx) return {};
  auto body = runBodies().embed;
  tasks_.Go([this, ctx = *ctx, body = std::move(body)] {
    if (body) body(ctx);
    analyze_.Finish();
  });
  return {};
}

Result<void> Service::TagPending() {
  ai::Tagger* with = tagger();
  // Without a tagger no slot is claimed and nothing starts.
  if (with == nullptr) return {};
  auto ctx = tag_.TryBegin();
  if (!ctx) return {};
  auto body = runBodies().tag;
  tasks_.Go([this, ctx = *ctx, body = std::move(body), with] {
    // An empty body releases the slot and emits no tag-complete.
    if (!body) {
      tag_.Finish();
      return;
    }
    body(ctx, *with);
    // Unlike the analysis run, the flag is clear when the last event goes.
    tag_.Finish();
    emitEmpty(kTagComplete);
  });
  return {};
}

void Service::CancelAnalysis() { analyze_.Cancel(); }
void Service::CancelTagging() { tag_.Cancel(); }
bool Service::IsAnalyzing() { return analyze_.Running(); }
bool Service::IsTagging() { return tag_.Running(); }

// ---- Resume of pending work ----

void Service::ResumePending() {
  if (store_ == nullptr) return;
  // A failed count becomes 0, which means nothing is pending.
  auto count = [](Result<int64_t> n) { return n ? *n : 0; };
  if (count(store_->CountPendingEnrichment()) > 0) {
    if (auto r = EnrichPending(); !r) log::Debugf("[scan] EnrichPending failed: %v", r.error());
  }
  // Analysis and tagging each return once started, so the embedding recompute and the bitrate
  // backfill are reached only when neither is pending.
  if (count(store_->CountPendingAnalysis()) > 0) {
    (void)AnalyzePending();
    return;
  }
  if (auto n = store_->CountPendingAITag(); n && *n > 0) {
    (void)TagPending();
    return;
  }
  if (count(store_->CountPendingEmbedding()) > 0) (void)RecomputeEmbeddings();
  if (count(store_->CountPendingBitrateBackfill()) > 0) {
    // The bitrate backfill has no slot and no flag, so it goes straight onto the task group.
    tasks_.Go([this] { BackfillBitrates(); });
  }
}

}  // namespace mt::library
