// The usual sample folders of other music tools below the home folder, for
// the settings page to offer as sample folders. Nothing inside them is read
// and nothing is stored.
#pragma once

#include <string>
#include <vector>

namespace mt::json {
class Writer;
}

namespace mt::library {

struct ThirdPartyLibrary {
  std::string Name;
  std::string Path;
  bool Exists = false;
};

void WriteValue(json::Writer& w, const ThirdPartyLibrary& l);

// The six places, in display order, each with Exists false.
std::vector<ThirdPartyLibrary> candidateLibraries(const std::string& home);

}  // namespace mt::library
