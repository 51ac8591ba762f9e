/*
 * Tests the settings store against real files. Each fixture test gets its own temporary data
 * folder and a HOME inside it, and opens a store with a chosen processor count. The tests drive
 * setters and resolvers and check the stored values, the file's exact text and mode, restarts,
 * lenient reading of hand-written files and a write that fails.
 */
#include "services/config/store.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "base/files.h"
#include "services/config/limits.h"
#include "testing/scoped_env.h"
#include "testing/temp_dir.h"

namespace mt::config {
namespace {

namespace fs = std::filesystem;

// A data folder of its own and a HOME inside it for every test.
class StoreTest : public ::testing::Test {
 protected:
  void WriteSettings(const std::string& text) { dir_.WriteFile("data/settings.json", text); }
  std::string ReadSettings() { return files::ReadFile(data_ + "/settings.json").value(); }
  // Processors default to 8, so the automatic counts do not depend on the machine running the
  // test.
  std::unique_ptr<Store> Open(int64_t processors = 8) { return NewStore(data_, {processors}).value(); }

  mt::testing::TempDir dir_{"mt-config"};
  // Members are built in declaration order, so the temporary folder exists before the data and
  // home folders are made in it, and HOME is set last.
  std::string data_ = dir_.MakeDir("data");
  std::string home_ = dir_.MakeDir("home");
  mt::testing::ScopedEnv home_env_{"HOME", home_};
};

TEST(LimitsTest, AutomaticWorkerCountsFollowTheProcessorCount) {
  struct Case {
    int64_t processors, analysis, tags;
  };
  // Each case is processors, automatic analysis workers, automatic tag workers: analysis stops
  // growing at 6 from 8 processors, tag workers at 8 from 10.
  const Case cases[] = {{1, 1, 1}, {2, 1, 1}, {3, 1, 1}, {4, 2, 2}, {8, 6, 6},
                        {9, 6, 7}, {10, 6, 8}, {12, 6, 8}, {64, 6, 8}};
  for (const Case& c : cases) {
    EXPECT_EQ(AutomaticAnalysisWorkers(c.processors), c.analysis) << c.processors << " processors";
    EXPECT_EQ(AutomaticTagWorkers(c.processors), c.tags) << c.processors << " processors";
  }
  EXPECT_GE(ProcessorCount(), 1);
}

TEST_F(StoreTest, WithoutAFileEverythingIsAutomaticAndNothingIsWritten) {
  auto store = Open(4);
  EXPECT_EQ(store->Path(), data_ + "/settings.json");
  EXPECT_EQ(store->Snapshot(), Config{});
  // With 4 processors both automatic worker counts are 2, matching the limits table above.
  EXPECT_EQ(store->ResolveAnalysisWorkers(), 2);
  EXPECT_EQ(store->ResolveTagWorkers(), 2);
  EXPECT_EQ(store->ResolveTagBatchSize(), 24);
  EXPECT_EQ(store->ResolveLibraryMode(), "samples");
  EXPECT_EQ(store->ResolveSpeechOutputDir(), home_ + "/Music/MarrowTide Generated/Speech");
  EXPECT_FALSE(fs::exists(store->Path()));
}

TEST_F(StoreTest, SettersClampCounts) {
  auto store = Open(12);
  struct Case {
    // Member pointers let one loop drive all three setters and read back the field each one
    // writes.
    Result<void> (Store::*set)(int64_t);
    int64_t Config::*field;
    int64_t in, stored;
  };
  // The cases show the maxima: 256 analysis workers, 64 tag workers and a batch size of 100.
  const Case cases[] = {
      {&Store::SetAnalysisWorkers, &Config::AnalysisWorkers, -5, 0},
      {&Store::SetAnalysisWorkers, &Config::AnalysisWorkers, 1000, 256},
      {&Store::SetAnalysisWorkers, &Config::AnalysisWorkers, 256, 256},
      {&Store::SetAnalysisWorkers, &Config::AnalysisWorkers, 3, 3},
      {&Store::SetTagWorkers, &Config::TagWorkers, 65, 64},
      {&Store::SetTagWorkers, &Config::TagWorkers, -1, 0},
      {&Store::SetTagBatchSize, &Config::TagBatchSize, 101, 100},
      {&Store::SetTagBatchSize, &Config::TagBatchSize, 0, 0},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(((*store).*c.set)(c.in).has_value());
    EXPECT_EQ(store->Snapshot().*c.field, c.stored) << "set " << c.in;
  }
  // A stored 0 is automatic again.
  EXPECT_EQ(store->ResolveTagBatchSize(), 24);
  // The stored -1 became 0, so with 12 processors the automatic tag count of 8 applies.
  EXPECT_EQ(store->ResolveTagWorkers(), 8);
}

TEST_F(StoreTest, FileIsWrittenWholeIndentedAndPrivate) {
  auto store = Open();
  ASSERT_TRUE(store->SetTagWorkers(3).has_value());
  ASSERT_TRUE(store->SetSpeechOutputDir("/srv/speech").has_value());
  // All five keys are written in a fixed order, unset ones with their empty values, two-space
  // indented and with no trailing newline.
  EXPECT_EQ(ReadSettings(),
            "{\n"
            "  \"analysisWorkers\": 0,\n"
            "  \"libraryMode\": \"\",\n"
            "  \"tagWorkers\": 3,\n"
            "  \"tagBatchSize\": 0,\n"
            "  \"speechOutputDir\": \"/srv/speech\"\n"
            "}");
  struct stat st {};
  ASSERT_EQ(stat(store->Path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(data_), fs::directory_iterator()), 1);
}

TEST_F(StoreTest, SettingsSurviveARestart) {
  {
    // This store is destroyed at the end of the block, before the second one reads the same file.
    auto store = Open();
    ASSERT_TRUE(store->SetAnalysisWorkers(5).has_value());
    ASSERT_TRUE(store->SetLibraryMode("midi").has_value());
    ASSERT_TRUE(store->SetTagBatchSize(50).has_value());
  }
  auto again = Open();
  Config want;
  want.AnalysisWorkers = 5;
  want.LibraryMode = "midi";
  want.TagBatchSize = 50;
  EXPECT_EQ(again->Snapshot(), want);
}

TEST_F(StoreTest, HandWrittenFilesAreReadLeniently) {
  struct Case {
    const char* name;
    const char* text;
    Config want;
  };
  // Config's fields in aggregate order are analysis workers, library mode, tag workers, tag batch
  // size and speech folder; a value of the wrong type, a fraction, null or a number past the int64
  // range drops only that key.
  const Case cases[] = {
      {"out of range values stay stored",
       R"({"analysisWorkers": 1000, "tagBatchSize": -3, "libraryMode": "video"})",
       {1000, "video", 0, -3, ""}},
      {"syntax error means defaults", R"({"analysisWorkers": 4, )", {}},
      {"not an object means defaults", "[1, 2]", {}},
      {"empty file means defaults", "", {}},
      {"wrong-typed keys keep the others",
       R"({"analysisWorkers": "4", "tagWorkers": 2, "tagBatchSize": 1.5, "libraryMode": 7, "speechOutputDir": "~/Speech"})",
       {0, "", 2, 0, "~/Speech"}},
      {"null and huge numbers are skipped",
       R"({"analysisWorkers": null, "tagWorkers": 18446744073709551615, "tagBatchSize": 9})",
       {0, "", 0, 9, ""}},
      {"unknown keys are ignored", R"({"theme": "dark", "tagWorkers": 4})", {0, "", 4, 0, ""}},
  };
  // Each case overwrites the same file and opens a fresh store, so nothing carries over between
  // cases.
  for (const Case& c : cases) {
    WriteSettings(c.text);
    auto store = Open();
    EXPECT_EQ(store->Snapshot(), c.want) << c.name;
  }
}

TEST_F(StoreTest, ResolversCapStoredValuesAndKeepHandWrittenFolders) {
  const std::string hand_written = R"({"analysisWorkers": 1000, "tagWorkers": 99, "tagBatchSize": -3,
                    "libraryMode": "video", "speechOutputDir": "~/Speech"})";
  WriteSettings(hand_written);
  auto store = Open();
  // Stored 1000, 99 and -3 resolve to the maxima 256 and 64 and to the default 24; "video" falls
  // back to samples.
  EXPECT_EQ(store->ResolveAnalysisWorkers(), 256);
  EXPECT_EQ(store->ResolveTagWorkers(), 64);
  EXPECT_EQ(store->ResolveTagBatchSize(), 24);
  EXPECT_EQ(store->ResolveLibraryMode(), "samples");
  EXPECT_EQ(store->ResolveSpeechOutputDir(), "~/Speech");
  EXPECT_EQ(ReadSettings(), hand_written);  // loading writes nothing
}

