/*
 * Table tests for heuristicTags and folderForMatching. Tags passes fixed values for duration,
 * scale, tempo and ZCR. A changed result can therefore come only from name, folder, key,
 * brightness, attack, RMS or the loop flag. Tags also fails the test when the returned list holds
 * a duplicate.
 */
#include "services/ai/heuristics.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace mt::ai {
namespace {

using Set = std::set<std::string>;

struct Sample {
  std::string name, folder, key;
  double brightness = 0, attack = 0, rms = 0;
  bool loop = false;
};

Set Tags(const Sample& s) {
  auto v = heuristicTags(s.name, s.folder, 1.5, s.key, "minor", 120, s.brightness, s.attack,
                         s.rms, 0.3, s.loop);
  Set out(v.begin(), v.end());
  EXPECT_EQ(out.size(), v.size()) << "duplicates";
  return out;
}

TEST(HeuristicTags, Table) {
  struct Case {
    const char* what;
    Sample sample;
    Set want;
  };
  // The cases pin the boundaries. 4000 is neither bright nor dark, because both comparisons are
  // strict. An attack of exactly 0.02 or an RMS of exactly 0.1 is not punchy. A brightness of 0
  // adds neither "dark" nor "sub".
  const Case cases[] = {
      {"dark punchy sub one-shot", {"boom.wav", "", "", 200, 0.01, 0.2, false},
       {"one-shot", "dark", "sub", "punchy"}},
      {"terms from name and folder", {"Kick 01.wav", "Drums/808", "", 0, 0, 0, false},
       {"kick", "drum", "808", "one-shot"}},
      {"folder text is lowered", {"x.wav", "HIHATS", "", 0, 0, 0, true}, {"hihat", "loop"}},
      {"a key makes a melody", {"a.wav", "", "C", 0, 0, 0, true}, {"loop", "melody"}},
      {"bright", {"a.wav", "", "", 4001, 0, 0, false}, {"one-shot", "bright"}},
      {"exactly 4000 is neither", {"a.wav", "", "", 4000, 0, 0, false}, {"one-shot"}},
      {"below 900 is dark", {"a.wav", "", "", 899, 0, 0, false}, {"one-shot", "dark"}},
      {"0 is not measured", {"a.wav", "", "", 0, 0.01, 0.5, false}, {"one-shot", "punchy"}},
      {"slow attack is not punchy", {"a.wav", "", "", 0, 0.02, 0.5, false}, {"one-shot"}},
      {"quiet attack is not punchy", {"a.wav", "", "", 0, 0.01, 0.1, false}, {"one-shot"}},
      {"a term named twice counts once", {"loop.wav", "", "", 0, 0, 0, true}, {"loop"}},
  };
  for (const auto& c : cases) EXPECT_EQ(Tags(c.sample), c.want) << c.what;
}

TEST(FolderForMatching, CutsTheHomeFolderAndTheFoldersAboveTheLibrary) {
  struct Case {
    const char *folder, *home, *root, *want;
  };
  // A trailing slash on either path is cleaned away. "/home/richardson" is not inside
  // "/home/richard", since the match must end at a separator. A library root takes precedence over
  // home. A root of "/" leaves the path whole, and an empty folder gives "".
  const Case cases[] = {
      {"/home/richard/Samples/Kicks", "/home/richard", "", "Samples/Kicks"},
      {"/home/richard/Samples/Kicks/", "/home/richard/", "", "Samples/Kicks"},
      {"/home/richard", "/home/richard", "", ""},
      {"/home/richardson/x", "/home/richard", "", "/home/richardson/x"},
      {"/mnt/hard drive/Packs/Techno/Kicks", "/home/tom", "/mnt/hard drive/Packs",
       "Packs/Techno/Kicks"},
      {"/home/tom/Packs", "/home/tom", "/home/tom/Packs", "Packs"},
      {"/elsewhere/x", "/home/tom", "/mnt/lib", "/elsewhere/x"},
      {"/lib/a", "", "/", "/lib/a"},
      {"", "/home/tom", "", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(folderForMatching(c.folder, c.home, c.root), c.want) << c.folder;
  }
}

// With the home folder cut, only "Samples" reaches the matcher, so the tags come from the file
// name and the one-shot flag alone.
TEST(FolderForMatching, TheUsersNameNoLongerTagsEverySample) {
  const std::string folder = folderForMatching("/home/richard/Samples", "/home/richard", "");
  auto v = heuristicTags("clap.wav", folder, 0, "", "", 0, 0, 0, 0, 0, false);
  EXPECT_EQ(Set(v.begin(), v.end()), (Set{"clap", "one-shot"}));
}

}  // namespace
}  // namespace mt::ai
