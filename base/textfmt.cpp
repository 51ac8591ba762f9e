/*
 * Implements a printf-like formatter over a span of tagged FmtArg values. Format walks the format
 * text once: after each percent sign it parses flags, width and precision, takes the next argument
 * for the verb, builds a body string for it and hands that body to Pad. A verb that does not fit
 * its argument, a missing argument and leftover arguments are written inline as "%!" markers
 * rather than reported as failures. VFormat and VErrorf both call Format; only VErrorf passes a
 * slot that collects the error printed by the first %w. Quote, FormatDuration, FormatInt and
 * FormatFloat produce the text for %q, durations, integers and floats, and can also be called
 * directly.
 */
#include "base/textfmt.h"

#include <charconv>
#include <cmath>
#include <cstring>

namespace mt {
namespace {

// Options parsed for one verb. A width or precision of -1 means none was written, which keeps
// "%.0f" (precision 0) distinct from "%f".
struct Spec {
  bool minus = false, plus = false, zero = false, space = false, sharp = false;
  int width = -1;
  int precision = -1;
};

// Appends body to out, padded to spec.width. The minus flag takes priority over the zero flag and
// pads with trailing spaces. The zero flag puts zeros after a leading sign, so "-42" at width 5
// becomes "-0042". Without either flag the body is right-justified with spaces. A width of -1, or
// any width not larger than the body, appends the body unchanged.
void Pad(std::string& out, std::string_view body, const Spec& spec) {
  int n = static_cast<int>(body.size());
  if (spec.width <= n) {
    out += body;
    return;
  }
  // This is positive, because the early return above handled width <= n.
  size_t fill = static_cast<size_t>(spec.width - n);
  if (spec.minus) {
    out += body;
    out.append(fill, ' ');
  } else if (spec.zero) {
    // Zeros go after a sign.
    size_t sign = (!body.empty() && (body[0] == '-' || body[0] == '+')) ? 1 : 0;
    out += body.substr(0, sign);
    out.append(fill, '0');
    out += body.substr(sign);
  } else {
    out.append(fill, ' ');
    out += body;
  }
}

// std::to_chars in base 16 writes lower-case digits with no "0x" prefix, and upper case is made by
// converting each digit. A 64-bit value needs at most 16 digits, so the 32-byte buffer always
// fits.
void AppendHex(std::string& out, uint64_t v, bool upper) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
  std::string_view s(buf, static_cast<size_t>(r.ptr - buf));
  for (char c : s) out += upper ? static_cast<char>(std::toupper(static_cast<unsigned char>(c))) : c;
}

// Decimal text of a kInt or kUint argument. When plus is set, "+" is added to unsigned values and
// to signed values of zero or more; negative values already start with "-".
std::string IntText(const FmtArg& a, bool plus) {
  std::string s;
  if (a.type() == FmtArg::Type::kUint) {
    s = std::to_string(a.uint_value());
    if (plus) s.insert(0, "+");
  } else {
    s = FormatInt(a.int_value());
    if (plus && a.int_value() >= 0) s.insert(0, "+");
  }
  return s;
}

// Float arguments report 32 so they print as the shortest text that reads back as the same float;
// 0.1f therefore prints "0.1", not the longer double expansion.
int FloatBits(const FmtArg& a) { return a.type() == FmtArg::Type::kFloat32 ? 32 : 64; }

// Default rendering of each type, used by %v, by BadVerb and by the EXTRA list. Lists are
// bracketed and space-separated with no quoting, so {"a", "b c"} prints "[a b c]". The error and
// list cases dereference pointers held by the FmtArg, so those objects must outlive the call.
void AppendValue(std::string& out, const FmtArg& a) {
  using T = FmtArg::Type;
  switch (a.type()) {
    case T::kText: out += a.text(); break;
    case T::kInt: case T::kUint: out += IntText(a, false); break;
    case T::kFloat64: case T::kFloat32: out += FormatFloat(a.float_value(), 'g', -1, FloatBits(a)); break;
    case T::kBool: out += a.int_value() ? "true" : "false"; break;
    // The FmtArg duration constructor stores the nanosecond count in the integer slot, and it is
    // rebuilt here.
    case T::kDuration: out += FormatDuration(std::chrono::nanoseconds(a.int_value())); break;
    case T::kError: out += a.error()->Message(); break;
    case T::kTextList: {
      out += '[';
      bool first = true;
      for (const auto& s : *a.texts()) {
        if (!first) out += ' ';
        first = false;
        out += s;
      }
      out += ']';
      break;
    }
    case T::kIntList: {
      out += '[';
      bool first = true;
      for (int64_t v : *a.ints()) {
        if (!first) out += ' ';
        first = false;
        out += FormatInt(v);
      }
      out += ']';
      break;
    }
    case T::kFloatList: {
      out += '[';
      bool first = true;
      for (double v : *a.floats()) {
        if (!first) out += ' ';
        first = false;
        out += FormatFloat(v, 'g', -1, 64);
      }
      out += ']';
      break;
    }
  }
}

// Types that %s rejects. Bools count as numbers here, so "%s" with true prints "%!s(true)".
bool IsNumber(const FmtArg& a) {
  using T = FmtArg::Type;
  return a.type() == T::kInt || a.type() == T::kUint || a.type() == T::kFloat64 || a.type() == T::kFloat32 ||
         a.type() == T::kBool;
}

// Writes "%!<verb>(<default value>)"; for example, %d with "x" gives "%!d(x)". It appends straight
// to out and skips Pad, which is why every caller uses continue instead of break.
void BadVerb(std::string& out, char verb, const FmtArg& a) {
  out += "%!";
  out += verb;
  out += '(';
  AppendValue(out, a);
  out += ')';
}

// wrapped may be null. When it is non-null and still points to null, the first %w that receives an
// error stores that error's address in it.
std::string Format(std::string_view format, std::span<const FmtArg> args, const Error** wrapped) {
  std::string out;
  // A capacity guess of the format size plus 16 bytes per argument; the output may grow past it.
  out.reserve(format.size() + 16 * args.size());
  // Index of the next argument to consume. Every verb except %% consumes one argument, including
  // verbs that BadVerb rejects.
  size_t next = 0;
  for (size_t i = 0; i < format.size(); ++i) {
    char c = format[i];
    if (c != '%') {
      out += c;
      continue;
    }
    // A lone '%' at the very end stops formatting with "%!(NOVERB)".
    if (++i >= format.size()) {
      out += "%!(NOVERB)";
      break;
    }
    Spec spec;
    // Flags may repeat and may appear in any order, and the loop stops at the first other
    // character. Only a leading '0' is a flag: "%05d" sets the zero flag with width 5, while
    // "%10d" has width 10 and no zero flag.
    for (; i < format.size(); ++i) {
      char f = format[i];
      if (f == '-') spec.minus = true;
      else if (f == '+') spec.plus = true;
      else if (f == '0') spec.zero = true;
      else if (f == ' ') spec.space = true;
      else if (f == '#') spec.sharp = true;
      else break;
    }
    while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
      // width starts at -1, so the first digit replaces it instead of being multiplied by ten; for
      // "%12d" it goes 1, then 12.
      spec.width = (spec.width < 0 ? 0 : spec.width * 10) + (format[i] - '0');
      ++i;
    }
    if (i < format.size() && format[i] == '.') {
      ++i;
      // A '.' with no digits still sets precision 0, so "%.f" acts like "%.0f".
      spec.precision = 0;
      while (i < format.size() && format[i] >= '0' && format[i] <= '9') {
        spec.precision = spec.precision * 10 + (format[i] - '0');
        ++i;
      }
    }
    // The format ended inside the options, as in "%5", before any verb character appeared.
    if (i >= format.size()) {
      out += "%!(NOVERB)";
      break;
    }
    char verb = format[i];
    // "%%" consumes no argument. Any options before it are parsed and then dropped, so "%5%"
    // prints a plain "%".
    if (verb == '%') {
      out += '%';
      continue;
    }
    // next is not advanced here, so every later verb also reports MISSING.
    if (next >= args.size()) {
      out += "%!";
      out += verb;
      out += "(MISSING)";
      continue;
    }
    const FmtArg& a = args[next++];
    using T = FmtArg::Type;
    std::string body;
    switch (verb) {
      case 'v':
        // Under %v only integers honour the plus flag. Other types use their default form, and
        // precision is ignored for floats here.
        if (a.type() == T::kInt || a.type() == T::kUint) {
          body = IntText(a, spec.plus);
        } else {
          AppendValue(body, a);
        }
        break;
      case 's':
        if (IsNumber(a)) {
          BadVerb(out, verb, a);
          continue;
        }
        AppendValue(body, a);
        // Precision on %s cuts the text to that many bytes, not runes; for example, "%.2s" of
        // "abc" gives "ab".
        if (spec.precision >= 0 && body.size() > static_cast<size_t>(spec.precision)) {
          body.resize(static_cast<size_t>(spec.precision));
        }
        break;
      case 'w':
        // Only the first %w with an error argument fills the slot. A %w given some other type
        // prints it like %v.
        if (a.type() == T::kError && wrapped != nullptr && *wrapped == nullptr) *wrapped = a.error();
        AppendValue(body, a);
        break;
      case 'q':
        if (a.type() == T::kText || a.type() == T::kError) {
          // An error is quoted through its message, just like a text.
          body = Quote(a.type() == T::kText ? a.text() : std::string_view(a.error()->Message()));
        } else if (a.type() == T::kTextList) {
          // Each element of a text list is quoted separately, giving ["a" "b c"].
          body = "[";
          bool first = true;
          for (const auto& s : *a.texts()) {
            if (!first) body += ' ';
            first = false;
            body += Quote(s);
          }
          body += ']';
        } else {
          BadVerb(out, verb, a);
          continue;
        }
        break;
      case 'd':
        if (a.type() == T::kInt || a.type() == T::kUint) {
          body = IntText(a, spec.plus);
          if (spec.precision >= 0) {
            // Minimum digits, as with printf.
            bool neg = !body.empty() && (body[0] == '-' || body[0] == '+');
            // neg also covers a leading "+", so the zeros go after the sign; for example, "%.4d"
            // of -7 gives "-0007".
            size_t digits = body.size() - (neg ? 1 : 0);
            if (digits < static_cast<size_t>(spec.precision)) {
              body.insert(neg ? 1 : 0, static_cast<size_t>(spec.precision) - digits, '0');
            }
          }
        } else if (a.type() == T::kIntList) {
          // An integer list uses its default form, so precision is ignored; width and flags still
          // apply through Pad.
          AppendValue(body, a);
        } else {
          BadVerb(out, verb, a);
          continue;
        }
        break;
      case 'x':
      case 'X':
        if (a.type() == T::kInt) {
          // A negative value prints as a minus followed by the hex of its magnitude, so -255 gives
          // "-ff". Negating in uint64_t also handles the smallest int64_t without signed overflow.
          int64_t v = a.int_value();
          if (v < 0) body += '-';
          AppendHex(body, v < 0 ? 0 - static_cast<uint64_t>(v) : static_cast<uint64_t>(v), verb == 'X');
        } else if (a.type() == T::kUint) {
          AppendHex(body, a.uint_value(), verb == 'X');
        } else if (a.type() == T::kText) {
          // For a text, each byte becomes two hex digits (high nibble first), so "ab" gives
          // "6162".
          static const char* lower = "0123456789abcdef";
          static const char* upper = "0123456789ABCDEF";
          const char* digits = verb == 'X' ? upper : lower;
          for (unsigned char ch : a.text()) {
            body += digits[ch >> 4];
            body += digits[ch & 15];
          }
        } else {
          BadVerb(out, verb, a);
          continue;
        }
        break;
      case 'f':
      case 'F':
      case 'e':
      case 'g':
        if (a.type() == T::kFloat64 || a.type() == T::kFloat32) {
          int prec = spec.precision;
          // %f and %e default to 6 digits. %g keeps -1 so that FormatFloat picks the shortest
          // form, and 'F' is passed on as 'f'.
          if (prec < 0 && verb != 'g') prec = 6;
          body = FormatFloat(a.float_value(), verb == 'F' ? 'f' : verb, prec, FloatBits(a));
          // With the plus flag, "+" is prefixed to any text that does not start with '-', so
          // "%+.1f" of 2.0 gives "+2.0".
          if (spec.plus && !body.empty() && body[0] != '-') body.insert(0, "+");
        } else if (a.type() == T::kInt || a.type() == T::kUint) {
          // An integer under a float verb is not converted. It prints as, for example,
          // "%!f(int=3)", and unlike BadVerb output it still goes through Pad.
          body = "%!";
          body += verb;
          body += "(int=" + IntText(a, false) + ")";
        } else {
          BadVerb(out, verb, a);
          continue;
        }
        break;
      case 't':
        if (a.type() == T::kBool) {
          body = a.int_value() ? "true" : "false";
        } else {
          BadVerb(out, verb, a);
          continue;
        }
        break;
      default:
        BadVerb(out, verb, a);
        continue;
    }
    // Width and flags reach every verb body that gets here; for example, "%-4s" of "ab" gives "ab
    // ".
    Pad(out, body, spec);
  }
  // Unused arguments are listed in default form and separated by ", "; Sprintf("a", 1) gives
  // "a%!(EXTRA 1)".
  if (next < args.size()) {
    out += "%!(EXTRA ";
    for (size_t k = next; k < args.size(); ++k) {
      if (k > next) out += ", ";
      AppendValue(out, args[k]);
    }
    out += ')';
  }
  return out;
}

