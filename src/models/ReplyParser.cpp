/*
 * Converts controller reply text into numbers, words, byte blocks and axis numbers. Each converter
 * that can fail raises EConvertError and passes the offending text through QuoteReply, which keeps
 * the message short and printable. ReplyToInt64 and Raw64ToDouble together turn a raw 64-bit reply
 * into the double that carries the same bits. ParseConfigLine adds bytes across calls through the
 * count the caller passes in.
 */
#include "models/ReplyParser.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <vector>

#include "settings/Numbers.h"

namespace ortax {

namespace {
constexpr size_t kMaxQuoted = 80;

// Any byte up to 32 is trimmed. The unsigned cast keeps bytes above 127, which a signed char would
// otherwise make negative.
bool IsTrimmed(char c) { return static_cast<unsigned char>(c) <= 32; }
}  // namespace

std::string QuoteReply(std::string_view text) {
  std::string out;
  out.reserve(std::min(text.size(), kMaxQuoted) + 8);
  size_t n = 0;
  for (char c : text) {
    // The check runs before a character is added. A text of exactly 80 characters is copied whole,
    // while an 81-character text gives 80 characters plus "...".
    if (n++ >= kMaxQuoted) {
      out += "...";
      break;
    }
    auto u = static_cast<unsigned char>(c);
    // Control bytes and DEL become a four-character escape. For example, CR (13) has high nibble 0
    // and low nibble D, giving \x0D.
    if (u < 32 || u == 127) {
      static const char* hex = "0123456789ABCDEF";
      out += "\\x";
      out += hex[u >> 4];
      out += hex[u & 15];
    } else {
      out += c;
    }
  }
  return "\"" + out + "\"";
}

std::string TrimReply(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && IsTrimmed(text[b])) ++b;
  while (e > b && IsTrimmed(text[e - 1])) --e;
  return std::string(text.substr(b, e - b));
}

std::string ReplyWord(std::string_view line, int index) {
  if (index < 0) return {};
  size_t pos = 0;
  int word = 0;
  while (pos <= line.size()) {
    size_t end = line.find(' ', pos);
    if (end == std::string_view::npos) end = line.size();
    if (word == index) {
      // The last word only exists when it is not empty (a trailing blank
      // run ends the list).
      return std::string(line.substr(pos, end - pos));
    }
    if (end >= line.size()) break;
    // a run of blanks separates two words
    pos = end;
    while (pos < line.size() && line[pos] == ' ') ++pos;
    // A trailing blank run ends the list without starting a new word. Example: for "a  b", index 1
    // skips both blanks and returns "b", and index 2 stops at the end and gives the empty text.
    if (pos >= line.size()) break;
    ++word;
  }
  return {};
}

double ReplyToFloat(std::string_view text) {
  std::string s(text);
  // The process separator is "."; the other one is taken for it once.
  auto comma = s.find(',');
  // Only the first comma becomes a point, and a second comma is rejected below. So "1,5" gives
  // 1.5, while "1,000,5" raises.
  if (comma != std::string::npos) s[comma] = '.';
  double v = 0;
  if (s.find(',') != std::string::npos || !TryParseDouble(s, v) || !std::isfinite(v)) {
    throw EConvertError(QuoteReply(text) + " is not a valid floating point value");
  }
  return v;
}

double ReplyToFloatOrZero(std::string_view text) {
  if (TrimBlanks(text).empty()) return 0.0;
  return ReplyToFloat(text);
}

int32_t ReplyToInt(std::string_view text) {
  int32_t v = 0;
  if (!TryParseInt32(text, v)) {
    throw EConvertError(QuoteReply(text) + " is not a valid integer value");
  }
  return v;
}

int32_t ReplyToIntOrZero(std::string_view text) noexcept {
  int32_t v = 0;
  if (!TryParseInt32(text, v)) return 0;
  return v;
}

int64_t ReplyToInt64(std::string_view text) {
  std::string_view t = TrimBlanks(text);
  if (!t.empty() && t.front() == '$') {
    std::string_view digits = t.substr(1);
    uint64_t v = 0;
    // At most 16 hex digits are allowed, and from_chars must use up every one. So a lone "$" or
    // "$12G" raises.
    if (!digits.empty() && digits.size() <= 16) {
      auto res = std::from_chars(digits.data(), digits.data() + digits.size(), v, 16);
      if (res.ec == std::errc() && res.ptr == digits.data() + digits.size()) {
        // The unsigned pattern is taken as signed, so "$FFFFFFFFFFFFFFFF" gives -1.
        return static_cast<int64_t>(v);
      }
    }
    throw EConvertError(QuoteReply(text) + " is not a valid 64-bit value");
  }
  int64_t v = 0;
  if (!TryParseInt64(t, v)) throw EConvertError(QuoteReply(text) + " is not a valid 64-bit value");
  return v;
}

double Raw64ToDouble(int64_t bits) noexcept {
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

int64_t DoubleToRaw64(double value) noexcept {
  int64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

double ParseRaw64Reply(std::string_view reply) {
  return Raw64ToDouble(ReplyToInt64(TrimReply(reply)));
}

bool ParseConfigLine(std::string_view line, uint8_t* buffer, int32_t size, int32_t& count) {
  // The END mark is searched among this line's values only, stored or not,
  // so a full buffer still ends the transfer.
  int match = 0;  // how many of 'E', 'N', 'D' were seen in a row
  bool found = false;
  static const uint8_t kEnd[3] = {69, 78, 68};
  size_t pos = 0;
  while (pos <= line.size()) {
    size_t end = line.find(',', pos);
    if (end == std::string_view::npos) end = line.size();
    std::string_view field = TrimBlanks(line.substr(pos, end - pos));
    // Empty or blank fields, as from "1,,2" or a trailing comma, are skipped and take no buffer
    // slot.
    if (!field.empty()) {
      int32_t v = 0;
      if (!TryParseInt32(field, v) || v < 0 || v > 255) {
        throw EConvertError(QuoteReply(field) + " is not a valid byte value");
      }
      auto b = static_cast<uint8_t>(v);
      // A negative count, or one that has reached size, stores nothing and leaves count unchanged.
      // The value still counts toward the end mark.
      if (buffer != nullptr && count >= 0 && count < size) {
        buffer[count] = b;
        ++count;
      }
      if (!found) {
        if (b == kEnd[match]) {
          if (++match == 3) found = true;
        } else {
          // On a mismatch the search starts again, counting the current value as a first mark
          // value when it equals one. So 69, 69, 78, 68 still finds the mark.
          match = (b == kEnd[0]) ? 1 : 0;
        }
      }
    }
    if (end >= line.size()) break;
    pos = end + 1;
  }
  return found;
}

std::string AxisLetter(int axis) {
  switch (axis) {
    case 1: return "x";
    case 2: return "y";
    case 3: return "z";
    case 4: return "a";
    default: return {};
  }
}

int AxisFromLetter(char letter) noexcept {
  switch (letter) {
    case 'x': return 1;
    case 'y': return 2;
    case 'z': return 3;
    case 'a': return 4;
    default: return 0;
  }
}

}  // namespace ortax
