#include "services/analysis/nameparse/folder.h"

#include <algorithm>
#include <map>

#include "base/utf8.h"
#include "services/analysis/nameparse/internal.h"
#include "services/analysis/nameparse/patterns.h"

namespace mt::analysis::nameparse {
namespace {

constexpr double kFolderConfidence = 0.9;
constexpr double kMajorityConfidence = 0.75;
constexpr double kPositionConfidence = 0.7;
constexpr size_t kMinVoters = 3;

// At least three of `total`, and at least 0.6 of it (in integers, so that
// 3 of 5 counts).
bool Carries(size_t count, size_t total) { return count >= kMinVoters && count * 5 >= total * 3; }

// The folder's key and tempo: the first segment stating each wins, so the
// outermost folder overrides the ones inside it.
DirSignal FolderSignal(const std::vector<std::string>& segments) {
  DirSignal folder;
  for (const std::string& segment : segments) {
    if (folder.BPM.BPM > 0 && !folder.Key.Note.empty()) break;
    DirSignal s = parseDirSignal(segment);
    if (folder.BPM.BPM == 0 && s.BPM.BPM > 0) {
      folder.BPM = {.BPM = s.BPM.BPM, .Confidence = kFolderConfidence};
    }
    if (folder.Key.Note.empty() && !s.Key.Note.empty()) {
      folder.Key = {.Note = s.Key.Note, .Scale = s.Key.Scale, .Confidence = kFolderConfidence};
    }
  }
  return folder;
}

// Lone notes only count when most of them sit at one token position, as in
// "Bass C", "Bass D", "Bass E".
bool NotePositionsAgree(const std::vector<FileResult>& files) {
  std::map<int, size_t> at;
  size_t n = 0;
  for (const FileResult& f : files) {
    if (!f.noteCandidate) continue;
    ++n;
    ++at[f.noteCandidate->pos];
  }
  size_t most = 0;
  for (const auto& [pos, count] : at) most = std::max(most, count);
  return n >= kMinVoters && most * 5 >= n * 3;
}

}  // namespace

DirSignal parseDirSignal(std::string_view segment_text) {
  if (segment_text.empty()) return {};
  std::string buf;
  std::string_view segment = ValidText(segment_text, buf);
  DirSignal s;
  // Only an explicit tempo: a folder named "128" may be anything.
  s.BPM = parseBPM(segment);
  if (!RE2::PartialMatch(segment, FilePatterns().noKey) && !isChordRun(segment)) {
    s.Key = parseKey(segment);
  }
  return s;
}

double majorityBPM(const std::vector<FileResult>& files) {
  std::map<double, size_t> votes;
  size_t voters = 0;
  for (const FileResult& f : files) {
    if (f.HasBPM()) {
      ++votes[f.BPM.BPM];
    } else if (f.bpmCandidate) {
      ++votes[f.bpmCandidate->value];
    } else {
      continue;
    }
    ++voters;
  }
  if (voters < kMinVoters) return 0;
  // Two values can never both hold 0.6 of the votes, so ties do not matter.
  for (const auto& [bpm, count] : votes) {
    if (Carries(count, voters)) return bpm;
  }
  return 0;
}

bool anyModeWord(const std::vector<std::string>& texts) {
  const RE2& mode = FilePatterns().modeWord;
  std::string buf;
  return std::any_of(texts.begin(), texts.end(), [&](const std::string& t) {
    return RE2::PartialMatch(utf8::ToLower(ValidText(t, buf)), mode);
  });
}

std::vector<FolderResult> InferFolder(const std::vector<std::string>& names,
                                      const std::vector<std::string>& segments) {
  std::vector<FolderResult> out;
  if (names.empty()) return out;

  std::vector<FileResult> files;
  files.reserve(names.size());
  for (const std::string& name : names) files.push_back(Parse(name));

  const DirSignal folder = FolderSignal(segments);
  const double majority = majorityBPM(files);
  const bool positions_agree = NotePositionsAgree(files);
  const bool minor_hint = anyModeWord(names);

  out.reserve(files.size());
  for (const FileResult& f : files) {
    FolderResult r;
    if (f.HasBPM()) {
      r.BPM = f.BPM;
    } else if (folder.BPM.BPM > 0) {
      r.BPM = folder.BPM;
    } else if (f.bpmCandidate && majority > 0 && f.bpmCandidate->value == majority) {
      r.BPM = {.BPM = majority, .Confidence = kMajorityConfidence};
    }

    if (f.HasKey()) {
      r.Key = f.Key;
    } else if (!folder.Key.Note.empty()) {
      r.Key = folder.Key;
    } else if (f.noteCandidate && positions_agree) {
      r.Key = {.Note = f.noteCandidate->note,
               .Scale = minor_hint ? std::string(kMinor) : std::string(),
               .Confidence = kPositionConfidence};
    }
    out.push_back(std::move(r));
  }
  return out;
}

}  // namespace mt::analysis::nameparse
