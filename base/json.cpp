#include "base/json.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

#include "base/utf8.h"

namespace mt::json {

using namespace std::string_view_literals;

namespace {

constexpr char kHex[] = "0123456789abcdef";
// Go's encoder refuses nesting deeper than this in pre-encoded JSON.
constexpr size_t kMaxRawDepth = 10000;

// True for the ASCII bytes that a string keeps as they are.
constexpr bool SafeAscii(unsigned char c) {
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
}

void AppendEscapedAscii(std::string& out, unsigned char c) {
  switch (c) {
    case '"': out += "\\\""; break;
    case '\\': out += "\\\\"; break;
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    default:  // the other control bytes, and < > &
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
  }
}

// Go's 'e' format writes at least two exponent digits: "1e-07" becomes
// "1e-7", as encoding/json does; positive exponents are at least 21 here.
void CleanExponent(char* begin, char*& end) {
  const size_t n = size_t(end - begin);
  if (n >= 4 && end[-4] == 'e' && end[-3] == '-' && end[-2] == '0') {
    end[-2] = end[-1];
    --end;
  }
}

// Shortest digits in fixed notation, as Go's strconv 'f' with precision -1:
// the shortest digits that read back, padded with zeros
// (1.2345678901234568e20 is "123456789012345680000"). std::to_chars in
// fixed notation would write the exact value's digits there instead
// ("...683968"), so the digits come from the scientific form.
void AppendFixed(std::string& out, const char* begin, const char* end) {
  if (*begin == '-') {
    out += '-';
    ++begin;
  }
  const char* e = std::find(begin, end, 'e');
  std::string digits;
  for (const char* p = begin; p < e; ++p) {
    if (*p != '.') digits += *p;
  }
  int exp10 = 0;
  std::from_chars(e + 1 + (e[1] == '+'), end, exp10);
  const long point = long(exp10) + 1;  // digits before the decimal point
  const long n = long(digits.size());
  if (point <= 0) {
    out += "0.";
    out.append(size_t(-point), '0');
    out += digits;
  } else if (point >= n) {
    out += digits;
    out.append(size_t(point - n), '0');
  } else {
    out.append(digits, 0, size_t(point));
    out += '.';
    out.append(digits, size_t(point));
  }
}

template <class F>
void AppendFloat(std::string& out, F v) {
  if (!std::isfinite(v)) {
    out += "null";
    return;
  }
  // The cut-offs in the type itself, as Go compares float32(abs) < 1e-6.
  constexpr F kSmall = std::is_same_v<F, float> ? F(1e-6f) : F(1e-6);
  constexpr F kLarge = std::is_same_v<F, float> ? F(1e21f) : F(1e21);
  const F a = std::fabs(v);
  const bool exponent = a != 0 && (a < kSmall || a >= kLarge);
  char buf[64];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
  if (ec != std::errc()) {  // cannot happen: 64 bytes hold any shortest float
    out += "null";
    return;
  }
  if (exponent) {
    CleanExponent(buf, end);
    out.append(buf, end);
  } else {
    AppendFixed(out, buf, end);
  }
}

template <class I>
void AppendInt(std::string& out, I v) {
  char buf[24];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;
  out.append(buf, end);
}

std::string UnsupportedText(double v) {
  if (std::isnan(v)) return "json: unsupported value: NaN";
  return v > 0 ? "json: unsupported value: +Inf" : "json: unsupported value: -Inf";
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsHex(char c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

}  // namespace

void AppendString(std::string& out, std::string_view s) {
  out += '"';
  size_t start = 0;  // first byte not yet copied
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      if (SafeAscii(c)) {
        ++i;
        continue;
      }
      out.append(s, start, i - start);
      AppendEscapedAscii(out, c);
      start = ++i;
      continue;
    }
    const utf8::DecodedRune d = utf8::DecodeRune(s, i);
    if (d.invalid()) {
      out.append(s, start, i - start);
      out += "\\ufffd";
      start = ++i;
      continue;
    }
    if (d.rune == 0x2028 || d.rune == 0x2029) {
      out.append(s, start, i - start);
      out += d.rune == 0x2028 ? "\\u2028" : "\\u2029";
      i += d.size;
      start = i;
      continue;
    }
    i += d.size;
  }
  out.append(s, start);
  out += '"';
}

std::string QuoteString(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  AppendString(out, s);
  return out;
}

std::string FormatFloat64(double v) {
  std::string out;
  AppendFloat(out, v);
  return out;
}

std::string FormatFloat32(float v) {
  std::string out;
  AppendFloat(out, v);
  return out;
}

// ---- Writer: structure.

void Writer::Misuse(const char* what) const {
  std::fputs("mt::json::Writer misused: ", stderr);
  std::fputs(what, stderr);
  std::fputs("\n", stderr);
  std::fflush(stderr);
  std::abort();
}

void Writer::NewLine(size_t depth) {
  out_ += '\n';
  out_.append(2 * depth, ' ');
}

void Writer::BeforeValue(const char* what) {
  if (stack_.empty()) {
    if (done_) Misuse(what);
    done_ = true;
    return;
  }
  Frame& f = stack_.back();
  if (f.object) {
    if (!f.after_key) Misuse(what);
    f.after_key = false;
    return;
  }
  if (f.has_items) out_ += ',';
  f.has_items = true;
  if (layout_ == Layout::kIndented) NewLine(stack_.size());
}

void Writer::BeginKey() {
  if (stack_.empty() || !stack_.back().object) Misuse("Key outside an object");
  Frame& f = stack_.back();
  if (f.after_key) Misuse("Key after a Key without its value");
  if (f.has_items) out_ += ',';
  f.has_items = true;
  if (layout_ == Layout::kIndented) NewLine(stack_.size());
}

void Writer::EndKey() {
  out_ += ':';
  if (layout_ == Layout::kIndented) out_ += ' ';
  stack_.back().after_key = true;
}

void Writer::Key(std::string_view key) {
  BeginKey();
  AppendString(out_, key);
  EndKey();
}

void Writer::Open(bool object) {
  BeforeValue(object ? "BeginObject where no value may stand (no Key, or a second top-level value)"
                     : "BeginArray where no value may stand (no Key, or a second top-level value)");
  out_ += object ? '{' : '[';
  stack_.push_back(Frame{object});
}

void Writer::Close(bool object) {
  if (stack_.empty() || stack_.back().object != object) {
    Misuse(object ? "EndObject without its BeginObject" : "EndArray without its BeginArray");
  }
  if (stack_.back().after_key) Misuse("EndObject after a Key without its value");
  const bool had_items = stack_.back().has_items;
  stack_.pop_back();
  if (had_items && layout_ == Layout::kIndented) NewLine(stack_.size());
  out_ += object ? '}' : ']';
}

void Writer::BeginObject() { Open(true); }
void Writer::EndObject() { Close(true); }
void Writer::BeginArray() { Open(false); }
void Writer::EndArray() { Close(false); }

// ---- Writer: scalars.

namespace {
constexpr const char* kValueMisuse = "a value where none may stand (no Key, or a second top-level value)";
}

void Writer::String(std::string_view v) {
  BeforeValue(kValueMisuse);
  AppendString(out_, v);
}

void Writer::Int(int64_t v) {
  BeforeValue(kValueMisuse);
  AppendInt(out_, v);
}

void Writer::Uint(uint64_t v) {
  BeforeValue(kValueMisuse);
  AppendInt(out_, v);
}

void Writer::Float64(double v) {
  BeforeValue(kValueMisuse);
  if (!std::isfinite(v)) NoteProblem(UnsupportedText(v));
  AppendFloat(out_, v);
}

void Writer::Float32(float v) {
  BeforeValue(kValueMisuse);
  if (!std::isfinite(v)) NoteProblem(UnsupportedText(v));
  AppendFloat(out_, v);
}

void Writer::Bool(bool v) {
  BeforeValue(kValueMisuse);
  out_ += v ? "true" : "false";
}

void Writer::Null() {
  BeforeValue(kValueMisuse);
  out_ += "null";
}

void Writer::NoteProblem(std::string message) {
  if (!problem_) problem_ = std::move(message);
}

// ---- Writer: pre-encoded JSON.

bool Writer::Raw(std::string_view json) {
  const size_t out_size = out_.size();
  const size_t depth = stack_.size();
  const std::optional<Frame> top = stack_.empty() ? std::nullopt : std::optional<Frame>(stack_.back());
  const bool done = done_;
  if (RawValue(json)) return true;
  // Undo what the bad text wrote, then put null in its place.
  out_.resize(out_size);
  stack_.erase(stack_.begin() + std::ptrdiff_t(depth), stack_.end());
  if (top) stack_.back() = *top;
  done_ = done;
  NoteProblem("json: invalid raw JSON value");
  Null();
  return false;
}

// Copies the string token that starts at s[i] (a '"'), checking it and
// escaping < > & U+2028 U+2029 and invalid bytes; i ends past the token.
bool Writer::CopyRawString(std::string_view s, size_t& i) {
  const size_t n = s.size();
  out_ += '"';
  ++i;
  size_t start = i;
  while (i < n) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"') {
      out_.append(s, start, i - start);
      out_ += '"';
      ++i;
      return true;
    }
    if (c < 0x20) return false;
    if (c == '\\') {
      if (i + 1 >= n) return false;
      const char e = s[i + 1];
      if (e == 'u') {
        if (i + 6 > n) return false;
        for (size_t k = i + 2; k < i + 6; ++k) {
          if (!IsHex(s[k])) return false;
        }
        i += 6;
      } else if (e == '"' || e == '\\' || e == '/' || e == 'b' || e == 'f' || e == 'n' || e == 'r' ||
                 e == 't') {
        i += 2;
      } else {
        return false;
      }
      continue;
    }
    if (c == '<' || c == '>' || c == '&') {
      out_.append(s, start, i - start);
      AppendEscapedAscii(out_, c);
      start = ++i;
      continue;
    }
    if (c >= 0x80) {
      const utf8::DecodedRune d = utf8::DecodeRune(s, i);
      if (d.invalid()) {
        out_.append(s, start, i - start);
        out_ += "\\ufffd";
        start = ++i;
        continue;
      }
      if (d.rune == 0x2028 || d.rune == 0x2029) {
        out_.append(s, start, i - start);
        out_ += d.rune == 0x2028 ? "\\u2028" : "\\u2029";
        i += d.size;
        start = i;
        continue;
      }
      i += d.size;
      continue;
    }
    ++i;
  }
  return false;  // no closing quote
}