// Decodes one UTF-8 rune; invalid input yields {U+FFFD, 1}.
std::pair<char32_t, size_t> DecodeOne(std::string_view s, size_t i) {
  // b reads without bounds checks, so callers must pass i < s.size(). The lead byte is classified
  // by mask, and the assembled value is then checked: min rejects overlong forms (C0 80 would give
  // 0), and the other tests reject surrogates and values above U+10FFFF, which covers leads
  // F5..F7. An invalid sequence always consumes one byte, so the next byte is tried as a fresh
  // start.
  auto b = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c0 = b(i);
  if (c0 < 0x80) return {c0, 1};
  size_t n = 0;
  char32_t min = 0;
  char32_t r = 0;
  if ((c0 & 0xE0) == 0xC0) { n = 2; r = c0 & 0x1F; min = 0x80; }
  else if ((c0 & 0xF0) == 0xE0) { n = 3; r = c0 & 0x0F; min = 0x800; }
  else if ((c0 & 0xF8) == 0xF0) { n = 4; r = c0 & 0x07; min = 0x10000; }
  else return {0xFFFD, 1};
  // A sequence cut short by the end of the input is invalid.
  if (i + n > s.size()) return {0xFFFD, 1};
  for (size_t k = 1; k < n; ++k) {
    if ((b(i + k) & 0xC0) != 0x80) return {0xFFFD, 1};
    r = (r << 6) | (b(i + k) & 0x3F);
  }
  if (r < min || r > 0x10FFFF || (r >= 0xD800 && r <= 0xDFFF)) return {0xFFFD, 1};
  return {r, n};
}

