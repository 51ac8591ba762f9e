/*
 * Tests the settings service against a real store in a temporary folder, with HOME pointed inside
 * it and a recording guard in place of file access. RecordingAccess logs every Allows query,
 * refuses one chosen path, and can be told to fail Remember. That lets the tests see whether the
 * service asked the guard and whether a failure left the store unchanged. Each test gets its own
 * store, service and guard from the fixture members, built in declaration order.
 */
#include "services/config/service.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/files.h"
#include "base/json.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace mt::config {
namespace {

namespace fs = std::filesystem;

// A guard that refuses one folder and records what it was told.
class RecordingAccess final : public fileaccess::Access {
 public:
  bool Allows(const std::string& path) override {
    // The query is recorded before answering, so tests can check which path, after expansion, the
    // service asked about.
    asked.push_back(path);
    return path != refused;
  }
  Result<void> Remember(const std::vector<std::string>& folders) override {
    if (fail_remember) return Fail("remember failed");
    // Only a successful Remember records folders, so an empty list shows that the service never
    // reached it.
    remembered.insert(remembered.end(), folders.begin(), folders.end());
    return {};
  }
  Result<void> RememberDropped(const std::vector<std::string>&) override { return {}; }

  std::string refused;
  bool fail_remember = false;
  std::vector<std::string> asked, remembered;
};

class ServiceTest : public ::testing::Test {
 protected:
  bool FileExists() { return fs::exists(dir_.Join("settings.json")); }

  mt::testing::TempDir dir_{"mt-config-svc"};
  std::string home_ = dir_.MakeDir("home");
  mt::testing::ScopedEnv home_env_{"HOME", home_};
  RecordingAccess access_;
  std::unique_ptr<Store> store_ = NewStore(dir_.Path(), {12}).value();
  std::unique_ptr<Service> service_ = NewService(store_.get(), &access_);
};

TEST_F(ServiceTest, GetWithoutAFileShowsTheDefaults) {
  const std::string dflt = home_ + "/Music/MarrowTide Generated/Speech";
  json::Writer w;
  w.Value(service_->Get());
  // With nothing stored, every stored count is 0, the effective counts equal the defaults, and
  // both speech folder fields hold the same path under the home folder.
  EXPECT_EQ(w.Take(),
            R"({"analysisWorkers":0,"effectiveAnalysisWorkers":6,"defaultAnalysisWorkers":6,"maxAnalysisWorkers":256,)"
            R"("tagWorkers":0,"effectiveTagWorkers":8,"defaultTagWorkers":8,"maxTagWorkers":64,)"
            R"("tagBatchSize":0,"effectiveTagBatchSize":24,"defaultTagBatchSize":24,"maxTagBatchSize":100,)"
            R"("libraryMode":"samples","speechOutputDir":"","effectiveSpeechOutputDir":")" +
                dflt + R"(","defaultSpeechOutputDir":")" + dflt + R"("})");
}

TEST_F(ServiceTest, SettersReturnTheFreshView) {
  // 1000 is above the analysis maximum and is stored as 256; later, -3 for the batch size is
  // clamped to 0 and reads back as the default 24.
  Settings s = service_->SetAnalysisWorkers(1000).value();
  EXPECT_EQ(s.analysisWorkers, 256);
  EXPECT_EQ(s.effectiveAnalysisWorkers, 256);
  s = service_->SetTagWorkers(3).value();
  EXPECT_EQ(s.tagWorkers, 3);
  EXPECT_EQ(s.effectiveTagWorkers, 3);
  s = service_->SetTagBatchSize(-3).value();
  EXPECT_EQ(s.tagBatchSize, 0);
  EXPECT_EQ(s.effectiveTagBatchSize, 24);
  s = service_->SetLibraryMode("tracks").value();
  EXPECT_EQ(s.libraryMode, "tracks");
  // Earlier settings persist across setters, because each view is built from the whole store.
  EXPECT_EQ(s.analysisWorkers, 256);
}

