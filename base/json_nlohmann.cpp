/*
 * Turns nlohmann::json and nlohmann::ordered_json values into Writer calls, so they come out by
 * the Writer's rules. WriteOne writes one scalar, or begins a container and reports that it did.
 * WriteValue walks each opened container with its own stack of iterators, adding keys and closing
 * containers as they run out. Encode runs that walk on a fresh Writer and takes the text.
 */
#include "base/json_nlohmann.h"

#include <cstdint>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace mt::json {

namespace {

// Base64 with '=' padding, the form Go writes for a []byte. For example, the bytes 0x01 0x02 give
// v = 0x010200, which encodes as "AQI=".
std::string Base64(const std::vector<std::uint8_t>& bytes) {
  static constexpr char kAlphabet[] =
      "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const uint32_t v = uint32_t(bytes[i]) << 16 | uint32_t(bytes[i + 1]) << 8 | bytes[i + 2];
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += kAlphabet[(v >> 6) & 63];
    out += kAlphabet[v & 63];
  }
  // One or two bytes are left over. The missing bytes count as zero, and '=' fills the places they
  // would have taken.
  if (const size_t rest = bytes.size() - i; rest > 0) {
    uint32_t v = uint32_t(bytes[i]) << 16;
    if (rest == 2) v |= uint32_t(bytes[i + 1]) << 8;
    out += kAlphabet[v >> 18];
    out += kAlphabet[(v >> 12) & 63];
    out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
    out += '=';
  }
  return out;
}

// Writes a scalar, or opens a container and answers true.
template <class J>
bool WriteOne(Writer& w, const J& v) {
  using nlohmann::detail::value_t;
  switch (v.type()) {
    case value_t::object:
      w.BeginObject();
      return true;
    case value_t::array:
      w.BeginArray();
      return true;
    case value_t::string:
      w.String(v.template get_ref<const typename J::string_t&>());
      return false;
    case value_t::boolean:
      w.Bool(v.template get<bool>());
      return false;
    case value_t::number_integer:
      w.Int(v.template get<typename J::number_integer_t>());
      return false;
    case value_t::number_unsigned:
      w.Uint(v.template get<typename J::number_unsigned_t>());
      return false;
    case value_t::number_float:
      w.Float64(v.template get<typename J::number_float_t>());
      return false;
    case value_t::binary:
      w.String(Base64(v.get_binary()));
      return false;
    case value_t::null:
    // A discarded value has no JSON form, so it is written as null like a null value.
    case value_t::discarded:
    default:
      w.Null();
      return false;
  }
}

}  // namespace

// Uses a heap stack instead of recursion, so deep nesting cannot overflow the call stack.
template <NlohmannValue J>
void WriteValue(Writer& w, const J& v) {
  struct Open {
    const J* container;
    typename J::const_iterator next;
  };
  if (!WriteOne(w, v)) return;
  std::vector<Open> stack;
  stack.push_back({&v, v.cbegin()});
  while (!stack.empty()) {
    Open& top = stack.back();
    if (top.next == top.container->cend()) {
      if (top.container->is_object()) {
        w.EndObject();
      } else {
        w.EndArray();
      }
      stack.pop_back();
      continue;
    }
    auto it = top.next++;
    // Keys follow the container's own iteration order; the Writer does not sort them.
    if (top.container->is_object()) w.Key(it.key());
    const J& child = *it;
    // push_back may reallocate the stack and invalidate `top`. This is safe because `top.next` was
    // already advanced.
    if (WriteOne(w, child)) stack.push_back({&child, child.cbegin()});  // `top` is not used after this
  }
}

template <NlohmannValue J>
std::string Encode(const J& v, Layout layout) {
  Writer w(layout);
  WriteValue(w, v);
  // Status is not checked here, so a NaN or an infinity is left as null without any error.
  return w.Take();
}

template void WriteValue<nlohmann::json>(Writer&, const nlohmann::json&);
template void WriteValue<nlohmann::ordered_json>(Writer&, const nlohmann::ordered_json&);
template std::string Encode<nlohmann::json>(const nlohmann::json&, Layout);
template std::string Encode<nlohmann::ordered_json>(const nlohmann::ordered_json&, Layout);

}  // namespace mt::json
