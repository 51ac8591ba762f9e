// The embedded text tags of one audio file, as the analysis engine reads
// them. An empty text means the file carries no such tag. In-process only.
#pragma once

#include <string>

namespace mt::db {

struct SampleMetadata {
  std::string Artist;
  std::string Album;
  std::string Title;
  std::string Track;
  std::string Year;
  std::string Comment;
  std::string Genre;
  std::string Label;

  bool operator==(const SampleMetadata&) const = default;
};

}  // namespace mt::db
