/*
 * Unit tests for the JSON Writer and its nlohmann bridge, each comparing exact output text with an
 * expected string. Most cases run a writing lambda through the Compact or Indented helper, which
 * uses a fresh Writer, expects it to hold one finished value and takes its text. The number, raw
 * and status tests build a Writer directly so they can also inspect str(), Status() and
 * TakeStrict(). Static assertions pin down at compile time which C++ types Writer::Value accepts.
 * A death test checks that misordered calls abort with a message naming the misuse.
 */
#include "base/json.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "base/json_nlohmann.h"

namespace mt::json {
namespace {

using namespace std::string_view_literals;

// A record with its own writer, found by argument-dependent lookup.
struct Point {
  int x = 0;
  std::optional<std::string> label;
};
// Writes a Point as an object. When label is nullopt the OptionalField call leaves the key out, so
// Point{1, nullopt} gives {"x":1} in RecordsWithTheirOwnWriteValue.
void WriteValue(Writer& w, const Point& p) {
  w.BeginObject();
  w.Field("x", p.x);
  w.OptionalField("label", p.label);
  w.EndObject();
}

// What the overloads accept, checked at compile time.
template <class T>
concept Writable = requires(Writer& w, const T& v) { w.Value(v); };
// Integers of any width count as numbers, as do records with a WriteValue overload and lists or
// string-keyed maps of them.
static_assert(Writable<int>);
static_assert(Writable<uint8_t>);
static_assert(Writable<Point>);
static_assert(Writable<std::vector<Point>>);
static_assert(Writable<std::map<std::string, Point>>);
static_assert(Writable<nlohmann::json>);
// Characters, and lists of bytes or chars, must not compile as values, so none of them turns into
// a number or an array of numbers by accident.
static_assert(!Writable<char>, "a char is not a number");
static_assert(!Writable<char32_t>);
static_assert(!Writable<std::vector<uint8_t>>, "bytes need a decision");
static_assert(!Writable<std::vector<char>>);
// Only maps with text keys become objects; a map keyed by int has no overload.
static_assert(!Writable<std::map<int, int>>, "map keys are texts");

// Takes the text with Take, which also leaves the Writer empty, as
// TakeEmptiesTheWriterForTheNextValue checks.
std::string Compact(auto&& write) {
  Writer w;
  write(w);
  EXPECT_TRUE(w.Complete());
  return w.Take();
}

// Same as Compact but in Layout::kIndented, whose expected texts use two spaces per level and ": "
// after a key.
std::string Indented(auto&& write) {
  Writer w(Layout::kIndented);
  write(w);
  EXPECT_TRUE(w.Complete());
  return w.Take();
}

// Each case is checked twice, through the free QuoteString and through Writer::String, so the two
// paths must agree byte for byte.
TEST(JsonStringTest, EscapesAsGoEncodingJson) {
  const struct {
    std::string_view name;
    std::string_view text;
    std::string_view want;
  } cases[] = {
      {"empty", "", R"("")"},
      {"plain", "plain text", R"("plain text")"},
      {"quote", R"(a"b)", R"("a\"b")"},
      {"backslash", R"(a\b)", R"("a\\b")"},
      {"slash kept", "a/b", R"("a/b")"},
      {"single quote kept", "it's", R"("it's")"},
      {"short forms", "\n\r\t", R"("\n\r\t")"},
      {"backspace and form feed", "\b\f", R"("\u0008\u000c")"},
      {"other controls", "\0\x01\x1f"sv, R"("\u0000\u0001\u001f")"},
      {"DEL kept", "\x7f", "\"\x7f\""},
      {"html", "<a href='x'>&amp;</a>", R"("\u003ca href='x'\u003e\u0026amp;\u003c/a\u003e")"},
      {"line separator", "a\u2028b", R"("a\u2028b")"},
      {"paragraph separator", "\u2029", R"("\u2029")"},
      {"neighbours of the separators kept", "\u2027\u202a", "\"\u2027\u202a\""},
      {"unicode kept raw", "é€𝄞漢", "\"é€𝄞漢\""},
      {"encoded U+FFFD kept raw", "\xEF\xBF\xBD", "\"\xEF\xBF\xBD\""},
      {"invalid byte", "a\xFFz", R"("a\ufffdz")"},
      {"each invalid byte", "a\xE2\x82z", R"("a\ufffd\ufffdz")"},
      {"surrogate bytes", "\xED\xA0\x80", R"("\ufffd\ufffd\ufffd")"},
      {"latin-1 byte", "caf\xE9", R"("caf\ufffd")"},
      {"cut at the end", "ok\xF0\x9F\x98", R"("ok\ufffd\ufffd\ufffd")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QuoteString(c.text), c.want);
    EXPECT_EQ(Compact([&](Writer& w) { w.String(c.text); }), c.want);
  }
}

TEST(JsonStringTest, KeysAreEscapedLikeValues) {
  EXPECT_EQ(Compact([](Writer& w) {
              w.BeginObject();
              w.Field("<k\xFF>", 1);
              w.EndObject();
            }),
            R"({"\u003ck\ufffd\u003e":1})");
}

struct FloatCase {
  double value;
  std::string_view want;
};

// The expected texts switch from plain decimals to exponent form outside [1e-6, 1e21). 1e20 is
// written with all 21 digits, 1e21 becomes 1e+21, 1e-6 stays 0.000001 and 1e-7 becomes 1e-7, with
// no zero padding in the exponent. The digits are the fewest that read back to the same double, so
// 0.1+0.2 needs 17 significant digits.
TEST(JsonNumberTest, Float64AsGo) {
  const FloatCase cases[] = {
      {0.0, "0"},
      {-0.0, "-0"},
      {1.0, "1"},
      {3.0, "3"},
      {100.0, "100"},
      {-7.0, "-7"},
      {0.1, "0.1"},
      {0.5, "0.5"},
      {-2.5, "-2.5"},
      {0.1 + 0.2, "0.30000000000000004"},
      {12345.678, "12345.678"},
      {9007199254740992.0, "9007199254740992"},
      {1e20, "100000000000000000000"},
      {1.2345678901234568e20, "123456789012345680000"},
      {999999999999999900000.0, "999999999999999900000"},
      {1e21, "1e+21"},
      {1.5e21, "1.5e+21"},
      {-1e21, "-1e+21"},
      {1e100, "1e+100"},
      {1.7976931348623157e308, "1.7976931348623157e+308"},
      {1e-6, "0.000001"},
      {-1e-6, "-0.000001"},
      {0.000001234, "0.000001234"},
      {1e-7, "1e-7"},
      {1.5e-7, "1.5e-7"},
      {-9.9e-7, "-9.9e-7"},
      {1e-10, "1e-10"},
      {1.25e-100, "1.25e-100"},
      {5e-324, "5e-324"},
  };
  // A fresh Writer is used for each case because one Writer takes only a single top-level value
  // (see "second top-level value" in the death test).
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(FormatFloat64(c.value), c.want);
    Writer w;
    w.Float64(c.value);
    EXPECT_EQ(w.Take(), c.want);
  }
}

// The shortest digits are chosen for the float itself, so 0.1f prints as 0.1. The same 1e21 and
// 1e-6 limits as for doubles apply, as 1e20f, 1e21f, 1e-6f and 1e-7f show.
TEST(JsonNumberTest, Float32IsShortestAsFloat32) {
  const struct {
    float value;
    std::string_view want;
  } cases[] = {
      {0.0f, "0"},
      {-0.0f, "-0"},
      {0.1f, "0.1"},
      {0.3f, "0.3"},
      {1.1f, "1.1"},
      {3.0f, "3"},
      {100.0f, "100"},
      {-2.75f, "-2.75"},
      {16777216.0f, "16777216"},
      {1e20f, "100000000000000000000"},
      {1e21f, "1e+21"},
      {3.4028235e38f, "3.4028235e+38"},
      {1e-6f, "0.000001"},
      {1e-7f, "1e-7"},
      {1.5e-7f, "1.5e-7"},
      {1e-45f, "1e-45"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.want);
    EXPECT_EQ(FormatFloat32(c.value), c.want);
    Writer w;
    w.Float32(c.value);
    EXPECT_EQ(w.Take(), c.want);
  }
  // The same value widened is written by the float64 rule.
  EXPECT_EQ(FormatFloat64(double(0.1f)), "0.10000000149011612");
}

// Covers the full 64-bit range in both signs, including INT64_MIN, whose magnitude does not fit in
// int64_t, and UINT64_MAX. Value on uint8_t and int16_t takes the integer path, whereas char does
// not compile at all.
TEST(JsonNumberTest, IntegersInFull) {
  EXPECT_EQ(Compact([](Writer& w) {
              w.BeginArray();
              w.Int(0);
              w.Int(-1);
              w.Int(std::numeric_limits<int64_t>::min());
              w.Int(std::numeric_limits<int64_t>::max());
              w.Uint(std::numeric_limits<uint64_t>::max());
              w.Value(uint8_t{200});
              w.Value(int16_t{-300});
              w.EndArray();
            }),
            "[0,-1,-9223372036854775808,9223372036854775807,18446744073709551615,200,-300]");
}

// NaN and both infinities are written as null without stopping the Writer, so the array still
// closes as [1,null,null]. Status() then holds an error with the given message, TakeStrict()
// returns that error instead of the text, and afterwards Status() is clear again.
TEST(JsonNumberTest, NonFiniteIsNullAndRecorded) {
  const struct {
    double value;
    std::string_view message;
  } cases[] = {
      {std::nan(""), "json: unsupported value: NaN"},
      {std::numeric_limits<double>::infinity(), "json: unsupported value: +Inf"},
      {-std::numeric_limits<double>::infinity(), "json: unsupported value: -Inf"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    EXPECT_EQ(FormatFloat64(c.value), "null");
    // Converting NaN or an infinity to float keeps it non-finite, so Float32 goes through the same
    // null path.
    EXPECT_EQ(FormatFloat32(float(c.value)), "null");
    Writer w;
    w.BeginArray();
    w.Float64(1);
    w.Float64(c.value);
    w.Float32(float(c.value));
    w.EndArray();
    ASSERT_FALSE(w.Status().has_value());
    EXPECT_EQ(w.Status().error().Message(), c.message);
    EXPECT_EQ(w.str(), "[1,null,null]");
    auto strict = w.TakeStrict();
    ASSERT_FALSE(strict.has_value());
    EXPECT_EQ(strict.error().Message(), c.message);
    EXPECT_TRUE(w.Status().has_value()) << "Take clears the status";
  }
}

// One nested value written the same way in both layouts.
void WriteNested(Writer& w) {
  // Covers empty objects and arrays, which stay {} and [] even when indented, an array holding an
  // object, an empty array and null, and a float field after a nested object.
  w.BeginObject();
  w.Field("name", "kit");
  w.Key("tags");
  w.BeginArray();
  w.String("a");
  w.String("b");
  w.EndArray();
  w.Key("empty");
  w.BeginObject();
  w.EndObject();
  w.Key("list");
  w.BeginArray();
  w.EndArray();
  w.Key("nested");
  w.BeginObject();
  w.Key("deep");
  w.BeginArray();
  w.BeginObject();
  w.Field("x", 1);
  w.EndObject();
  w.BeginArray();
  w.EndArray();
  w.Null();
  w.EndArray();
  w.EndObject();
  w.Field("n", 0.5);
  w.EndObject();
}

// Fields keep the order they were written in; nothing is sorted here.
TEST(JsonLayoutTest, CompactHasNoWhiteSpace) {
  EXPECT_EQ(Compact(WriteNested),
            R"({"name":"kit","tags":["a","b"],"empty":{},"list":[],"nested":{"deep":[{"x":1},[],null]},"n":0.5})");
}

// kGolden is a raw string: its line breaks and two-space indents are the expected bytes, and it
// ends without a newline.
TEST(JsonLayoutTest, IndentedMatchesGoMarshalIndent) {
  constexpr std::string_view kGolden = R"({
  "name": "kit",
  "tags": [
    "a",
    "b"
  ],
  "empty": {},
  "list": [],
  "nested": {
    "deep": [
      {
        "x": 1
      },
      [],
      null
    ]
  },
  "n": 0.5
})";
  EXPECT_EQ(Indented(WriteNested), kGolden);
}

// Scalars and empty containers get no line breaks. Only a non-empty container opens new lines, so
// [[]] becomes three lines with the inner [] on its own line.
TEST(JsonLayoutTest, IndentedScalarsAndEmptyContainers) {
  EXPECT_EQ(Indented([](Writer& w) { w.Int(5); }), "5");
  EXPECT_EQ(Indented([](Writer& w) { w.String("x"); }), R"("x")");
  EXPECT_EQ(Indented([](Writer& w) {
              w.BeginObject();
              w.EndObject();
            }),
            "{}");
  EXPECT_EQ(Indented([](Writer& w) {
              w.BeginArray();
              w.EndArray();
            }),
            "[]");
  EXPECT_EQ(Indented([](Writer& w) {
              w.BeginArray();
              w.BeginArray();
              w.EndArray();
              w.EndArray();
            }),
            "[\n  []\n]");
}

// Field chooses how to write by the argument's C++ type. A null const char* writes null just as
// nullptr does, an empty optional writes null and a filled one writes its value, unsigned and
// 64-bit ints stay integers, and 0.1f prints as 0.1 by the float32 rule. The keys run from z down
// to m to show that call order is kept.
TEST(JsonFieldTest, FieldsInCallerOrderWithTypedValues) {
  const std::string text = "str";
  EXPECT_EQ(Compact([&](Writer& w) {
              w.BeginObject();
              w.Field("z", "literal");
              w.Field("y", text);
              w.Field("x", std::string_view("view"));
              w.Field("w", 42);
              w.Field("v", 42u);
              w.Field("u", int64_t{-5});
              w.Field("t", true);
              w.Field("s", false);
              w.Field("r", 2.5);
              w.Field("q", 0.1f);
              w.Field("p", nullptr);
              w.Field("o", static_cast<const char*>(nullptr));
              w.Field("n", std::optional<int>());
              w.Field("m", std::optional<int>(7));
              w.EndObject();
            }),
            R"({"z":"literal","y":"str","x":"view","w":42,"v":42,"u":-5,"t":true,"s":false,)"
            R"("r":2.5,"q":0.1,"p":null,"o":null,"n":null,"m":7})");
}

// OptionalField differs from Field only for an empty optional, whose key is left out entirely. A
// present zero or empty string is still written.
TEST(JsonFieldTest, OptionalFieldLeavesAbsentOut) {
  EXPECT_EQ(Compact([](Writer& w) {
              w.BeginObject();
              w.OptionalField("a", std::optional<int64_t>());
              w.OptionalField("b", std::optional<int64_t>(0));
              w.OptionalField("c", std::optional<std::string>());
              w.OptionalField("d", std::optional<std::string>(""));
              w.OptionalField("e", std::optional<float>(1.5f));
              w.EndObject();
            }),
            R"({"b":0,"d":"","e":1.5})");
}

// The dropped fields are the empty text, the null pointer, numeric zeros including -0.0, false,
// the empty list and the empty map. An optional is dropped only when it holds nothing, so o1 with
// 0 inside stays.
TEST(JsonFieldTest, OmitEmptyFieldAsGoOmitempty) {
  const std::vector<int> none;
  const std::vector<int> some = {1};
  const std::map<std::string, int> no_map;
  EXPECT_EQ(Compact([&](Writer& w) {
              w.BeginObject();
              w.OmitEmptyField("s0", "");
              w.OmitEmptyField("s1", "x");
              w.OmitEmptyField("p0", static_cast<const char*>(nullptr));
              w.OmitEmptyField("t0", std::string());
              w.OmitEmptyField("i0", 0);
              w.OmitEmptyField("i1", -1);
              w.OmitEmptyField("u0", uint64_t{0});
              w.OmitEmptyField("f0", 0.0);
              w.OmitEmptyField("fneg0", -0.0);
              w.OmitEmptyField("f1", 0.25);
              w.OmitEmptyField("g0", 0.0f);
              w.OmitEmptyField("b0", false);
              w.OmitEmptyField("b1", true);
              w.OmitEmptyField("o0", std::optional<int>());
              w.OmitEmptyField("o1", std::optional<int>(0));
              w.OmitEmptyField("l0", none);
              w.OmitEmptyField("l1", some);
              w.OmitEmptyField("m0", no_map);
              w.EndObject();
            }),
            R"({"s1":"x","i1":-1,"f1":0.25,"b1":true,"o1":0,"l1":[1]})");
}

// Field writes an empty list as [], while ArrayOrNullField writes null for an empty list and an
// ordinary array otherwise. Element types keep their own rules: floats by float32, doubles by
// float64 (so 1e21 takes exponent form), strings escaped, nested vectors as nested arrays.
TEST(JsonFieldTest, ListsAsArraysOrNull) {
  const std::vector<std::string> names = {"a", "<b>"};
  const std::vector<std::string> none;
  const std::vector<float> floats = {0.1f, 2.0f};
  const std::vector<double> doubles = {0.1, 1e21};
  const std::vector<std::vector<int>> nested = {{1, 2}, {}};
  EXPECT_EQ(Compact([&](Writer& w) {
              w.BeginObject();
              w.Field("names", names);
              w.Field("empty", none);
              w.ArrayOrNullField("nil", none);
              w.ArrayOrNullField("some", names);
              w.Field("floats", floats);
              w.Field("doubles", doubles);
              w.Field("nested", nested);
              w.EndObject();
            }),
            R"({"names":["a","\u003cb\u003e"],"empty":[],"nil":null,"some":["a","\u003cb\u003e"],)"
            R"("floats":[0.1,2],"doubles":[0.1,1e+21],"nested":[[1,2],[]]})");
}

// Vectors of Point reach Point's WriteValue once per element. Array with a lambda replaces that
// writer and must write exactly one value per element, here x*10.
TEST(JsonFieldTest, RecordsWithTheirOwnWriteValue) {
  const std::vector<Point> points = {{1, std::nullopt}, {2, "two"}};
  EXPECT_EQ(Compact([&](Writer& w) {
              w.BeginObject();
              w.Field("one", points[1]);
              w.Field("all", points);
              w.Key("custom");
              w.Array(points, [](Writer& w, const Point& p) { w.Int(p.x * 10); });
              w.EndObject();
            }),
            R"({"one":{"x":2,"label":"two"},"all":[{"x":1},{"x":2,"label":"two"}],"custom":[10,20]})");
}

// The same ten pairs reach SortedObject and Value from a std::map, an unordered_map and a reversed
// vector of pairs, and all must give one text. The output order therefore comes from the keys'
// bytes, not from the container.
TEST(JsonMapTest, KeysSortedByBytes) {
  // Bytes order: "" < digits < upper case < "_" < lower case < "é" (0xC3).
  const std::map<std::string, int> sorted_map = {{"b", 1}, {"a", 2}, {"B", 3}, {"A", 4}, {"z", 5},
                                                 {"é", 6}, {"_", 7}, {"1", 8}, {"", 9}, {"ab", 10}};
  const std::string want = R"({"":9,"1":8,"A":4,"B":3,"_":7,"a":2,"ab":10,"b":1,"z":5,"é":6})";
  EXPECT_EQ(Compact([&](Writer& w) { w.SortedObject(sorted_map); }), want);
  EXPECT_EQ(Compact([&](Writer& w) { w.Value(sorted_map); }), want);

  // Hash order is unspecified, so this check passes only if Value sorts the keys of an
  // unordered_map.
  const std::unordered_map<std::string, int> hashed(sorted_map.begin(), sorted_map.end());
  EXPECT_EQ(Compact([&](Writer& w) { w.Value(hashed); }), want);

  // The string_view keys point into sorted_map's strings, which outlive every use of pairs here.
  std::vector<std::pair<std::string_view, int>> pairs;
  for (const auto& [k, v] : sorted_map) pairs.emplace_back(k, v);
  std::reverse(pairs.begin(), pairs.end());
  EXPECT_EQ(Compact([&](Writer& w) { w.SortedObject(pairs); }), want);
}

// Map values use their own writers: vector<float> values become arrays and Point values become
// objects. SortedObject sorts a vector of pairs given as q then p, and its lambda form replaces
// the per-value writer. The indented check shows an empty list value staying [] on its key's line.
TEST(JsonMapTest, MapValuesByTypeOrByFunction) {
  const std::map<std::string, std::vector<float>> lists = {{"y", {0.5f}}, {"x", {}}};
  const std::vector<std::pair<std::string, Point>> records = {{"q", {2, std::nullopt}}, {"p", {1, "<"}}};
  EXPECT_EQ(Compact([&](Writer& w) {
              w.BeginObject();
              w.Field("lists", lists);
              w.Key("records");
              w.SortedObject(records);
              w.Key("xs");
              w.SortedObject(records, [](Writer& w, const Point& p) { w.Int(p.x); });
              w.EndObject();
            }),
            R"({"lists":{"x":[],"y":[0.5]},"records":{"p":{"x":1,"label":"\u003c"},"q":{"x":2}},"xs":{"p":1,"q":2}})");
  EXPECT_EQ(Indented([&](Writer& w) { w.SortedObject(lists); }), "{\n  \"x\": [],\n  \"y\": [\n    0.5\n  ]\n}");
}

// Raw parses the text and writes it again in the Writer's layout rather than copying it. White
// space is dropped, while numbers and existing escapes stay as written and keys keep their order.
// '<', '>', '&', raw U+2028/U+2029 and invalid bytes are escaped as String escapes them.
TEST(JsonRawTest, ValidTextIsReformattedToTheLayout) {
  const struct {
    std::string_view name;
    std::string_view raw;
    std::string_view compact;
    std::string_view indented;
  } cases[] = {
      {"scalar", " 5 ", "5", "5"},
      {"numbers kept as written", "[1.0, -0, 2.50e+3, 1E5]", "[1.0,-0,2.50e+3,1E5]",
       "[\n  1.0,\n  -0,\n  2.50e+3,\n  1E5\n]"},
      {"literals", "[true,false,null]", "[true,false,null]", "[\n  true,\n  false,\n  null\n]"},
      {"white space dropped", "{ \"a\" : [ 1 , { } , [ ] ] ,\n\t\"b\" : \"x y\" }", R"({"a":[1,{},[]],"b":"x y"})",
       "{\n  \"a\": [\n    1,\n    {},\n    []\n  ],\n  \"b\": \"x y\"\n}"},
      {"keys not reordered", R"({"b":1,"a":2})", R"({"b":1,"a":2})", "{\n  \"b\": 1,\n  \"a\": 2\n}"},
      {"escapes kept", R"("\u00e9\/\n\"\\")", R"("\u00e9\/\n\"\\")", R"("\u00e9\/\n\"\\")"},
      {"html escaped", R"({"<k>":"a&b"})", R"({"\u003ck\u003e":"a\u0026b"})",
       "{\n  \"\\u003ck\\u003e\": \"a\\u0026b\"\n}"},
      {"separators escaped", "\"\u2028\u2029\"", R"("\u2028\u2029")", R"("\u2028\u2029")"},
      {"invalid bytes replaced", "\"a\xFF\"", R"("a\ufffd")", R"("a\ufffd")"},
      {"backslash before html", R"("\\<")", R"("\\\u003c")", R"("\\\u003c")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Writer compact;
    EXPECT_TRUE(compact.Raw(c.raw));
    EXPECT_EQ(compact.Take(), c.compact);
    Writer indented(Layout::kIndented);
    EXPECT_TRUE(indented.Raw(c.raw));
    // A successful Raw leaves the status clear.
    EXPECT_TRUE(indented.Status().has_value());
    EXPECT_EQ(indented.Take(), c.indented);
  }
}

// A raw value fills the place of one value, after a Key or inside an array. In the indented layout
// its inner lines are indented to the depth where it lands.
TEST(JsonRawTest, RawNestsInsideTheWriter) {
  auto write = [](Writer& w) {
    w.BeginObject();
    w.Key("raw");
    w.Raw(R"({"x":[1,2]})");
    w.Key("list");
    w.BeginArray();
    w.Raw("[]");
    w.Raw("3");
    w.EndArray();
    w.EndObject();
  };
  EXPECT_EQ(Compact(write), R"({"raw":{"x":[1,2]},"list":[[],3]})");
  EXPECT_EQ(Indented(write),
            "{\n  \"raw\": {\n    \"x\": [\n      1,\n      2\n    ]\n  },\n  \"list\": [\n    [],\n    3\n  ]\n}");
}

// Each bad text breaks the grammar in one way: empty or blank text, unbalanced brackets, trailing
// commas, missing separators, unquoted keys, a leading zero, bad number forms, misspelled or
// wrongly cased literals, unterminated strings or strings with control characters, bad escapes,
// and two values in one text. Raw returns false and writes null in the value's place, so the
// container still closes, and Status records the message.
TEST(JsonRawTest, InvalidTextIsNullAndRecorded) {
  const std::string_view bad[] = {
      "",         "  ",           "{",           "}",          "[1,]",       "[1 2]",     R"({"a"})",
      R"({"a":})", R"({"a":1,})", R"({a:1})",    "01",         "-",          "1.",        "1.e5",
      "1e",       "+1",           ".5",          "tru",        "nul",        "True",      "NaN",
      "\"abc",    "\"\x01\"",     R"("\x")",     R"("\u12")",  R"("\u12G4")", "1 2",      "[1] x",
      "'a'",      "[1,{\"a\":]",  "\"a\"\"b\"",
  };
  for (std::string_view raw : bad) {
    SCOPED_TRACE(raw);
    Writer w;
    w.BeginArray();
    w.Int(1);
    EXPECT_FALSE(w.Raw(raw));
    w.Int(2);
    w.EndArray();
    EXPECT_EQ(w.str(), "[1,null,2]");
    ASSERT_FALSE(w.Status().has_value());
    EXPECT_EQ(w.Status().error().Message(), "json: invalid raw JSON value");

    Writer obj(Layout::kIndented);
    obj.BeginObject();
    obj.Key("a");
    EXPECT_FALSE(obj.Raw(raw));
    obj.Field("b", 2);
    obj.EndObject();
    EXPECT_EQ(obj.Take(), "{\n  \"a\": null,\n  \"b\": 2\n}");
  }
  // At the top level a failed Raw still leaves one complete value, the single null.
  Writer top;
  EXPECT_FALSE(top.Raw("[1,"));
  EXPECT_EQ(top.Take(), "null");
}

// 10000 nested arrays are accepted and 10001 rejected, so the limit is exactly 10000 levels. The
// rejected text becomes null.
TEST(JsonRawTest, NestingLimitAsGo) {
  auto nested = [](size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); };
  Writer ok;
  EXPECT_TRUE(ok.Raw(nested(10000)));
  EXPECT_EQ(ok.Take(), nested(10000));
  Writer deep;
  EXPECT_FALSE(deep.Raw(nested(10001)));
  EXPECT_EQ(deep.Take(), "null");
}

// An empty Writer is not Complete, and Take on it gives "". After Take the Writer starts over with
// its layout kept, so it can write the next value.
TEST(JsonWriterTest, TakeEmptiesTheWriterForTheNextValue) {
  Writer w(Layout::kIndented);
  EXPECT_FALSE(w.Complete());
  EXPECT_EQ(w.Take(), "");
  w.BeginArray();
  EXPECT_FALSE(w.Complete());
  w.Int(1);
  w.EndArray();
  EXPECT_TRUE(w.Complete());
  EXPECT_EQ(w.Take(), "[\n  1\n]");
  EXPECT_FALSE(w.Complete());
  EXPECT_EQ(w.str(), "");
  w.Bool(true);
  EXPECT_EQ(w.Take(), "true");
  EXPECT_EQ(w.layout(), Layout::kIndented);
  w.Int(3);
  auto strict = w.TakeStrict();
  ASSERT_TRUE(strict.has_value());
  EXPECT_EQ(*strict, "3");
}

// Each block breaks the call order once and must abort with a message containing the given text: a
// value with no Key in an object, a Key outside an object or twice in a row, a mismatched End,
// EndObject after a dangling Key, two top-level values, Take with a container still open, and Raw
// in an object without a Key. The threadsafe style runs each block in a re-executed child process.
TEST(JsonWriterDeathTest, MisuseAborts) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        Writer w;
        w.BeginObject();
        w.Int(1);
      },
      "misused");
  EXPECT_DEATH(
      {
        Writer w;
        w.BeginArray();
        w.Key("a");
      },
      "Key outside an object");
  EXPECT_DEATH(
      {
        Writer w;
        w.BeginObject();
        w.Key("a");
        w.Key("b");
      },
      "Key after a Key");
  EXPECT_DEATH(
      {
        Writer w;
        w.BeginObject();
        w.EndArray();
      },
      "EndArray without its BeginArray");
  EXPECT_DEATH(
      {
        Writer w;
        w.BeginObject();
        w.Key("a");
        w.EndObject();
      },
      "after a Key without its value");
  EXPECT_DEATH(
      {
        Writer w;
        w.Int(1);
        w.Int(2);
      },
      "second top-level value");
  EXPECT_DEATH(
      {
        Writer w;
        w.BeginArray();
        (void)w.Take();
      },
      "container still open");
  EXPECT_DEATH(
      {
        Writer w;
        w.BeginObject();
        w.Raw("not json");
      },
      "misused");
}

