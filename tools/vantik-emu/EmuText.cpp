/*
 * Text helpers for the emulator's command lines, all byte- and ASCII-based: trimming, splitting
 * into words, case mapping of A-Z and a-z only, strict parsers that accept a word only when every
 * character of it converts, and the matching formatters. Each parser returns nullopt instead of a
 * partial value, so callers can reject bad control or protocol arguments with a plain check.
 */
#include "EmuText.h"

#include <charconv>
#include <cmath>
#include <cstdio>

namespace ortax::emu {

// Every byte up to 32 counts as blank, so NUL, CR, LF and tab are cut as well as spaces; an
// all-blank input gives an empty view.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= 32) s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.remove_suffix(1);
  return s;
}

// Only space and tab separate words, so a CR inside stays part of a word; "a\t b" gives two words,
// an empty or blank input none. The views point into s, which must outlive them.
std::vector<std::string_view> SplitWords(std::string_view s) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < s.size()) {
    while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
    const std::size_t start = i;
    while (i < s.size() && s[i] != ' ' && s[i] != '\t') ++i;
    if (i > start) words.push_back(s.substr(start, i - start));
  }
  return words;
}

std::string ToLower(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return r;
}

std::string ToUpper(std::string_view s) {
  std::string r(s);
  for (char& c : r) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return r;
}

// The 64-character cap keeps the copy small. std::chars_format::fixed rejects exponents, so "1e3"
// fails while "1,5" and "+2.25" give 1.5 and 2.25.
std::optional<double> ParseDouble(std::string_view s) {
  if (s.empty() || s.size() > 64) return std::nullopt;
  std::string t(s);
  for (char& c : t) {
    if (c == ',') c = '.';
  }
  const char* first = t.data();
  // std::from_chars does not accept a leading '+', so it is skipped here by moving the start
  // pointer.
  if (*first == '+') ++first;
  double v = 0.0;
  auto [ptr, ec] = std::from_chars(first, t.data() + t.size(), v, std::chars_format::fixed);
  if (ec != std::errc() || ptr != t.data() + t.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

std::optional<long long> ParseInt(std::string_view s) {
  // Out-of-range text such as "9223372036854775808" makes from_chars report an error, so it gives
  // nullopt rather than a wrapped value.
  if (!s.empty() && s.front() == '+') s.remove_prefix(1);
  long long v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// Up to 16 hex digits in either case and no "0x" prefix: "ff" gives 255, while "0x1F" stops at 'x'
// and fails the whole-word check.
std::optional<std::uint64_t> ParseHex64(std::string_view s) {
  if (s.empty() || s.size() > 16) return std::nullopt;
  std::uint64_t v = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
  if (ec != std::errc() || ptr != s.data() + s.size()) return std::nullopt;
  return v;
}

// Character k sets bit k, so "1000000000000000" is 1 and "0000000000000001" is 0x8000; any
// character other than '0' or '1' fails.
std::optional<std::uint16_t> ParseBits(std::string_view s) {
  if (s.size() != 16) return std::nullopt;
  std::uint16_t bits = 0;
  for (std::size_t k = 0; k < 16; ++k) {
    if (s[k] == '1') {
      bits = static_cast<std::uint16_t>(bits | (1u << k));
    } else if (s[k] != '0') {
      return std::nullopt;
    }
  }
  return bits;
}

std::string BitsText(std::uint16_t bits) {
  std::string s(16, '0');
  for (std::size_t k = 0; k < 16; ++k) {
    if (bits & (1u << k)) s[k] = '1';
  }
  return s;
}

// 3.0 gives "3", 2.5 gives "2.5", 1e20 gives its full digits. to_chars without a precision writes
// the shortest form that reads back to the same double.
std::string FormatNumber(double v) {
  if (v == 0.0) return "0";  // also -0
  // The 1e15 bound keeps the integer path well inside long long; larger integral values go through
  // to_chars instead.
  if (std::abs(v) < 1e15 && v == std::nearbyint(v)) {
    return std::to_string(static_cast<long long>(v));
  }
  char buf[400];
  auto [ptr, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
  if (ec != std::errc()) return "0";
  return std::string(buf, ptr);
}

std::string Escape(std::string_view s) {
  std::string r;
  for (char ch : s) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\r') {
      r += "\\r";
    } else if (c == '\n') {
      r += "\\n";
    } else if (c == '\t') {
      r += "\\t";
    } else if (c == '\\') {
      r += "\\\\";
    } else if (c < 32 || c > 126) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02X", c);
      r += buf;
    } else {
      r += ch;
    }
  }
  return r;
}

}  // namespace ortax::emu
