/*
 * Tests for the folder side of the library service: which dropped paths become folders, the
 * failure messages, the shell callbacks for pickers, clipboard and reveal, listing, colouring and
 * removing folders, and where third-party libraries are looked for. Scans run while the test goes
 * on, so checks against the database wait first through waitIdle or the event recorder.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "services/filemanager/reveal.h"
#include "services/library/test_support.h"
#include "testing/log_capture.h"

namespace mt::library {
namespace {

using testsupport::Eventually;
using testsupport::Library;

// An access guard that records what it is told and refuses on request.
struct FakeAccess : fileaccess::Access {
  // Set to false to make Allows refuse every path.
  bool allow = true;
  std::vector<std::string> remembered, dropped;
  bool Allows(const std::string&) override { return allow; }
  Result<void> Remember(const std::vector<std::string>& f) override {
    remembered.insert(remembered.end(), f.begin(), f.end());
    return {};
  }
  // Replaces the list rather than appending, so it holds only the latest drop.
  Result<void> RememberDropped(const std::vector<std::string>& p) override {
    dropped = p;
    return {};
  }
};

// Fails the test if scanning has not stopped within the limit of Eventually.
void waitIdle(Library& lib) { ASSERT_TRUE(Eventually([&] { return !lib.svc->IsScanning(); })); }

TEST(ImportPaths, DroppedPathRules) {
  Library lib;
  lib.tmp.WriteFile("drop/Loop.WAV", "a");
  lib.tmp.WriteFile("drop/notes.txt", "t");
  lib.tmp.WriteFile("other/x.flac", "f");
  mt::testing::LogCapture log;
  // Six inputs reduce to two folders: drop, named directly and again through Loop.WAV (an
  // uppercase extension still counts as audio), and other with its trailing "/./" cleaned away.
  // notes.txt, the empty path and the missing path are all skipped.
  auto ids = lib.svc->ImportPaths({lib.tmp.Join("drop"), lib.tmp.Join("drop/Loop.WAV"), lib.tmp.Join("drop/notes.txt"),
                                   "", lib.tmp.Join("missing"), lib.tmp.Join("other") + "/./"});
  ASSERT_TRUE(ids) << ids.error().Message();
  EXPECT_EQ(ids->size(), 2u);
  waitIdle(lib);
  EXPECT_EQ(lib.Int("SELECT COUNT(*) FROM folders"), 2);
  EXPECT_EQ(lib.Int("SELECT COUNT(*) FROM folders WHERE path = '" + lib.tmp.Join("other") + "'"), 1);
  bool skipped_text = false;
  for (const auto& l : log.Lines()) skipped_text |= l.find("skipping non-audio file") != std::string::npos;
  EXPECT_TRUE(skipped_text);

  // The same folder again: its id, and a rescan.
  lib.rec.Clear();
  auto again = lib.svc->ImportPaths({lib.tmp.Join("drop")});
  ASSERT_TRUE(again);
  EXPECT_TRUE(std::find(ids->begin(), ids->end(), again->at(0)) != ids->end());
  EXPECT_TRUE(lib.rec.WaitFor(kScanComplete));
}

TEST(ImportPaths, NothingImportableFailsAndScansNothing) {
  Library lib;
  lib.tmp.WriteFile("a.txt", "t");
  // Each input is skipped (empty, missing, non-audio), so the call fails without starting a scan
  // or sending any event.
  auto r = lib.svc->ImportPaths({"", lib.tmp.Join("nope"), lib.tmp.Join("a.txt")});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().Message(), "no importable folders in dropped paths");
  EXPECT_FALSE(lib.svc->IsScanning());
  EXPECT_TRUE(lib.rec.Events().empty());
}

TEST(Folders, Failures) {
  Library lib;
  FakeAccess access;
  access.allow = false;
  // AddFolder("/x") is refused by the guard before the database is touched; the folder count of
  // zero at the end confirms it.
  auto svc = NewService(lib.db.get(), &access);
  EXPECT_EQ(svc->AddFolder("").error().Message(), "empty path");
  EXPECT_EQ(svc->AddFolder("/x").error().Message(), "sample folder has not been selected through the folder picker");
  EXPECT_EQ(svc->RescanFolder(42).error().Message(), "folder 42 not found");
  EXPECT_EQ(svc->RevealInFinder("").error().Message(), "empty path");
  EXPECT_EQ(svc->RevealInFinder(lib.tmp.Join("gone.wav")).error().Message(),
            "file not found (it may have been moved or deleted): " + lib.tmp.Join("gone.wav"));
  EXPECT_EQ(svc->CopyPath("").error().Message(), "empty path");
  // No Dialogs have been set, so both the clipboard and the picker report that the shell is not
  // initialised.
  EXPECT_NE(svc->CopyPath("/x").error().Message().find("not initialised"), std::string::npos);
  EXPECT_NE(svc->PickFolders().error().Message().find("not initialised"), std::string::npos);
  EXPECT_EQ(lib.Int("SELECT COUNT(*) FROM folders"), 0);
}

TEST(Folders, PickersCopyAndRevealThroughTheShell) {
  Library lib;
  FakeAccess access;
  auto svc = NewService(lib.db.get(), &access);
  std::vector<DialogRequest> asked;
  std::string clip;
  Dialogs d;
  d.pick_folders = [&](const DialogRequest& r) -> Result<std::vector<std::string>> {
    asked.push_back(r);
    return std::vector<std::string>{"/a", "/b"};
  };
  d.pick_file = [&](const DialogRequest& r) -> Result<std::string> {
    asked.push_back(r);
    return Fail("boom");
  };
  d.set_clipboard = [&](std::string_view t) -> Result<void> {
    clip = t;
    return {};
  };
  svc->SetDialogs(d);
  auto picked = svc->PickFolders();
  ASSERT_TRUE(picked);
  EXPECT_EQ(*picked, (std::vector<std::string>{"/a", "/b"}));
  EXPECT_EQ(access.remembered, (std::vector<std::string>{"/a", "/b"}));
  EXPECT_EQ(svc->PickFile().error().Message(), "open dialog: boom");
  // The failed PickFile added nothing to what the guard remembered.
  EXPECT_TRUE(access.remembered.size() == 2);
  ASSERT_EQ(asked.size(), 2u);
  EXPECT_EQ(asked[0].title, "Add sample folders");
  // The expected start directory shows that the fixture's home is tmp/home.
  EXPECT_EQ(asked[0].start_dir, lib.tmp.Join("home"));
  EXPECT_EQ(asked[1].title, "Find similar to file");
  ASSERT_TRUE(svc->CopyPath("/not/there.wav"));
  EXPECT_EQ(clip, "/not/there.wav");

  // A name that begins with "-" reaches the file manager as an absolute path.
  lib.tmp.WriteFile("-x.wav", "a");
  std::string revealed;
  filemanager::SetShell([&](const std::string& p, bool select) -> Result<void> {
    revealed = p;
    EXPECT_TRUE(select);
    return {};
  });
  const auto cwd = std::filesystem::current_path();
  // The working directory moves into tmp so the relative "-x.wav" resolves there, and it is
  // restored right after the call.
  std::filesystem::current_path(lib.tmp.Path());
  EXPECT_TRUE(svc->RevealInFinder("-x.wav"));
  std::filesystem::current_path(cwd);
  // The shell is reset so later tests do not call into this lambda.
  filemanager::SetShell(nullptr);
  EXPECT_EQ(revealed, lib.tmp.Join("-x.wav"));
}

TEST(Folders, ListColourRemove) {
  Library lib;
  lib.tmp.WriteFile("s/a.wav", "a");
  auto id = lib.svc->AddFolder(lib.tmp.Join("s"));
  ASSERT_TRUE(id);
  waitIdle(lib);
  ASSERT_TRUE(lib.svc->SetFolderColor(*id, "#ff0000"));
  auto list = lib.svc->ListFolders();
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].Color, "#ff0000");
  // The count is 1 only because waitIdle let the scan store a.wav.
  EXPECT_EQ((*list)[0].SampleCount, 1);
  ASSERT_TRUE(lib.svc->RemoveFolder(*id));
  EXPECT_EQ(lib.Int("SELECT COUNT(*) FROM samples"), 0);
  // Removing a folder deletes its sample rows, but the file on disk stays.
  EXPECT_TRUE(std::filesystem::exists(lib.tmp.Join("s/a.wav")));
}

TEST(OtherTools, SixPlacesInOrderOnlyFoldersExist) {
  Library lib;
  // Creating home/Splice/sounds makes both Splice entries exist. MPC is a file, not a folder, so
  // AKAI MPC is reported missing.
  lib.tmp.MakeDir("home/Splice/sounds");
  lib.tmp.WriteFile("home/Documents/MPC", "a file, not a folder");
  auto found = lib.svc->DetectThirdPartyLibraries();
  ASSERT_TRUE(found);
  std::vector<std::string> got;
  for (const auto& l : *found) got.push_back(l.Name + (l.Exists ? "+" : "-"));
  EXPECT_EQ(got, (std::vector<std::string>{"Splice+", "Splice Sounds+", "Loopcloud-", "Ableton User Library-",
                                           "Native Instruments-", "AKAI MPC-"}));
  EXPECT_EQ((*found)[3].Path, lib.tmp.Join("home/Documents/Ableton/User Library/Samples"));
  // Without HOME there is no base for any of the places, so detection fails.
  mt::testing::ScopedEnv no_home("HOME", std::nullopt);
  EXPECT_FALSE(lib.svc->DetectThirdPartyLibraries());
}

}  // namespace
}  // namespace mt::library