TEST(JsonNlohmannTest, ObjectsSortedByBytesNumbersByType) {
  const auto v = nlohmann::json::parse(
      R"({"b":1,"a":[true,null,2.5,3.0,-4,18446744073709551615,1e21,1e-7,0.1],"A":"<é>","é":{},"_":[],"B":"\u2028"})");
  EXPECT_EQ(Encode(v), R"({"A":"\u003cé\u003e","B":"\u2028","_":[],"a":[true,null,2.5,3,-4,18446744073709551615,)"
                       R"(1e+21,1e-7,0.1],"b":1,"é":{}})");
  EXPECT_EQ(Encode(v, Layout::kIndented), R"({
  "A": "\u003cé\u003e",
  "B": "\u2028",
  "_": [],
  "a": [
    true,
    null,
    2.5,
    3,
    -4,
    18446744073709551615,
    1e+21,
    1e-7,
    0.1
  ],
  "b": 1,
  "é": {}
})");
}

// ordered_json keeps insertion order at every level, so z comes before a and the nested y before
// b; 2.0 prints as 2.
TEST(JsonNlohmannTest, OrderedJsonKeepsItsOrder) {
  nlohmann::ordered_json v;
  v["z"] = 1;
  v["a"] = {{"y", 2.0}, {"b", "x"}};
  v["m"] = nlohmann::ordered_json::array();
  EXPECT_EQ(Encode(v), R"({"z":1,"a":{"y":2,"b":"x"},"m":[]})");
}

