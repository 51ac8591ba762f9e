// The one JSON writer of the program. Every bound-call result, event payload,
// settings file and tool result is written through a Writer, so that all of
// them follow the output of Go's encoding/json (json.Marshal, and
// json.MarshalIndent(v, "", "  ") for the indented layout) byte for byte:
//
//   - record fields come out in the order the caller writes them; map keys
//     (SortedObject, or Value/Field of a map) sorted by bytes;
//   - strings: `"` and `\` escaped, \n \r \t in their short forms, the other
//     bytes below 0x20 as \u00XX, <, > and & as \u003c \u003e \u0026, U+2028
//     and U+2029 as \u2028 \u2029, each invalid UTF-8 byte as \ufffd, every
//     other rune as its raw UTF-8 bytes;
//   - numbers: integers in decimal; float64 and float32 values as the
//     shortest text that reads back as the same value of their own type, in
//     fixed notation for 1e-6 <= |x| < 1e21 and for zero ("-0" for negative
//     zero), in exponent notation otherwise ("1e-7", "1.5e+21"), never with a
//     trailing ".0" (3.0 -> "3", 0.1f -> "0.1");
//   - compact: no white space at all. Indented: each member and element on
//     a line of its own, two blanks per level, "key": value, {} and [] for
//     empty containers on one line, no line end after the last character.
//
// Where Go's encoder fails (a NaN or infinite number, invalid pre-encoded
// JSON), the Writer writes null in place of the value, goes on, and keeps the
// first such failure in Status() for the callers whose contract makes
// it an error (the tool results). Whatever a Writer produces is valid UTF-8
// and valid JSON once its containers are closed.
//
// Life cycle: a Writer holds one JSON value. Begin/End calls nest; inside an
// object each member is Key(...) followed by exactly one value (or a
// container); Take() hands the text out and leaves the Writer empty for the
// next value. Using it out of that order (a value in an object without a Key,
// a Key in an array, an End that does not match, a second top-level value,
// Take() with a container still open) is a programming error: the Writer
// prints what went wrong to standard error and aborts, in every build type.
//
// Conversion from nlohmann::json values is in base/json_nlohmann.h.
#pragma once

#include <algorithm>
#include <concepts>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ranges>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "base/errors.h"

namespace mt::json {

enum class Layout {
  kCompact,   // json.Marshal
  kIndented,  // json.MarshalIndent(v, "", "  ")
};

// Appends s as a JSON string (with its quotes) by the rules above.
void AppendString(std::string& out, std::string_view s);
// s as a JSON string, with its quotes.
std::string QuoteString(std::string_view s);

// The text of a number as the Writer writes it; "null" for NaN and the
// infinities.
std::string FormatFloat64(double v);
std::string FormatFloat32(float v);

class Writer;

namespace detail {
// A type with its own writer: a function WriteValue(Writer&, const T&) found
// by argument-dependent lookup (declared beside T, or in mt::json). Declare it
// for exactly T: a WriteValue that also accepts types converting to T would
// capture those too (base/json_nlohmann.h uses a constrained template).
template <class T>
concept CustomValue = requires(Writer& w, const T& v) { WriteValue(w, v); };
// An nlohmann::basic_json (without naming it: base/json_nlohmann.h gives its
// WriteValue). Kept out of the text and range overloads, which it would
// otherwise match through its conversions and iterators.
template <class T>
concept NlohmannLike = requires {
  typename T::object_t;
  typename T::array_t;
  typename T::number_float_t;
  typename T::json_pointer;
};
// The character types. A char is far more often a mistake than a number,
// so none of them is written as a number; int8_t and uint8_t (signed and
// unsigned char) are numbers.
template <class T>
concept CharLike =
    std::same_as<std::remove_cv_t<T>, char> || std::same_as<std::remove_cv_t<T>, wchar_t> ||
    std::same_as<std::remove_cv_t<T>, char8_t> || std::same_as<std::remove_cv_t<T>, char16_t> ||
    std::same_as<std::remove_cv_t<T>, char32_t>;
template <class T>
concept Integer = std::integral<T> && !std::same_as<std::remove_cv_t<T>, bool> && !CharLike<T>;
// Elements of a byte list. Go writes a []byte as a base64 text, not as a
// list of numbers: such lists are refused, for the caller to choose.
template <class T>
concept ByteLike =
    std::same_as<std::remove_cv_t<T>, char> || std::same_as<std::remove_cv_t<T>, signed char> ||
    std::same_as<std::remove_cv_t<T>, unsigned char> || std::same_as<std::remove_cv_t<T>, std::byte>;
template <class T>
concept TextLike =
    std::convertible_to<const T&, std::string_view> && !CustomValue<T> && !NlohmannLike<T>;
// A range whose elements are key/value pairs with text keys: written as an
// object with sorted keys.
template <class R>
concept MapRange = std::ranges::input_range<const R> && !CustomValue<R> && !NlohmannLike<R> &&
                   requires(std::ranges::range_reference_t<const R> e) {
                     { e.first } -> std::convertible_to<std::string_view>;
                     e.second;
                   };
// The type of the values of a MapRange.
template <class R>
using MappedType =
    std::remove_cvref_t<decltype(std::declval<std::ranges::range_reference_t<const R>>().second)>;
// Any other range but a text or a list of bytes: written as an array.
template <class R>
concept ListRange = std::ranges::input_range<const R> && !CustomValue<R> && !NlohmannLike<R> &&
                    !TextLike<R> && !MapRange<R> && !ByteLike<std::ranges::range_value_t<const R>>;
// W can write an E by Value (W is always Writer; a parameter so that the
// check waits until Writer is complete).
template <class W, class E>
concept WritableBy = requires(W& w, const E& e) { w.Value(e); };
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
}  // namespace detail

class Writer {
 public:
  explicit Writer(Layout layout = Layout::kCompact) : layout_(layout) {}

