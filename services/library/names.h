// Key and tempo of samples read from their file and folder names, before
// any analysis: the parts of the name enrichment that need no database.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "services/db/work_queues.h"

namespace mt::library {

// One enrichment per target, in order. Consecutive targets with the same
// relative folder are inferred together, as one folder.
std::vector<db::NameEnrichment> enrichTargets(const std::vector<db::EnrichTarget>& targets);

// The folder names of a relative folder, outermost first: leading and
// trailing "/" removed, empty names between two separators kept.
std::vector<std::string> splitRelPathSegments(std::string_view rel);

}  // namespace mt::library
