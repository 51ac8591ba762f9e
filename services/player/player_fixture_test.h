// The fixture of the player tests: a library database in a temporary folder
// whose folder is a media root, a service over it, and sox-made audio.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "base/files.h"
#include "services/analysis/test_fixtures.h"
#include "services/db/db.h"
#include "services/player/service.h"
#include "testing/temp_dir.h"

namespace mt::player::testfx {

class PlayerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto opened = db::Open(dir.Join("library.db"));
    ASSERT_TRUE(opened.has_value()) << opened.error().Message();
    store = std::move(*opened);
    media = dir.MakeDir("media");
    store->AddAllowedRoot(media);
    svc = NewService(store.get());
  }

  // A sox tone in the media folder: `args` give the format, before the name.
  std::string Tone(const std::string& name, std::vector<std::string> args, const std::string& seconds = "1") {
    const std::string path = media + "/" + name;
    std::vector<std::string> argv = {"sox", "-n"};
    argv.insert(argv.end(), args.begin(), args.end());
    argv.push_back(path);
    for (const char* s : {"synth", seconds.c_str(), "sine", "440", "gain", "-3"}) argv.push_back(s);
    analysis::testfx::Tool(argv);
    return path;
  }

  // Registers `path` as a sample of the media folder with `hash`.
  int64_t AddSample(const std::string& path, const std::string& hash) {
    if (folder_id == 0) {
      auto f = store->UpsertFolder(media);
      EXPECT_TRUE(f.has_value());
      folder_id = f ? *f : 0;
    }
    db::Sample s;
    s.Path = path;
    s.FolderID = folder_id;
    s.Name = path.substr(path.rfind('/') + 1);
    s.Ext = ".wav";
    s.Size = 100;
    s.MTime = 1700000000;
    s.Hash = hash;
    auto r = store->UpsertSamples(std::span<db::Sample>(&s, 1));
    EXPECT_TRUE(r.has_value()) << (r ? "" : r.error().Message());
    return s.ID;
  }

  int64_t QueryInt(const std::string& sql) {
    auto lease = store->reader();
    EXPECT_TRUE(lease.has_value());
    auto v = (*lease)->QueryInt(sql);
    EXPECT_TRUE(v.has_value()) << sql;
    return v ? *v : -1;
  }

  mt::testing::TempDir dir{"mt-player"};
  std::unique_ptr<db::DB> store;
  std::string media;
  std::unique_ptr<Service> svc;
  int64_t folder_id = 0;
};

}  // namespace mt::player::testfx