TEST_F(ServiceTest, TypedSpeechFolderIsCheckedByTheGuardThenSaved) {
  Settings s = service_->SetSpeechOutputDir("  ~/Renders//Speech/ ").value();
  // Blanks trimmed and "~" expanded; the doubled and trailing slashes are also gone from the saved
  // value.
  EXPECT_EQ(s.speechOutputDir, home_ + "/Renders/Speech");
  EXPECT_EQ(s.effectiveSpeechOutputDir, home_ + "/Renders/Speech");
  // The guard sees the expanded folder, not the typed "~".
  ASSERT_EQ(access_.asked.size(), 1u);
  EXPECT_EQ(access_.asked[0], home_ + "/Renders/Speech");

  access_.refused = "/refused";
  auto refused = service_->SetSpeechOutputDir(" /refused ");
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().Message(), "output folder has not been selected through the folder picker");
  // A refused folder fails and leaves the stored value unchanged.
  EXPECT_EQ(store_->Snapshot().SpeechOutputDir, home_ + "/Renders/Speech");

  // An empty folder is the default again and is not put to the guard.
  access_.asked.clear();
  s = service_->SetSpeechOutputDir("").value();
  EXPECT_EQ(s.speechOutputDir, "");
  EXPECT_EQ(s.effectiveSpeechOutputDir, s.defaultSpeechOutputDir);
  EXPECT_TRUE(access_.asked.empty());
}

TEST_F(ServiceTest, ASaveFailureReturnsTheErrorWithoutAView) {
  // A folder in place of settings.json makes the save fail.
  fs::create_directories(dir_.Join("settings.json/keep"));
  auto s = service_->SetTagWorkers(4);
  ASSERT_FALSE(s.has_value());
  EXPECT_FALSE(s.error().Message().empty());
}

TEST_F(ServiceTest, PickerNeedsTheWindowApplication) {
  auto s = service_->PickSpeechOutputDir();
  ASSERT_FALSE(s.has_value());
  EXPECT_NE(s.error().Message().find("not initialised"), std::string::npos);
}

TEST_F(ServiceTest, PickerAsksForOneFolderAndSavesTheChoice) {
  FolderPickerOptions seen;
  service_->SetFolderPicker([&](const FolderPickerOptions& o) -> Result<std::string> {
    seen = o;
    return std::string("/picked/speech");
  });
  Settings s = service_->PickSpeechOutputDir().value();
  EXPECT_EQ(seen.title, "Choose generated audio folder");
  EXPECT_EQ(seen.start_dir, home_);
  EXPECT_TRUE(seen.can_create_folders);
  EXPECT_FALSE(seen.resolve_aliases);
  EXPECT_EQ(s.speechOutputDir, "/picked/speech");
  EXPECT_EQ(access_.remembered, std::vector<std::string>{"/picked/speech"});
}

TEST_F(ServiceTest, PickerCancelAndFailuresSaveNothing) {
  std::string answer;
  bool fail = false;
  service_->SetFolderPicker([&](const FolderPickerOptions&) -> Result<std::string> {
    if (fail) return Fail("no display");
    return answer;
  });

  // The picker answers "" here, read as cancelled: the view equals Get and no settings file is
  // written.
  Settings s = service_->PickSpeechOutputDir().value();  // cancelled
  EXPECT_EQ(s, service_->Get());
  EXPECT_FALSE(FileExists());

  fail = true;
  auto failed = service_->PickSpeechOutputDir();
  ASSERT_FALSE(failed.has_value());
  EXPECT_EQ(failed.error().Message(), "open dialog: no display");

  fail = false;
  answer = "/picked";
  // A failing Remember must stop the save, so the stored folder stays empty and no file appears.
  access_.fail_remember = true;
  auto refused = service_->PickSpeechOutputDir();
  ASSERT_FALSE(refused.has_value());
  EXPECT_EQ(refused.error().Message(), "remember failed");
  EXPECT_EQ(store_->Snapshot().SpeechOutputDir, "");
  EXPECT_FALSE(FileExists());
}

}  // namespace
}  // namespace mt::config