// A coarse printability test: controls, surrogates, non-characters and the
// Unicode separators are escaped; everything else is shown as it is.
bool Printable(char32_t r) {
  if (r < 0x20 || r == 0x7F) return false;
  if (r >= 0x80 && r < 0xA0) return false;
  if (r == 0xAD) return false;
  if (r == 0x2028 || r == 0x2029) return false;
  if (r >= 0x200B && r <= 0x200F) return false;
  if (r >= 0x202A && r <= 0x202E) return false;
  if (r >= 0x2060 && r <= 0x206F) return false;
  if (r == 0xFEFF) return false;
  // This matches any code point whose low 16 bits are FFFE or FFFF, in every plane.
  if ((r & 0xFFFE) == 0xFFFE) return false;
  // The BMP private-use block is escaped as well.
  if (r >= 0xE000 && r <= 0xF8FF) return false;
  return true;
}

}  // namespace

// No wrapped slot is passed, so %w prints here exactly like %v.
std::string VFormat(std::string_view format, std::span<const FmtArg> args) {
  return Format(format, args, nullptr);
}

// wrapped points at the caller's Error argument, which is still alive here, so it can be
// dereferenced to attach the cause before this function returns.
Error VErrorf(std::string_view format, std::span<const FmtArg> args) {
  const Error* wrapped = nullptr;
  std::string msg = Format(format, args, &wrapped);
  if (wrapped != nullptr) return Error(std::move(msg), *wrapped);
  return Error(std::move(msg));
}

