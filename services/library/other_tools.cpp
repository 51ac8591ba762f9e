/*
 * Lists six places below the home folder where other music tools keep samples, and reports which
 * of them exist. candidateLibraries builds the paths with Exists false. DetectThirdPartyLibraries
 * fills Exists for each one, and WriteValue writes each entry as name, path and exists.
 */
#include "services/library/other_tools.h"

#include "base/files.h"
#include "base/json.h"
#include "base/paths.h"
#include "services/library/service.h"

namespace mt::library {

void WriteValue(json::Writer& w, const ThirdPartyLibrary& l) {
  w.BeginObject();
  w.Field("name", l.Name);
  w.Field("path", l.Path);
  w.Field("exists", l.Exists);
  w.EndObject();
}

std::vector<ThirdPartyLibrary> candidateLibraries(const std::string& home) {
  const std::string docs = paths::Join(home, "Documents");
  return {
      {"Splice", paths::Join(home, "Splice"), false},
      {"Splice Sounds", paths::Join(home, "Splice", "sounds"), false},
      {"Loopcloud", paths::Join(docs, "Loopcloud"), false},
      {"Ableton User Library", paths::Join(docs, "Ableton", "User Library", "Samples"), false},
      {"Native Instruments", paths::Join(docs, "Native Instruments"), false},
      {"AKAI MPC", paths::Join(docs, "MPC"), false},
  };
}

Result<std::vector<ThirdPartyLibrary>> Service::DetectThirdPartyLibraries() {
  auto home = paths::HomeDir();
  // Without a home folder the whole detection fails, and no entries are returned.
  if (!home) return Fail(home.error());
  auto out = candidateLibraries(*home);
  // Exists is true only for a directory; a plain file at that path counts as absent.
  for (auto& l : out) l.Exists = files::IsDir(l.Path);
  return out;
}

}  // namespace mt::library
