// The text verbs used by every message, log line and error of the program,
// with one meaning everywhere and always in the C locale:
//   %s  a text (or an error's message)      %d  an integer
//   %q  a text in double quotes with escapes ("a\"b", "\n", "\x00")
//   %v  a value in its default form: texts as they are, bools true/false,
//       floats shortest ("0.5", "1e+06"), durations "1m5s", lists "[a b]",
//       errors by their message
//   %w  an error's message; Errorf makes it the wrapped cause
//   %x  lower-case hex of an integer or of a text's bytes
//   %f %e %g  floats, with optional precision ("%.2f")
//   %%  a percent sign
// Width and flags are supported for %d, %s, %f ("%5d", "%-8s", "%05.1f").
#pragma once

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/errors.h"

namespace mt {

// One argument of Sprintf, captured by value or by reference for the call.
class FmtArg {
 public:
  enum class Type { kText, kInt, kUint, kFloat64, kFloat32, kBool, kDuration, kError, kTextList, kIntList, kFloatList };

  FmtArg(std::string_view v) : type_(Type::kText), text_(v) {}
  FmtArg(const std::string& v) : type_(Type::kText), text_(v) {}
  FmtArg(const char* v) : type_(Type::kText), text_(v ? v : "") {}
  FmtArg(bool v) : type_(Type::kBool), int_(v) {}
  FmtArg(char v) : type_(Type::kInt), int_(v) {}
  FmtArg(int v) : type_(Type::kInt), int_(v) {}
  FmtArg(long v) : type_(Type::kInt), int_(v) {}
  FmtArg(long long v) : type_(Type::kInt), int_(v) {}
  FmtArg(unsigned v) : type_(Type::kUint), uint_(v) {}
  FmtArg(unsigned long v) : type_(Type::kUint), uint_(v) {}
  FmtArg(unsigned long long v) : type_(Type::kUint), uint_(v) {}
  FmtArg(double v) : type_(Type::kFloat64), float_(v) {}
  FmtArg(float v) : type_(Type::kFloat32), float_(v) {}
  template <class Rep, class Period>
  FmtArg(std::chrono::duration<Rep, Period> d)
      : type_(Type::kDuration),
        int_(std::chrono::duration_cast<std::chrono::nanoseconds>(d).count()) {}
  FmtArg(const Error& e) : type_(Type::kError), error_(&e) {}
  FmtArg(const std::vector<std::string>& v) : type_(Type::kTextList), texts_(&v) {}
  FmtArg(const std::vector<int64_t>& v) : type_(Type::kIntList), ints_(&v) {}
  FmtArg(const std::vector<double>& v) : type_(Type::kFloatList), floats_(&v) {}

  Type type() const { return type_; }
  std::string_view text() const { return text_; }
  int64_t int_value() const { return int_; }
  uint64_t uint_value() const { return uint_; }
  double float_value() const { return float_; }
  const Error* error() const { return error_; }
  const std::vector<std::string>* texts() const { return texts_; }
  const std::vector<int64_t>* ints() const { return ints_; }
  const std::vector<double>* floats() const { return floats_; }

 private:
  Type type_;
  std::string_view text_;
  int64_t int_ = 0;
  uint64_t uint_ = 0;
  double float_ = 0;
  const Error* error_ = nullptr;
  const std::vector<std::string>* texts_ = nullptr;
  const std::vector<int64_t>* ints_ = nullptr;
  const std::vector<double>* floats_ = nullptr;
};

// Formats `format` with `args`. A verb without an argument prints
// "%!v(MISSING)"; extra arguments are appended as "%!(EXTRA ...)".
std::string VFormat(std::string_view format, std::span<const FmtArg> args);

template <class... A>
std::string Sprintf(std::string_view format, const A&... args) {
  if constexpr (sizeof...(A) == 0) {
    return VFormat(format, {});
  } else {
    const FmtArg list[] = {FmtArg(args)...};
    return VFormat(format, list);
  }
}

// An error whose message is the formatted text; the argument printed by the
// first %w becomes its cause, so the cause's identity is kept.
Error VErrorf(std::string_view format, std::span<const FmtArg> args);

template <class... A>
Error Errorf(std::string_view format, const A&... args) {
  if constexpr (sizeof...(A) == 0) {
    return VErrorf(format, {});
  } else {
    const FmtArg list[] = {FmtArg(args)...};
    return VErrorf(format, list);
  }
}

// A text in double quotes with escapes, as %q prints it: printable runes as
// they are, \a \b \f \n \r \t \v \\ \", other bytes below 0x80 as \x00,
// invalid UTF-8 bytes as \x.., non-printable runes as \u.... or \U........
std::string Quote(std::string_view s);

// A duration as "1h2m3.5s", "1m5s", "250ms", "1.5µs", "0s".
std::string FormatDuration(std::chrono::nanoseconds d);

// A float in the C locale. fmt is 'f', 'e' or 'g'; precision -1 means the
// shortest text that reads back as the same value of `bits` (32 or 64).
std::string FormatFloat(double v, char fmt, int precision, int bits = 64);

// An integer in the C locale.
std::string FormatInt(int64_t v);

}  // namespace mt