// Walks s rune by rune with DecodeOne. A U+FFFD of size 1 at a byte of 0x80 or more marks an
// invalid byte, which is escaped as \x..; a real U+FFFD written as three bytes has size 3 and is
// kept. For example, "bad\xff" becomes "bad\xff" in quotes.
std::string Quote(std::string_view s) {
  static const char* hex = "0123456789abcdef";
  std::string out;
  // This is only the size when nothing needs escaping; escapes grow the string further.
  out.reserve(s.size() + 2);
  out += '"';
  for (size_t i = 0; i < s.size();) {
    auto [r, n] = DecodeOne(s, i);
    if (r == 0xFFFD && n == 1 && static_cast<unsigned char>(s[i]) >= 0x80) {
      unsigned char ch = static_cast<unsigned char>(s[i]);
      out += "\\x";
      out += hex[ch >> 4];
      out += hex[ch & 15];
      i += 1;
      continue;
    }
    // The quote and the backslash count as printable, so they must be escaped before the Printable
    // test.
    if (r == '"' || r == '\\') {
      out += '\\';
      out += static_cast<char>(r);
    } else if (Printable(r)) {
      // A printable rune is copied as its original bytes, so valid UTF-8 such as "é" stays as it
      // is.
      out.append(s.substr(i, n));
    } else {
      switch (r) {
        case '\a': out += "\\a"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\v': out += "\\v"; break;
        default:
          // The remaining ASCII controls become two hex digits; NUL gives "\x00" and DEL gives
          // "\x7f".
          if (r < 0x80) {
            out += "\\x";
            out += hex[(r >> 4) & 15];
            out += hex[r & 15];
          } else if (r < 0x10000) {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += hex[(r >> shift) & 15];
          } else {
            out += "\\U";
            for (int shift = 28; shift >= 0; shift -= 4) out += hex[(r >> shift) & 15];
          }
      }
    }
    i += n;
  }
  out += '"';
  return out;
}