  // ---- Structure.
  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // The key of the next object member; the member's value must follow.
  void Key(std::string_view key);

  // ---- Scalars.
  void String(std::string_view v);
  void Int(int64_t v);
  void Uint(uint64_t v);
  void Float64(double v);
  void Float32(float v);
  void Bool(bool v);
  void Null();

  // Inserts one pre-encoded JSON value, as Go does for a json.RawMessage:
  // the text must be exactly one valid JSON value (white space around it
  // allowed, nesting at most 10000 deep). Its tokens are kept as they are
  // (numbers unchanged, string escapes unchanged), its white space is redone
  // in this Writer's layout, and inside its strings <, >, &, U+2028 and
  // U+2029 are escaped and invalid UTF-8 bytes become \ufffd. Invalid text is
  // written as null, recorded in Status() and answered with false.
  bool Raw(std::string_view json);

  // ---- Values by type (what Field, Array and SortedObject write).
  void Value(std::string_view v) { String(v); }
  void Value(const std::string& v) { String(v); }
  // A null pointer is written as null, as Go writes a nil *string.
  void Value(const char* v) {
    if (v == nullptr) {
      Null();
    } else {
      String(v);
    }
  }
  void Value(bool v) { Bool(v); }
  void Value(double v) { Float64(v); }
  void Value(float v) { Float32(v); }
  void Value(std::nullptr_t) { Null(); }
  template <detail::Integer T>
  void Value(T v) {
    if constexpr (std::is_signed_v<T>) {
      Int(static_cast<int64_t>(v));
    } else {
      Uint(static_cast<uint64_t>(v));
    }
  }
  template <detail::CharLike T>
  void Value(T) = delete;  // write a text, or cast to an integer
  // An absent optional is null (Go's nil pointer); see OptionalField to
  // leave the member out instead.
  template <class T>
  void Value(const std::optional<T>& v) {
    if (v) {
      Value(*v);
    } else {
      Null();
    }
  }
  // A list: an array ([] when empty; see ArrayOrNullField for null).
  template <detail::ListRange R>
    requires detail::WritableBy<Writer, std::ranges::range_value_t<const R>>
  void Value(const R& list) {
    Array(list);
  }
  // A map: an object with its keys sorted by bytes.
  template <detail::MapRange R>
    requires detail::WritableBy<Writer, detail::MappedType<R>>
  void Value(const R& map) {
    SortedObject(map);
  }
  // A type with its own WriteValue (records, nlohmann values).
  template <detail::CustomValue T>
  void Value(const T& v) {
    WriteValue(*this, v);
  }
  template <detail::NlohmannLike T>
    requires(!detail::CustomValue<T>)
  void Value(const T&) {
    static_assert(sizeof(T) == 0, "include base/json_nlohmann.h to write nlohmann values");
  }

