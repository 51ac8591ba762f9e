/*
 * Tests the registry through its typed Bind forms: argument decoding, result encoding, error
 * messages and kinds, and that names never bound stay unreachable. Filter supplies the FromJSON
 * and WriteValue pair that lets a struct travel both as a bound argument and as a result. Counter
 * supplies member functions whose state carries over from one call to the next.
 */
#include "platform/shell/call_registry.h"

#include <gtest/gtest.h>

#include <optional>

namespace mt::platform::shell {
namespace {

struct Filter {
  std::string search;
  int64_t limit = 0;
};

// Missing fields fall back to defaults, and only a non-object is refused; that refusal gives the
// "want an object" text in the lib/Echo [7] case.
Result<void> FromJSON(const nlohmann::json& j, Filter& f) {
  if (!j.is_object()) return Fail("want an object");
  f.search = j.value("search", "");
  f.limit = j.value("limit", int64_t{0});
  return {};
}

void WriteValue(json::Writer& w, const Filter& f) {
  w.BeginObject();
  w.Field("search", f.search);
  w.Field("limit", f.limit);
  w.EndObject();
}

class Counter {
 public:
  // Returns the running total, so calls with 5 and then 2 give 5 and then 7.
  int64_t Add(int64_t n) { return total_ += n; }
  // A successful Result<void> encodes as null. An empty reason is the method's own error, not a
  // bad call.
  Result<void> Reset(std::string_view why) {
    if (why.empty()) return Fail("no reason given");
    total_ = 0;
    return {};
  }

 private:
  int64_t total_ = 0;
};

TEST(CallRegistry, TypedBindingsDecodeArgumentsAndEncodeResults) {
  CallRegistry r;
  Counter counter;
  r.Bind("counter", "Add", &counter, &Counter::Add);
  r.Bind("counter", "Reset", &counter, &Counter::Reset);
  r.Bind("lib", "Echo", [](Filter f) { return f; });
  // A null first argument decodes as an empty vector and a null second one as an absent limit, as
  // the [null, null] case expects.
  r.Bind("lib", "Names", [](std::vector<std::string> names, std::optional<int> max) -> Result<std::vector<std::string>> {
    if (max && static_cast<int>(names.size()) > *max) names.resize(*max);
    return names;
  });
  // Both "[]" and an empty body reach this lambda with no arguments, and its void result is sent
  // as null.
  r.Bind("lib", "Nothing", [] {});

  // Each case gives either the expected JSON text, or the expected error message together with
  // whether that error carries kBadCall.
  struct Case {
    const char* service;
    const char* method;
    const char* body;
    std::optional<std::string> result;  // nullopt: an error
    std::string error = "";
    bool bad_call = false;
  } cases[] = {
      {"counter", "Add", "[5]", "5"},
      {"counter", "Add", "[2]", "7"},
      {"counter", "Reset", "[\"\"]", std::nullopt, "no reason given"},
      {"counter", "Reset", "[\"done\"]", "null"},
      {"lib", "Echo", R"([{"search":"kick","limit":3}])", R"({"search":"kick","limit":3})"},
      {"lib", "Names", R"([["a","b","c"], 2])", R"(["a","b"])"},
      {"lib", "Names", R"([null, null])", "[]"},
      {"lib", "Nothing", "[]", "null"},
      {"lib", "Nothing", "", "null"},
      {"counter", "Add", "[]", std::nullopt, "counter/Add takes 1 argument(s), got 0", true},
      {"counter", "Add", "[1, 2]", std::nullopt, "counter/Add takes 1 argument(s), got 2", true},
      {"counter", "Add", "[\"5\"]", std::nullopt, "counter/Add: argument 1: want an integer, got string", true},
      {"counter", "Add", "[1.5]", std::nullopt, "counter/Add: argument 1: want an integer, got number", true},
      {"lib", "Echo", "[7]", std::nullopt, "lib/Echo: argument 1: want an object", true},
      {"lib", "Names", R"([["a", 1], null])", std::nullopt, "lib/Names: argument 1: want a text, got number", true},
      {"counter", "Add", "{\"n\": 1}", std::nullopt, "counter/Add: the arguments must be a JSON array", true},
      {"counter", "Add", "[1", std::nullopt, "counter/Add: the arguments are not valid JSON", true},
  };
  // The cases run in order against one registry, so the counter cases depend on the earlier ones:
  // the second Add sees the total of 5 left by the first.
  for (const auto& c : cases) {
    auto got = r.Call(c.service, c.method, c.body);
    const std::string name = std::string(c.service) + "/" + c.method + " " + c.body;
    if (c.result) {
      ASSERT_TRUE(got) << name << ": " << got.error().Message();
      EXPECT_EQ(*got, *c.result) << name;
    } else {
      ASSERT_FALSE(got) << name;
      EXPECT_EQ(got.error().Message(), c.error) << name;
      EXPECT_EQ(got.error().Is(kBadCall), c.bad_call) << name;
    }
  }
}

TEST(CallRegistry, OnlyListedMethodsAreCallable) {
  CallRegistry r;
  r.Bind("config", "Get", [] { return std::string("ok"); });
  // SetFolderPicker was never bound, so the call answers kUnknownMethod and no handler runs.
  auto missing = r.Call("config", "SetFolderPicker", "[]");
  ASSERT_FALSE(missing);
  EXPECT_TRUE(missing.error().Is(kUnknownMethod));
  EXPECT_EQ(missing.error().Message(), "unknown method config/SetFolderPicker");
  EXPECT_FALSE(r.Call("other", "Get", "[]"));
  EXPECT_EQ(r.Names(), std::vector<std::string>{"config/Get"});
}

TEST(CallRegistry, ResultsFollowTheJSONRules) {
  CallRegistry r;
  r.Bind("t", "Text", [] { return std::string("<a&b>"); });
  r.Bind("t", "Float", [] { return 3.0; });
  auto text = r.Call("t", "Text", "[]");
  ASSERT_TRUE(text);
  EXPECT_EQ(*text, R"("\u003ca\u0026b\u003e")");
  // A double with no fractional part is written as an integer: 3.0 comes out as 3.
  EXPECT_EQ(*r.Call("t", "Float", "[]"), "3");
}

}  // namespace
}  // namespace mt::platform::shell
