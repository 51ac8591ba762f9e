// Writing nlohmann::json and nlohmann::ordered_json values (what the parser
// gives) through a json::Writer, by the rules of base/json.h: objects of
// nlohmann::json with their keys in ascending byte order (the order its
// std::map keeps), objects of ordered_json in their stored order; integers
// as integers (signed and unsigned), floats by the float64 rule (NaN and
// the infinities as null, recorded in the Writer's Status); strings escaped
// and their invalid UTF-8 replaced; binary values as a base64 string with
// padding, as Go writes a []byte; a discarded value as null. Deep values are
// walked without recursion.
//
// With this header included, Writer::Value, Field and Array take these
// values too (w.Field("args", j)).
#pragma once

#include <concepts>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "base/json.h"

namespace mt::json {

template <class J>
concept NlohmannValue = std::same_as<J, nlohmann::json> || std::same_as<J, nlohmann::ordered_json>;

// Writes v as one value at the Writer's current place. Defined for exactly
// the two types (a template, so that texts, numbers and lists that convert
// to a json implicitly do not come here).
template <NlohmannValue J>
void WriteValue(Writer& w, const J& v);

// v as JSON text in the given layout.
template <NlohmannValue J>
std::string Encode(const J& v, Layout layout = Layout::kCompact);

extern template void WriteValue<nlohmann::json>(Writer&, const nlohmann::json&);
extern template void WriteValue<nlohmann::ordered_json>(Writer&, const nlohmann::ordered_json&);
extern template std::string Encode<nlohmann::json>(const nlohmann::json&, Layout);
extern template std::string Encode<nlohmann::ordered_json>(const nlohmann::ordered_json&, Layout);

}  // namespace mt::json