  // ---- Object members.
  template <class T>
  void Field(std::string_view key, const T& v) {
    Key(key);
    Value(v);
  }
  // Overloads that keep a string literal a string (not a bool) and take
  // nullptr.
  void Field(std::string_view key, const char* v) {
    Key(key);
    Value(v);
  }
  void Field(std::string_view key, std::nullptr_t) {
    Key(key);
    Null();
  }
  // The member only when v holds a value (a Go pointer field with
  // omitempty, or an optional record field).
  template <class T>
  void OptionalField(std::string_view key, const std::optional<T>& v) {
    if (v) Field(key, *v);
  }
  // The member only when v is not empty in Go's omitempty sense: not "",
  // not 0 (nor -0.0), not false, not an absent optional, not an empty list
  // or map.
  template <class T>
  void OmitEmptyField(std::string_view key, const T& v) {
    if (!IsEmptyValue(v)) Field(key, v);
  }
  void OmitEmptyField(std::string_view key, const char* v) {
    if (v != nullptr && *v != '\0') Field(key, v);
  }
  // A list member written as null when the list is empty, as Go writes a nil
  // slice (Field writes [] for an empty list).
  template <detail::ListRange R>
  void ArrayOrNullField(std::string_view key, const R& list) {
    Key(key);
    if (std::ranges::empty(list)) {
      Null();
    } else {
      Array(list);
    }
  }

  // ---- Lists and maps.
  // An array of the elements of `list`, each written by Value.
  template <class R>
  void Array(const R& list) {
    BeginArray();
    for (const auto& e : list) Value(e);
    EndArray();
  }
  // An array, each element written by write(*this, element).
  template <class R, class Fn>
  void Array(const R& list, Fn&& write) {
    BeginArray();
    for (const auto& e : list) write(*this, e);
    EndArray();
  }
  // An object of the key/value pairs of `entries` (a std::map, an
  // unordered_map, a vector of pairs, ...) with the keys in ascending byte
  // order ("B" < "a" < "z" < "é"), each value written by Value. Equal keys
  // are written in their order in `entries`; callers keep keys unique.
  // `entries` must hold its elements (a container, not a view that makes
  // them on the fly): the sort keeps pointers to them.
  template <class R>
  void SortedObject(const R& entries) {
    SortedObject(entries, [](Writer& w, const auto& v) { w.Value(v); });
  }
  // The same, each value written by write(*this, value).
  template <class R, class Fn>
  void SortedObject(const R& entries, Fn&& write) {
    using Entry = std::remove_reference_t<std::ranges::range_reference_t<const R>>;
    std::vector<const Entry*> order;
    for (const auto& e : entries) order.push_back(&e);
    std::stable_sort(order.begin(), order.end(), [](const Entry* a, const Entry* b) {
      return std::string_view(a->first) < std::string_view(b->first);
    });
    BeginObject();
    for (const Entry* e : order) {
      Key(std::string_view(e->first));
      write(*this, e->second);
    }
    EndObject();
  }

  // ---- Result.
  // The text written so far.
  const std::string& str() const { return out_; }
  // Hands out the text and empties the Writer (same layout, Status cleared).
  // No container may be open; an unused Writer gives "".
  std::string Take();
  // Take(), or the error of Status() when a value was refused (the Writer is
  // emptied either way): the encoder of results whose contract fails on
  // a NaN, as Go's json.Marshal does.
  Result<std::string> TakeStrict();
  // True when one whole value has been written.
  bool Complete() const { return done_ && stack_.empty(); }
  Layout layout() const { return layout_; }
  // Ok, or the first value that Go's encoder would have refused, with Go's
  // message where it has one: "json: unsupported value: NaN" ("+Inf",
  // "-Inf"); "json: invalid raw JSON value" for Raw.
  Result<void> Status() const;

 private:
  struct Frame {
    bool object;
    bool has_items = false;
    bool after_key = false;  // objects: a Key was written, its value is due
  };

  template <class T>
  static bool IsEmptyValue(const T& v) {
    if constexpr (detail::IsOptional<T>::value) {
      return !v.has_value();
    } else if constexpr (detail::CustomValue<T>) {
      static_assert(sizeof(T) == 0, "OmitEmptyField: no emptiness for a type with its own WriteValue");
      return false;
    } else if constexpr (detail::TextLike<T>) {
      return std::string_view(v).empty();
    } else if constexpr (std::same_as<T, bool>) {
      return !v;
    } else if constexpr (std::is_arithmetic_v<T>) {
      return v == 0;
    } else if constexpr (std::ranges::range<const T>) {
      return std::ranges::empty(v);
    } else {
      static_assert(sizeof(T) == 0, "OmitEmptyField: no emptiness for this type");
      return false;
    }
  }

  void BeforeValue(const char* what);
  void BeginKey();
  void EndKey();
  bool CopyRawString(std::string_view s, size_t& i);
  void Open(bool object);
  void Close(bool object);
  void NewLine(size_t depth);
  void Misuse(const char* what) const;
  void NoteProblem(std::string message);
  bool RawValue(std::string_view s);

  Layout layout_;
  std::string out_;
  std::vector<Frame> stack_;
  bool done_ = false;  // a top-level value has been started
  std::optional<std::string> problem_;
};

}  // namespace mt::json