namespace {
// Writes v / 10^prec with trailing zeros of the fraction removed.
std::string Fraction(uint64_t v, int prec) {
  // Leading zeros are added so at least one whole digit is left. For Fraction(5, 3), "5" becomes
  // "0005", which splits into "0" and "005" and gives "0.005". For Fraction(1500, 3) the split is
  // "1" and "500", which gives "1.5".
  std::string digits = std::to_string(v);
  if (static_cast<int>(digits.size()) <= prec) digits.insert(0, static_cast<size_t>(prec) - digits.size() + 1, '0');
  std::string whole = digits.substr(0, digits.size() - static_cast<size_t>(prec));
  std::string frac = digits.substr(digits.size() - static_cast<size_t>(prec));
  while (!frac.empty() && frac.back() == '0') frac.pop_back();
  return frac.empty() ? whole : whole + "." + frac;
}
}  // namespace

// Zero prints "0s". The magnitude is taken by unsigned negation, so the smallest int64_t also
// works. From one second up, hours and minutes are split off and seconds keep a 9-digit fraction:
// 3723s gives "1h2m3s", 1001ms gives "1.001s", and 3h gives "3h0m0s" because minutes are printed
// whenever hours are.
std::string FormatDuration(std::chrono::nanoseconds d) {
  int64_t ns = d.count();
  if (ns == 0) return "0s";
  bool neg = ns < 0;
  uint64_t u = neg ? 0 - static_cast<uint64_t>(ns) : static_cast<uint64_t>(ns);
  std::string out;
  if (u < 1000000000ULL) {
    // Sub-second: the largest unit that keeps a whole part.
    if (u < 1000ULL) out = std::to_string(u) + "ns";
    else if (u < 1000000ULL) out = Fraction(u, 3) + "µs";
    else out = Fraction(u, 6) + "ms";
  } else {
    // 3600000000000 ns is one hour and 60000000000 ns is one minute.
    uint64_t hours = u / 3600000000000ULL;
    uint64_t rest = u % 3600000000000ULL;
    uint64_t minutes = rest / 60000000000ULL;
    uint64_t secs = rest % 60000000000ULL;
    if (hours > 0) out += std::to_string(hours) + "h";
    if (hours > 0 || minutes > 0) out += std::to_string(minutes) + "m";
    out += Fraction(secs, 9) + "s";
  }
  return neg ? "-" + out : out;
}

