// The records of the searches by sound and of the duplicate finder. The
// operations are methods of DB (db.h).
#pragma once

#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/errors.h"
#include "services/db/emb_index.h"
#include "services/db/samples.h"

namespace mt::json {
class Writer;
}

namespace mt::db {

// One found sample with its weighted cosine distance (0..2) and 1 - distance.
struct SimilarResult {
  Sample S;
  double Distance = 0;
  double Score = 0;
};

// One content hash stored more than once, its samples in path order.
struct DuplicateGroup {
  std::string Hash;
  std::vector<Sample> Samples;
};

void WriteValue(json::Writer& w, const SimilarResult& r);
void WriteValue(json::Writer& w, const DuplicateGroup& g);

// {"k", "timbreWeight", "rhythmWeight", "pitchWeight"}; missing or null keys
// are zero values (the defaults of the searches).
Result<void> FromJSON(const nlohmann::json& j, SimilarOpts& o);

}  // namespace mt::db