// Binary values become padded base64: three bytes give four characters with no padding, two bytes
// give one '=' and one byte gives two. A default json is null, and a NaN element is null with the
// error recorded in Status.
TEST(JsonNlohmannTest, ScalarsAndOddValues) {
  EXPECT_EQ(Encode(nlohmann::json()), "null");
  EXPECT_EQ(Encode(nlohmann::json(-0.0)), "-0");
  EXPECT_EQ(Encode(nlohmann::json(std::numeric_limits<int64_t>::min())), "-9223372036854775808");
  EXPECT_EQ(Encode(nlohmann::json(std::string("a\xFF"))), R"("a\ufffd")");
  EXPECT_EQ(Encode(nlohmann::json::binary({1, 2, 3})), R"("AQID")");
  EXPECT_EQ(Encode(nlohmann::json::binary({0xFF, 0xEE})), R"("/+4=")");
  EXPECT_EQ(Encode(nlohmann::json::binary({0xFB})), R"("+w==")");

  Writer w;
  WriteValue(w, nlohmann::json::array({1.0, std::nan("")}));
  EXPECT_EQ(w.str(), "[1,null]");
  ASSERT_FALSE(w.Status().has_value());
  EXPECT_EQ(w.Status().error().Message(), "json: unsupported value: NaN");
}