TEST_F(StoreTest, LibraryModeTakesOnlyTheExactWords) {
  auto store = Open();
  // Matching is exact: a change of case or a leading space gives "samples".
  const std::pair<const char*, const char*> cases[] = {
      {"tracks", "tracks"}, {"midi", "midi"}, {"samples", "samples"},
      {"Tracks", "samples"}, {" midi", "samples"}, {"", "samples"}};
  for (const auto& [in, want] : cases) {
    ASSERT_TRUE(store->SetLibraryMode(in).has_value());
    EXPECT_EQ(store->Snapshot().LibraryMode, want) << in;
    EXPECT_EQ(store->ResolveLibraryMode(), want) << in;
  }
}

TEST_F(StoreTest, SpeechFolderIsTrimmedExpandedAndCleaned) {
  auto store = Open();
  // Only a bare "~" or a leading "~/" is expanded; "~user" is kept as text, and whitespace alone
  // cleans to empty.
  const std::pair<const char*, std::string> cases[] = {
      {"  ~/Renders//Speech/  ", home_ + "/Renders/Speech"},
      {"~", home_},
      {"/a/./b/../c", "/a/c"},
      {"~user/x", "~user/x"},
      {"   ", ""},
      {"", ""},
  };
  for (const auto& [in, want] : cases) {
    ASSERT_TRUE(store->SetSpeechOutputDir(in).has_value());
    EXPECT_EQ(store->Snapshot().SpeechOutputDir, want) << in;
  }
  // The last case stored an empty folder, so the resolver falls back to the computed default.
  EXPECT_EQ(store->ResolveSpeechOutputDir(), DefaultSpeechOutputDir());
}

TEST_F(StoreTest, DefaultSpeechFolderFallsBackToTheTemporaryFolder) {
  mt::testing::ScopedEnv no_home("HOME", std::nullopt);
  mt::testing::ScopedEnv tmp("TMPDIR", "/var/tmp");
  EXPECT_EQ(DefaultSpeechOutputDir(), "/var/tmp/MarrowTide Generated/Speech");
}

TEST_F(StoreTest, AFailedWriteIsReturnedAndTheNewValueStaysInMemory) {
  auto store = Open();
  // A folder in the file's place: the rename over it fails, for root too.
  fs::create_directories(data_ + "/settings.json/keep");
  auto saved = store->SetTagWorkers(5);
  ASSERT_FALSE(saved.has_value());
  EXPECT_NE(saved.error().Message().find("settings.json"), std::string::npos) << saved.error().Message();
  // The failed write does not undo the in-memory change, so the resolver already uses 5.
  EXPECT_EQ(store->Snapshot().TagWorkers, 5);
  EXPECT_EQ(store->ResolveTagWorkers(), 5);
  EXPECT_TRUE(fs::is_directory(data_ + "/settings.json/keep"));
}

}  // namespace
}  // namespace mt::config
