/*
 * Scans real temporary folder trees through the service and checks the counts in the last progress
 * record, the stored rows and their ids. Each table case scans once, stamps every row's analysis
 * times with 5, changes the tree, scans again, then checks the second counts, whether every id and
 * path stayed, and one SQL condition that must answer 1. Separate tests cover an emptied folder, a
 * missing or unreadable folder, dotted and uncleaned root paths, a tree of over a thousand files,
 * and a full pass over generated audio with name enrichment and a rescan.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "base/strings.h"
#include "services/library/test_support.h"

namespace mt::library {
namespace {

using testsupport::Event;
using testsupport::Library;

struct Counts {
  int64_t found, added, updated, skipped, removed;
};

// Scans `root` (stored as a folder) to its end; the records of that scan.
std::vector<nlohmann::json> scanOnce(Library& lib, const std::string& root) {
  // Clearing the recorder first leaves only this scan's events to be read below.
  lib.rec.Clear();
  // AddFolder stores or finds the folder and starts its scan, so calling it again with the same
  // root rescans it.
  auto id = lib.svc->AddFolder(root);
  EXPECT_TRUE(id) << (id ? "" : id.error().Message());
  EXPECT_TRUE(lib.rec.WaitFor(kScanComplete));
  EXPECT_TRUE(testsupport::Eventually([&] { return !lib.svc->IsScanning(); }));
  std::vector<nlohmann::json> out;
  for (const auto& e : lib.rec.Events()) {
    if (e.name == kScanProgress) out.push_back(e.Data());
  }
  return out;
}

Counts finalCounts(const std::vector<nlohmann::json>& records) {
  // -1 in every field marks a scan that emitted no progress record, so it can never pass for a
  // real zero count.
  if (records.empty()) return {-1, -1, -1, -1, -1};
  // The counts come from the last progress record, the one that ends the scan.
  const auto& d = records.back();
  return {d["found"], d["added"], d["updated"], d["skipped"], d["removed"]};
}

std::vector<std::string> ids(Library& lib) {
  std::vector<std::string> out;
  auto lease = lib.db->reader();
  // Each row becomes "id path", ordered by path, so comparing two lists checks that every file
  // kept both its row and its id.
  auto stmt = (*lease)->Prepare("SELECT id || ' ' || path FROM samples ORDER BY path");
  while (*stmt->Step()) out.push_back(stmt->Text(0));
  return out;
}

struct ScanCase {
  std::string name;
  std::function<void(const mt::testing::TempDir&)> before;  // the tree of the first scan
  std::function<void(Library&)> change;                     // between the two scans
  Counts first, second;
  // When false, the id lists are not compared, since a rename or a removal changes the rows.
  bool ids_kept;
  std::string check_sql;  // answers 1 after the second scan
};

// A top-level file, an upper-case extension two folders deep, a file in a hidden folder, a dotted
// file and a text file; the first case expects three of the five to be found.
void tree(const mt::testing::TempDir& t) {
  t.WriteFile("lib/kick.wav", "kick-data");
  t.WriteFile("lib/Drums/Snares/SNARE.WAV", "snare-data");
  t.WriteFile("lib/.hidden/secret.wav", "x");
  t.WriteFile("lib/.dotfile.aif", "dot");
  t.WriteFile("lib/readme.txt", "not audio");
}

TEST(ScanFolder, CasesOnATemporaryLibrary) {
  // Counts read found, added, updated, skipped, removed: {3, 0, 0, 3, 0} is a rescan in which all
  // three files are unchanged and skipped.
  const std::vector<ScanCase> cases = {
      {"new files, then an unchanged rescan keeps every id", tree, [](Library&) {}, {3, 3, 0, 0, 0}, {3, 0, 0, 3, 0},
       true,
       "SELECT (SELECT rel_path FROM samples WHERE name='SNARE.WAV')='Drums/Snares' AND "
       "(SELECT rel_path FROM samples WHERE name='kick.wav') IS NULL AND "
       "(SELECT ext FROM samples WHERE name='SNARE.WAV')='.wav'"},
      {"content changed but size and time not: not rehashed",
       [](const auto& t) { t.WriteFile("lib/a.wav", "aaaa"); },
       [](Library& lib) {
         // The old modification time is put back after the rewrite; with the same size of 4 bytes
         // and the same time the second scan skips the file, so the analysis stamp 5 survives
         // although the content changed.
         struct stat st {};
         ::stat(lib.tmp.Join("lib/a.wav").c_str(), &st);
         lib.tmp.WriteFile("lib/a.wav", "bbbb");
         testsupport::SetMTime(lib.tmp.Join("lib/a.wav"), st.st_mtim.tv_sec);
       },
       {1, 1, 0, 0, 0}, {1, 0, 0, 1, 0}, true, "SELECT COUNT(*) = 1 FROM samples WHERE analyzed_at = 5"},
      {"touched without a change: updated, analysis kept",
       [](const auto& t) { t.WriteFile("lib/a.wav", "aaaa"); },
       [](Library& lib) { testsupport::SetMTime(lib.tmp.Join("lib/a.wav"), 1600000000); }, {1, 1, 0, 0, 0},
       {1, 0, 1, 0, 0}, true, "SELECT COUNT(*) = 1 FROM samples WHERE analyzed_at = 5 AND mtime = 1600000000"},
      {"content changed: updated, analysis cleared",
       [](const auto& t) { t.WriteFile("lib/a.wav", "aaaa"); },
       [](Library& lib) { lib.tmp.WriteFile("lib/a.wav", "longer content"); }, {1, 1, 0, 0, 0}, {1, 0, 1, 0, 0},
       true, "SELECT COUNT(*) = 1 FROM samples WHERE analyzed_at IS NULL AND ai_tagged_at IS NULL AND size = 14"},
      {"renamed: one added, one removed",
       [](const auto& t) { t.WriteFile("lib/a.wav", "aaaa"); },
       [](Library& lib) { std::filesystem::rename(lib.tmp.Join("lib/a.wav"), lib.tmp.Join("lib/b.wav")); },
       {1, 1, 0, 0, 0}, {1, 1, 0, 0, 1}, false, "SELECT COUNT(*) = 1 FROM samples WHERE name = 'b.wav'"},
      {"deleted file removed",
       [](const auto& t) {
         // After a.wav goes, the second scan finds 1, skips b.wav and removes a's row.
         t.WriteFile("lib/a.wav", "a");
         t.WriteFile("lib/b.wav", "b");
       },
       [](Library& lib) { std::filesystem::remove(lib.tmp.Join("lib/a.wav")); }, {2, 2, 0, 0, 0}, {1, 0, 0, 1, 1},
       false, "SELECT COUNT(*) = 1 FROM samples"},
      {"links: a linked folder is not entered, a linked file counts by its target",
       [](const auto& t) {
         t.WriteFile("outside/deep/x.wav", "x");
         t.WriteFile("outside/y.wav", "yy");
         t.MakeDir("lib");
         // The folder link must not be entered, so outside/deep/x.wav is not found; the file link
         // counts with its target's size of 2, and the dangling link below is not found: found is
         // 1.
         std::filesystem::create_directory_symlink(t.Join("outside/deep"), t.Join("lib/linked"));
         std::filesystem::create_symlink(t.Join("outside/y.wav"), t.Join("lib/y.wav"));
         std::filesystem::create_symlink(t.Join("outside/gone.wav"), t.Join("lib/dangling.wav"));
       },
       [](Library&) {}, {1, 1, 0, 0, 0}, {1, 0, 0, 1, 0}, true,
       "SELECT COUNT(*) = 1 FROM samples WHERE name = 'y.wav' AND size = 2"},
      {"a folder that walks to no files keeps its samples (empty mount point)",
       [](const auto& t) { t.WriteFile("lib/sub/a.wav", "a"); },
       [](Library& lib) { std::filesystem::remove_all(lib.tmp.Join("lib/sub")); }, {1, 1, 0, 0, 0}, {0, 0, 0, 0, 0},
       true, "SELECT COUNT(*) = 1 FROM samples"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Library lib;
    // The stored analysis stamps are the subject here: no run may rewrite them.
    lib.svc->SetRunBodies({});
    c.before(lib.tmp);
    const std::string root = lib.tmp.Join("lib");
    auto first = scanOnce(lib, root);
    auto f = finalCounts(first);
    EXPECT_EQ(std::vector<int64_t>({f.found, f.added, f.updated, f.skipped, f.removed}),
              std::vector<int64_t>({c.first.found, c.first.added, c.first.updated, c.first.skipped, c.first.removed}));
    // Stamping every row with 5 lets the checks tell a kept analysis (still 5) from a cleared one
    // (NULL).
    ASSERT_TRUE(lib.Exec("UPDATE samples SET analyzed_at = 5, ai_tagged_at = 5"));
    auto before_ids = ids(lib);
    c.change(lib);
    auto second = scanOnce(lib, root);
    auto s = finalCounts(second);
    EXPECT_EQ(std::vector<int64_t>({s.found, s.added, s.updated, s.skipped, s.removed}),
              std::vector<int64_t>(
                  {c.second.found, c.second.added, c.second.updated, c.second.skipped, c.second.removed}));
    if (c.ids_kept) {
      EXPECT_EQ(ids(lib), before_ids);
    }
    EXPECT_EQ(lib.Int(c.check_sql), 1) << c.check_sql;
  }
}

// Removing the only file leaves a walk that finds nothing; the scan keeps the stored row and says
// so in the done record's error text instead of failing.
TEST(ScanFolder, EmptyMountPointIsReportedInTheDoneRecord) {
  Library lib;
  lib.tmp.WriteFile("lib/a.wav", "a");
  scanOnce(lib, lib.tmp.Join("lib"));
  std::filesystem::remove(lib.tmp.Join("lib/a.wav"));
  auto second = scanOnce(lib, lib.tmp.Join("lib"));
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(second.back()["phase"], "done");
  EXPECT_NE(second.back().value("error", "").find("kept 1 stored sample"), std::string::npos);
}

// Without the root, the last record is an error about the missing path, and the stored sample
// stays.
TEST(ScanFolder, MissingFolderFailsWithAnErrorRecordAndKeepsItsSamples) {
  Library lib;
  lib.tmp.WriteFile("lib/a.wav", "a");
  scanOnce(lib, lib.tmp.Join("lib"));
  std::filesystem::remove_all(lib.tmp.Join("lib"));
  auto records = scanOnce(lib, lib.tmp.Join("lib"));
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back()["phase"], "error");
  EXPECT_NE(records.back()["error"].get<std::string>().find("no such file"), std::string::npos);
  EXPECT_EQ(lib.Int("SELECT COUNT(*) FROM samples"), 1);
}

// A watched folder whose own name starts with a dot yields no files, although a.wav lies inside
// it.
TEST(ScanFolder, DottedWatchedFolderYieldsNothing) {
  Library lib;
  lib.tmp.WriteFile(".lib/a.wav", "a");
  EXPECT_EQ(finalCounts(scanOnce(lib, lib.tmp.Join(".lib"))).found, 0);
}

// The trailing "//" and "/./" clean to the same path, so the second add finds the same folder row,
// skips the file and keeps its id.
TEST(ScanFolder, StoredPathsAreCleanedSoRescansMatch) {
  Library lib;
  lib.tmp.WriteFile("lib/a.wav", "a");
  scanOnce(lib, lib.tmp.Join("lib") + "//");
  auto before = ids(lib);
  auto again = finalCounts(scanOnce(lib, lib.tmp.Join("lib") + "/./"));
  EXPECT_EQ(again.skipped, 1);
  EXPECT_EQ(ids(lib), before);
  EXPECT_EQ(lib.Int("SELECT COUNT(*) FROM folders"), 1);
}

// 1,234 files, spread round-robin over seven subfolders; the final counts must cover every file
// however the scan groups its writes.
TEST(ScanFolder, BatchesOf500AndTheFinalCounts) {
  Library lib;
  for (int i = 0; i < 1234; ++i) lib.tmp.WriteFile("lib/d" + std::to_string(i % 7) + "/f" + std::to_string(i) + ".wav", std::to_string(i));
  auto c = finalCounts(scanOnce(lib, lib.tmp.Join("lib")));
  EXPECT_EQ(c.added, 1234);
  EXPECT_EQ(c.found, 1234);
  EXPECT_EQ(lib.Int("SELECT COUNT(*) FROM samples"), 1234);
}

// Runs as an unprivileged user: the test program runs itself again under
// setpriv when it is root, since root reads any folder.
void unreadableCases() {
  Library lib;
  lib.tmp.WriteFile("lib/a.wav", "a");
  lib.tmp.WriteFile("lib/locked/b.wav", "b");
  auto first = finalCounts(scanOnce(lib, lib.tmp.Join("lib")));
  ASSERT_EQ(first.added, 2);
  // Locking a subfolder makes the walk incomplete, so a.wav's disappearance must not remove its
  // row: both rows stay.
  ASSERT_EQ(::chmod(lib.tmp.Join("lib/locked").c_str(), 0), 0);
  std::filesystem::remove(lib.tmp.Join("lib/a.wav"));
  auto second = finalCounts(scanOnce(lib, lib.tmp.Join("lib")));
  EXPECT_EQ(second.removed, 0) << "an incomplete walk removes nothing";
  EXPECT_EQ(lib.Int("SELECT COUNT(*) FROM samples"), 2);

  // Locking the root itself makes the whole scan fail with a permission error, again keeping both
  // rows.
  ASSERT_EQ(::chmod(lib.tmp.Join("lib").c_str(), 0), 0);
  auto records = scanOnce(lib, lib.tmp.Join("lib"));
  ASSERT_FALSE(records.empty());
  EXPECT_EQ(records.back()["phase"], "error");
  EXPECT_NE(records.back()["error"].get<std::string>().find("permission denied"), std::string::npos);
  EXPECT_EQ(lib.Int("SELECT COUNT(*) FROM samples"), 2);
  ::chmod(lib.tmp.Join("lib").c_str(), 0755);
  ::chmod(lib.tmp.Join("lib/locked").c_str(), 0755);
}

TEST(ScanFolder, UnreadableFoldersRemoveNothing) {
  // Root reads a folder whatever its mode, so as root the test runs only itself again as nobody
  // under setpriv and checks that the child passed.
  if (::geteuid() != 0) {
    unreadableCases();
    return;
  }
  char self[4096];
  // readlink does not terminate the text; one byte is kept free for the terminator written below.
  ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  process::Command cmd;
  cmd.argv = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", std::string(self),
              "--gtest_filter=ScanFolder.UnreadableFoldersRemoveNothing"};
  // The child works in /tmp and makes its temporary folders there, where the unprivileged user can
  // write.
  cmd.dir = "/tmp";
  cmd.env = {{"TMPDIR", "/tmp"}};
  auto out = process::Run(Background(), cmd);
  ASSERT_TRUE(out) << out.error().Message();
  EXPECT_TRUE(out->Success()) << out->stdout_text << out->stderr_text;
  // The PASSED line guards against a child that exits successfully without running the test, as
  // when the filter matches nothing.
  EXPECT_NE(out->stdout_text.find("[  PASSED  ] 1 test"), std::string::npos) << out->stdout_text;
}

}  // namespace
}  // namespace mt::library

namespace mt::library {
namespace {

// Three generated audio files whose names carry a tempo and a key: the two files under "Bass Loops
// 124 BPM" should get bpm 124 from the name, and "Bass Am.wav" should get A minor, before one
// analysis run starts; RescanAll afterwards must keep every id.
TEST(Library, SoxFolderIsScannedEnrichedAndCountedAndARescanKeepsIds) {
  Library lib;
  testsupport::Sox(lib.tmp.Join("pack/Bass Loops 124 BPM/Bass Am.wav"));
  testsupport::Sox(lib.tmp.Join("pack/Bass Loops 124 BPM/Bass C.aiff"));
  testsupport::Sox(lib.tmp.Join("pack/One Shots/Kick.flac"));
  std::atomic<int> analyses{0};
  RunBodies bodies;
  bodies.analyze = [&](const Context&) { ++analyses; };
  lib.svc->SetRunBodies(bodies);
  auto records = scanOnce(lib, lib.tmp.Join("pack"));
  ASSERT_GE(records.size(), 3u);
  EXPECT_EQ(records.front()["phase"], "walking");
  EXPECT_EQ(records.back()["phase"], "done");
  EXPECT_EQ(records.back()["added"], 3);
  // The analysis run starts on a task after the scan completes, so the counter is polled rather
  // than read once.
  ASSERT_TRUE(testsupport::Eventually([&] { return analyses.load() == 1; }));
  // Enriched from names before the analysis run was started.
  EXPECT_EQ(lib.Int("SELECT COUNT(*) FROM samples WHERE bpm_source='name' AND bpm=124"), 2);
  EXPECT_EQ(lib.Int("SELECT COUNT(*) FROM samples WHERE key_source='name' AND musical_key='A' AND scale='minor'"), 1);
  auto list = lib.svc->ListFolders();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].SampleCount, 3);
  auto before = ids(lib);
  ASSERT_TRUE(lib.svc->RescanAll());
  // The recorder was not cleared, so the rescan's scan-complete is the second one recorded.
  ASSERT_TRUE(lib.rec.WaitFor(kScanComplete, 2));
  EXPECT_EQ(ids(lib), before);
}

}  // namespace
}  // namespace mt::library
