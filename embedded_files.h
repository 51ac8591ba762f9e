// The user interface's files, compiled into the program at build time (no
// file is read from disk at run time).
#pragma once

#include <map>
#include <span>
#include <string>
#include <string_view>

#include "base/errors.h"

namespace mt::app {

struct EmbeddedFile {
  std::string_view path;  // "frontend/dist/index.html"
  std::string_view data;
};

// Every file the build found under frontend/dist (generated source); empty
// when the interface was not built.
std::span<const EmbeddedFile> EmbeddedFrontendFiles();

// The files below `dir`, keyed by their path inside it ("index.html",
// "assets/index-1a2b.js"). Fails when `dir` holds no file.
using AssetFiles = std::map<std::string, std::string_view, std::less<>>;
Result<AssetFiles> ScopeAssets(std::span<const EmbeddedFile> files, std::string_view dir);

}  // namespace mt::app
