// Fixtures of the background-run tests: stored sample rows, a fake analysis
// engine, taggers (keywords only, or a web provider on the loopback fake),
// and a probe that records each event with the run flags at that moment.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "services/ai/tagger_fixture.h"
#include "services/analysis/embedding.h"
#include "services/config/store.h"
#include "services/library/analysis_engine.h"
#include "services/library/test_support.h"

namespace mt::library::testsupport {

// `n` stored rows "s/Sample N.wav" (the files do not exist), then `sql`.
inline void AddRows(Library& lib, int n, const std::string& sql = "") {
  auto folder = lib.db->UpsertFolder(lib.tmp.Join("s"));
  ASSERT_TRUE(folder);
  std::vector<db::Sample> rows;
  for (int i = 0; i < n; ++i) {
    db::Sample s;
    s.Path = lib.tmp.Join("s/Sample " + std::to_string(i) + ".wav");
    s.FolderID = *folder;
    s.Name = paths::Base(s.Path);
    s.Ext = ".wav";
    s.Hash = "h" + std::to_string(i);
    rows.push_back(s);
  }
  ASSERT_TRUE(lib.db->UpsertSamples(rows));
  if (!sql.empty()) {
    ASSERT_TRUE(lib.Exec(sql));
  }
}

// Rows analysed and waiting for tags.
inline void AddAnalysedRows(Library& lib, int n) {
  AddRows(lib, n, "UPDATE samples SET analyzed_at=1, embedding_version=2, duration=0.5");
}

inline analysis::Features FakeFeatures() {
  analysis::Features f;
  f.Format = "wav";
  f.SampleRate = 22050;
  f.Channels = 1;
  f.BitDepth = 16;
  f.Duration = 0.5;
  f.TotalDuration = 2.5;
  f.Key = "A";
  f.Scale = "minor";
  f.KeyConf = 0.7;
  f.BPM = 120;
  f.Embedding.assign(analysis::kEmbeddingSize, 0.25f);
  return f;
}

// A settings store in the library's temporary folder.
inline std::unique_ptr<config::Store> Settings(Library& lib) {
  auto store = config::NewStore(lib.tmp.MakeDir("settings"));
  EXPECT_TRUE(store);
  return store ? std::move(*store) : nullptr;
}

// Taggers over fake keys. Without an active provider every batch gets
// keyword tags; with "openai" the model is the loopback fake.
struct Taggers {
  ai::testfix::FakeKeys keys;
  mt::testing::FakeProviderServer server;

  std::unique_ptr<ai::Tagger> Keywords() {
    keys.active = "";
    keys.keys.clear();
    return ai::NewTagger(keys, [](const Context&, const std::string&) { return false; });
  }
  std::unique_ptr<ai::Tagger> Web() {
    keys.active = "openai";
    keys.keys = {{"openai", "key-openai"}};
    auto t = ai::NewTagger(keys, [](const Context&, const std::string&) { return false; });
    ai::Endpoints e;
    e.anthropic = e.openai = e.gemini = server.BaseURL();
    t->SetEndpoints(e);
    return t;
  }
  // A model reply answering items 0..n-1 with `terms`.
  static mt::testing::ScriptedReply Answer(int n, const std::string& terms = R"(["kick"])") {
    std::string text = "{";
    for (int i = 0; i < n; ++i) text += (i ? "," : "") + std::string("\"item_") + std::to_string(i) + "\":" + terms;
    text += "}";
    return {.body = ai::testfix::ProviderReply("openai", text)};
  }
  // How many items each model request carried, in arrival order.
  std::vector<int> ItemsPerRequest() {
    std::vector<int> out;
    for (const auto& r : server.Requests()) {
      int n = 0;
      // "=== item_<digit>": the instruction itself names "=== item_N ===".
      for (size_t at = r.body.find("=== item_"); at != std::string::npos; at = r.body.find("=== item_", at + 1)) {
        const size_t digit = at + 9;
        n += digit < r.body.size() && r.body[digit] >= '0' && r.body[digit] <= '9';
      }
      out.push_back(n);
    }
    return out;
  }
};

// Records each event as "name phase" (progress records) or "name", with
// the analysing and tagging flags as read when it arrived: " A", " T".
class Probe {
 public:
  void Attach(Library& lib) {
    Service* svc = lib.svc.get();
    auto rec = lib.rec.Emit();
    lib.svc->SetEmitter([this, svc, rec](std::string_view name, std::string_view payload) {
      std::string line(name);
      if (!payload.empty()) {
        auto d = nlohmann::json::parse(payload);
        if (d.contains("phase")) line += " " + d["phase"].get<std::string>();
      }
      if (svc->IsAnalyzing()) line += " A";
      if (svc->IsTagging()) line += " T";
      {
        std::lock_guard lock(mu_);
        lines_.push_back(line);
      }
      rec(name, payload);
    });
  }
  // The lines whose event name begins with `prefix`; a line equal to the
  // one before it (ticker snapshots, per-batch records) is left out.
  std::vector<std::string> Lines(std::string_view prefix) {
    std::lock_guard lock(mu_);
    std::vector<std::string> out;
    for (const auto& l : lines_) {
      if (l.starts_with(prefix) && (out.empty() || out.back() != l)) out.push_back(l);
    }
    return out;
  }

 private:
  std::mutex mu_;
  std::vector<std::string> lines_;
};

// The last record of an event.
inline nlohmann::json Last(Library& lib, std::string_view name) {
  nlohmann::json out;
  for (const auto& e : lib.rec.Events()) {
    if (e.name == name) out = e.Data();
  }
  return out;
}

}  // namespace mt::library::testsupport