// Writes the one JSON value of s through the Writer's own structure calls,
// so separators and indentation follow this Writer's layout. False at the
// first byte that is not valid JSON; the caller undoes the partial output.
bool Writer::RawValue(std::string_view s) {
  constexpr const char* kRawMisuse = "Raw where no value may stand (no Key, or a second top-level value)";
  const size_t n = s.size();
  const size_t base = stack_.size();
  size_t i = 0;
  auto skip_space = [&] {
    while (i < n && (s[i] == ' ' || s[i] == '\t' || s[i] == '\n' || s[i] == '\r')) ++i;
  };
  // A member's key and colon; the value follows.
  auto key = [&] {
    if (i >= n || s[i] != '"') return false;
    BeginKey();
    if (!CopyRawString(s, i)) return false;
    skip_space();
    if (i >= n || s[i] != ':') return false;
    ++i;
    EndKey();
    skip_space();
    return true;
  };

  skip_space();
  for (;;) {
    // A value starts at s[i].
    if (i >= n) return false;
    const char c = s[i];
    if (c == '{' || c == '[') {
      const bool object = c == '{';
      if (stack_.size() - base >= kMaxRawDepth) return false;
      Open(object);
      ++i;
      skip_space();
      if (i < n && s[i] == (object ? '}' : ']')) {
        Close(object);
        ++i;
      } else {
        if (object && !key()) return false;
        continue;  // the first member's value or the first element
      }
    } else if (c == '"') {
      BeforeValue(kRawMisuse);
      if (!CopyRawString(s, i)) return false;
    } else if (c == '-' || IsDigit(c)) {
      const size_t start = i;
      if (s[i] == '-') ++i;
      if (i >= n || !IsDigit(s[i])) return false;
      if (s[i] == '0') {
        ++i;
      } else {
        while (i < n && IsDigit(s[i])) ++i;
      }
      if (i < n && s[i] == '.') {
        ++i;
        if (i >= n || !IsDigit(s[i])) return false;
        while (i < n && IsDigit(s[i])) ++i;
      }
      if (i < n && (s[i] == 'e' || s[i] == 'E')) {
        ++i;
        if (i < n && (s[i] == '+' || s[i] == '-')) ++i;
        if (i >= n || !IsDigit(s[i])) return false;
        while (i < n && IsDigit(s[i])) ++i;
      }
      BeforeValue(kRawMisuse);
      out_.append(s, start, i - start);
    } else {
      std::string_view word;
      for (std::string_view w : {"true"sv, "false"sv, "null"sv}) {
        if (s.substr(i, w.size()) == w) word = w;
      }
      if (word.empty()) return false;
      BeforeValue(kRawMisuse);
      out_ += word;
      i += word.size();
    }
    // After a value: close what ends here, then go on to the next member or
    // element, or finish.
    for (;;) {
      skip_space();
      if (stack_.size() == base) return i == n;
      if (i >= n) return false;
      const bool object = stack_.back().object;
      if (s[i] == ',') {
        ++i;
        skip_space();
        if (object && !key()) return false;
        break;
      }
      if (s[i] != (object ? '}' : ']')) return false;
      Close(object);
      ++i;
    }
  }
}

// ---- Writer: result.

std::string Writer::Take() {
  if (!stack_.empty()) Misuse("Take with a container still open");
  std::string text = std::move(out_);
  out_.clear();
  done_ = false;
  problem_.reset();
  return text;
}

Result<std::string> Writer::TakeStrict() {
  std::optional<std::string> problem = problem_;
  std::string text = Take();
  if (problem) return Fail(Error(std::move(*problem)));
  return text;
}

Result<void> Writer::Status() const {
  if (problem_) return Fail(Error(*problem_));
  return {};
}

}  // namespace mt::json
