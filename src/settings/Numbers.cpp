/*
 * Converts numbers to text and text to numbers with the C++ charconv routines, which ignore the
 * locale. Also provides rounding and ASCII case helpers. The parse functions first trim with
 * TrimBlanks and handle a leading '+' themselves, because from_chars refuses one. The integer
 * rounding functions build on RoundHalfEven and clamp at the type's limits instead of overflowing.
 */
#include "settings/Numbers.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace ortax {

std::string FormatFixed(double value, int decimals) {
  // Clamping to 0..30 decimals keeps the fixed text of any finite double inside the 400-byte
  // buffer; the largest doubles need about 309 integer digits.
  if (decimals < 0) decimals = 0;
  if (decimals > 30) decimals = 30;
  if (!std::isfinite(value)) return std::isnan(value) ? "NAN" : (value > 0 ? "INF" : "-INF");
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (res.ec != std::errc()) return "0";
  std::string out(buf, res.ptr);
  // Example: -0.0004 with 3 decimals gives "-0.000". That text holds only '-', '0' and '.', so the
  // sign is dropped. "-0.001" has a '1' and keeps its sign.
  if (out.size() > 1 && out[0] == '-' && out.find_first_not_of("-0.") == std::string::npos) {
    out.erase(0, 1);  // no "-0.000"
  }
  return out;
}

std::string FormatGeneral(double value, int precision) {
  if (precision < 1) precision = 1;
  if (precision > 17) precision = 17;
  if (!std::isfinite(value)) return std::isnan(value) ? "NAN" : (value > 0 ? "INF" : "-INF");
  // Both +0 and -0 compare equal to 0, so neither is printed with a sign.
  if (value == 0) return "0";
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::general, precision);
  if (res.ec != std::errc()) return "0";
  return std::string(buf, res.ptr);
}

std::string_view TrimBlanks(std::string_view text) {
  const char* ws = " \t\r\n";
  auto b = text.find_first_not_of(ws);
  if (b == std::string_view::npos) return {};
  auto e = text.find_last_not_of(ws);
  return text.substr(b, e - b + 1);
}

bool TryParseDouble(std::string_view text, double& out) {
  text = TrimBlanks(text);
  if (text.empty() || text.size() > 256) return false;
  std::string s(text);
  for (char& c : s) {
    // Example: "1,5" becomes "1.5" and reads as 1.5, while "1,000.5" becomes "1.000.5" and is
    // refused at the second '.'.
    if (c == ',') c = '.';
  }
  const char* first = s.data();
  const char* last = s.data() + s.size();
  // from_chars takes no '+', so it is skipped here. A second sign right after it is refused,
  // because "+-3" would otherwise be read as -3.
  if (*first == '+') {
    ++first;
    if (first == last || *first == '-' || *first == '+') return false;
  }
  double v = 0;
  auto res = std::from_chars(first, last, v, std::chars_format::general);
  // Trailing text such as "1.5x" leaves res.ptr short of last. A value beyond the double range
  // gives result_out_of_range; either way false.
  if (res.ec != std::errc() || res.ptr != last) return false;
  // "nan", "inf" and "infinity" are numbers to the parser, but never a
  // position, a speed or a setting.
  if (!std::isfinite(v)) return false;
  out = v;
  return true;
}

template <typename T>
static bool ParseInt(std::string_view text, T& out) {
  text = TrimBlanks(text);
  if (text.empty()) return false;
  if (text.front() == '+') {
    text.remove_prefix(1);
    // As for doubles, the '+' is stripped here, and "+-5" is refused instead of being read as -5.
    if (text.empty() || text.front() == '-') return false;
  }
  T v{};
  auto res = std::from_chars(text.data(), text.data() + text.size(), v, 10);
  // A number outside T's range, e.g. "3000000000" for int32_t, gives result_out_of_range and
  // false.
  if (res.ec != std::errc() || res.ptr != text.data() + text.size()) return false;
  out = v;
  return true;
}

bool TryParseInt32(std::string_view text, int32_t& out) { return ParseInt(text, out); }
bool TryParseInt64(std::string_view text, int64_t& out) { return ParseInt(text, out); }

double RoundHalfEven(double value) {
  if (!std::isfinite(value)) return value;
  return std::nearbyint(value);  // default rounding mode: to nearest, ties to even
}

int64_t RoundToInt64(double value) {
  if (std::isnan(value)) return 0;
  double r = RoundHalfEven(value);
  // The literal rounds to 2^63, one past the int64_t maximum, so this test catches every double
  // too large to convert.
  if (r >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (r <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(r);
}

int32_t RoundToInt32(double value) {
  // Example: 3e9 rounds to 3000000000 as int64_t, above the int32_t maximum, so that maximum is
  // returned.
  int64_t v = RoundToInt64(value);
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

std::string ToLowerAscii(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    // Only 'A'..'Z' change; every byte of a multi-byte UTF-8 character is left unchanged.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

bool EqualsNoCase(std::string_view a, std::string_view b) {
  // Texts of different byte length never match, even if they differ only in non-ASCII case.
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

}  // namespace ortax
