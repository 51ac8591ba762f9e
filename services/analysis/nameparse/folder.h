// Key and tempo of every file of one folder, from the file names and the
// folder's own path segments together. Trust runs in a fixed order: the
// file's own name, then the folder segments, then what the folder's names
// agree on (a lone number most files share, lone notes at one position).
// The confidences mark where a value came from; they never reorder trust.
//
// Pure text work, safe from any thread.
#pragma once

#include <string>
#include <vector>

#include "services/analysis/nameparse/file_name.h"

namespace mt::analysis::nameparse {

struct FolderResult {
  KeyResult Key;
  BPMResult BPM;

  bool HasBPM() const { return BPM.BPM > 0; }
  bool HasKey() const { return !Key.Note.empty(); }
  friend bool operator==(const FolderResult&, const FolderResult&) = default;
};

// One result per name, in the order of `names`; `segments` run from the
// outermost folder to the innermost. Never fails; no names, no results.
std::vector<FolderResult> InferFolder(const std::vector<std::string>& names,
                                      const std::vector<std::string>& segments);

}  // namespace mt::analysis::nameparse