// 24 bytes holds the 19 digits of any int64_t plus a sign. std::to_chars does not depend on the
// locale.
std::string FormatInt(int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::string(buf, r.ptr);
}

namespace {
// Formats into a fixed 512-byte buffer. If the text does not fit, which can happen with fixed
// notation and a large precision, it returns the "%!(BADFLOAT)" marker instead of throwing.
template <class F>
std::string ToChars(F v, std::chars_format fmt, int precision) {
  char buf[512];
  std::to_chars_result r = precision < 0 ? std::to_chars(buf, buf + sizeof buf, v, fmt)
                                         : std::to_chars(buf, buf + sizeof buf, v, fmt, precision);
  if (r.ec != std::errc()) return "%!(BADFLOAT)";
  return std::string(buf, r.ptr);
}

// Any fmt other than 'f' or 'e' maps to general. With bits 32 the value is narrowed to float
// first, so the shortest-form search is done for float.
std::string Float(double v, char fmt, int precision, int bits) {
  std::chars_format cf = fmt == 'f' ? std::chars_format::fixed
                         : fmt == 'e' ? std::chars_format::scientific
                                      : std::chars_format::general;
  if (bits == 32) return ToChars(static_cast<float>(v), cf, precision);
  return ToChars(v, cf, precision);
}
}  // namespace

std::string FormatFloat(double v, char fmt, int precision, int bits) {
  // NaN and the infinities get fixed spellings before std::to_chars is used.
  if (std::isnan(v)) return "NaN";
  if (std::isinf(v)) return v > 0 ? "+Inf" : "-Inf";
  if (fmt == 'g' && precision < 0) {
    // Shortest form: exponent notation for exponents below -4 or at least 6,
    // fixed otherwise ("0.0001", "1e-05", "123456", "1e+06").
    std::string sci = Float(v, 'e', -1, bits);
    size_t e = sci.find('e');
    // The exponent is read from the text after 'e': 123456 gives "1.23456e+05", so exponent 5 and
    // fixed output "123456"; 1234567 gives exponent 6 and keeps "1.234567e+06".
    int exp = std::atoi(sci.c_str() + e + 1);
    if (exp < -4 || exp >= 6) return sci;
    return Float(v, 'f', -1, bits);
  }
  // With a precision set, 'g' means general notation at that precision, still computed at the
  // requested bit width.
  return Float(v, fmt, precision, bits);
}

}  // namespace mt
