// Finding the JSON document inside a model's reply. Models wrap their JSON
// in prose and code fences; these scanners cut the document out as text,
// for the caller to decode. They never decode or rewrite anything.
#pragma once

#include <optional>
#include <string_view>

namespace mt::ai {

// The text from the first `open` to the last `close`, both included, when the
// first comes before the last ("say {\"a\": 1} ok" -> "{\"a\": 1}").
std::optional<std::string_view> SliceOuter(std::string_view text, char open, char close);

// The first balanced JSON object of the text: from the first "{" to the "}"
// that closes it, with braces inside strings (and escaped quotes inside
// them) not counted. nullopt when no "{" is ever closed. When the first
// object is never closed, the scan gives up rather than trying later ones.
std::optional<std::string_view> FirstBalancedObject(std::string_view text);

}  // namespace mt::ai
