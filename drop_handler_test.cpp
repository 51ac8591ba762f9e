/*
 * Tests the drop handler through a Recorder that parses every broadcast payload as JSON and notes
 * which importer ran, so each case checks both the event and the library chosen. The table covers
 * the stored mode, a valid target mode overriding it, a wrongly capitalised mode falling back, and
 * the discover zone winning over a target mode. A second test checks a failed import's full
 * payload, and checks that an empty drop broadcasts nothing.
 */
#include "drop_handler.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace mt::app {
namespace {

struct Sent {
  std::string name;
  nlohmann::json payload;
};

struct Recorder {
  std::vector<Sent> sent;
  std::vector<std::string> imported_by;
  Broadcaster Broadcast() {
    return [this](std::string_view name, std::string_view payload) {
      sent.push_back({std::string(name), nlohmann::json::parse(payload)});
    };
  }
  // Each importer returns a fixed answer and records its mode, so a case can tell which importer
  // ran and that no other did.
  DropImporter Importer(std::string mode, Result<std::vector<int64_t>> answer) {
    return [this, mode, answer](const std::vector<std::string>&) {
      imported_by.push_back(mode);
      return answer;
    };
  }
};

TEST(DropHandler, ChoosesTheLibraryAndReportsTheImport) {
  struct Case {
    const char* name;
    std::map<std::string, std::string> attributes;
    std::string stored;
    std::string want_mode;  // "" when nothing is imported
    std::string want_event;
  } cases[] = {
      {"stored mode", {}, "samples", "samples", "files-dropped"},
      {"target mode wins", {{"data-library-mode", "tracks"}}, "samples", "tracks", "files-dropped"},
      {"midi target", {{"data-library-mode", "midi"}}, "tracks", "midi", "files-dropped"},
      {"capitalised mode ignored", {{"data-library-mode", "Tracks"}}, "samples", "samples", "files-dropped"},
      {"discover wins", {{"data-drop-zone", "discover"}, {"data-library-mode", "tracks"}}, "samples", "",
       "discover-file-dropped"},
  };
  for (const auto& c : cases) {
    Recorder rec;
    DropWiring wiring;
    wiring.stored_mode = [&] { return c.stored; };
    wiring.import_samples = rec.Importer("samples", std::vector<int64_t>{1});
    wiring.import_tracks = rec.Importer("tracks", std::vector<int64_t>{2, 3});
    wiring.import_midi = rec.Importer("midi", std::vector<int64_t>{});
    HandleDroppedFiles({{"/a/x.wav", "/a/y.wav"}, c.attributes}, rec.Broadcast(), wiring);
    ASSERT_EQ(rec.sent.size(), 1u) << c.name;
    EXPECT_EQ(rec.sent[0].name, c.want_event) << c.name;
    EXPECT_EQ(rec.sent[0].payload["files"], nlohmann::json({"/a/x.wav", "/a/y.wav"})) << c.name;
    // A discover drop must carry only the files field and must call no importer.
    if (c.want_mode.empty()) {
      EXPECT_TRUE(rec.imported_by.empty()) << c.name;
      EXPECT_EQ(rec.sent[0].payload.size(), 1u) << c.name;
      continue;
    }
    EXPECT_EQ(rec.imported_by, std::vector<std::string>{c.want_mode}) << c.name;
    EXPECT_EQ(rec.sent[0].payload["mode"], c.want_mode) << c.name;
    EXPECT_EQ(rec.sent[0].payload["error"], "") << c.name;
  }
}

TEST(DropHandler, FailureIsReportedAndEmptyDropsSendNothing) {
  Recorder rec;
  DropWiring wiring;
  wiring.import_samples = rec.Importer("samples", Fail("no importable folders in dropped paths"));
  HandleDroppedFiles({{"/a/readme.txt"}, {}}, rec.Broadcast(), wiring);
  ASSERT_EQ(rec.sent.size(), 1u);
  // nlohmann::json keeps object keys sorted, so this dump is in alphabetical order whatever order
  // the handler wrote the fields in.
  EXPECT_EQ(rec.sent[0].payload.dump(),
            R"({"error":"no importable folders in dropped paths","files":["/a/readme.txt"],"folderIds":null,"mode":"samples"})");
  // The empty check comes first, so even a drop aimed at the discover zone sends nothing when it
  // has no files and the count stays at 1.
  HandleDroppedFiles({{}, {{"data-drop-zone", "discover"}}}, rec.Broadcast(), wiring);
  EXPECT_EQ(rec.sent.size(), 1u);
}

}  // namespace
}  // namespace mt::app