// A vector and a std::map of json values are written as an array and an object of those values.
// The parsed inner object {"b":2,"a":1} comes out sorted.
TEST(JsonNlohmannTest, ValuesInsideAWriter) {
  const auto args = nlohmann::json::parse(R"({"k":[1,{"b":2,"a":1}]})");
  const std::vector<nlohmann::json> list = {1, "two"};
  const std::map<std::string, nlohmann::json> by_name = {{"y", nullptr}, {"x", {1}}};
  EXPECT_EQ(Compact([&](Writer& w) {
              w.BeginObject();
              w.Field("args", args);
              w.Field("list", list);
              w.Field("map", by_name);
              w.Field("plain", 5);  // an int stays an int, not a json
              w.EndObject();
            }),
            R"({"args":{"k":[1,{"a":1,"b":2}]},"list":[1,"two"],"map":{"x":[1],"y":null},"plain":5})");
}

// Builds a 100000-deep chain of one-element arrays by keeping a pointer to the innermost one. Only
// the exact output text is checked.
TEST(JsonNlohmannTest, DeepValuesWithoutRecursion) {
  constexpr size_t kDepth = 100000;
  nlohmann::json v = nlohmann::json::array();
  nlohmann::json* inner = &v;
  for (size_t i = 1; i < kDepth; ++i) {
    inner->push_back(nlohmann::json::array());
    inner = &(*inner)[0];
  }
  EXPECT_EQ(Encode(v), std::string(kDepth, '[') + std::string(kDepth, ']'));
}

}  // namespace
}  // namespace mt::json
