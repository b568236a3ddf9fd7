/*
 * Formats the I/O page's readings as display text and reads the stop-status and PT100 replies. It
 * also picks limit-switch bits, labels and analogue output values, and builds the output commands
 * and queries. Every function stands alone and keeps no state.
 */
#include "app/IOPageText.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "models/ReplyParser.h"
#include "settings/Numbers.h"

namespace ortax {

std::string AnalogVoltsText(int32_t raw, int32_t fullScale) {
  if (fullScale < 1) return kUnknownValueText;
  // The product is taken in 64 bits before the division: 2048 of 4095 gives 10240 / 4095 = 2.5006,
  // shown as "2.50 V".
  const double volts = static_cast<double>(static_cast<int64_t>(raw) * 5) / fullScale;
  return "   " + FormatFixed(volts, 2) + " V";
}

std::string PT100RawText(int32_t raw) {
  char buf[16];
  // The cast to unsigned shows a negative value as its bit pattern: -1 gives "FFFFFFFF", 255 gives
  // "00FF".
  std::snprintf(buf, sizeof buf, "%04X", static_cast<unsigned>(static_cast<uint32_t>(raw)));
  return std::string("  ") + buf;
}

std::string MotorVoltageText(int32_t raw, int32_t fullScale, bool currentGeneration) {
  if (fullScale < 1) return kUnknownValueText;
  // Current generation: 4095 of 4095 gives 75.0 V; older: 512 of 1023 gives 15360 / 1023 = 15.01,
  // shown as "15.0 V".
  const int64_t product = static_cast<int64_t>(raw) * (currentGeneration ? 75 : 30);
  return "  " + FormatFixed(static_cast<double>(product) / fullScale, 1) + " V";
}

TReadState ParseStopStatusReply(std::string_view reply, int32_t& status) {
  const std::string t = TrimReply(reply);
  if (t.empty()) return TReadState::None;
  int32_t v = 0;
  if (!TryParseInt32(t, v)) return TReadState::Unparsed;
  status = v;
  return TReadState::Ok;
}

TReadState ParsePT100Reply(std::string_view reply, std::string& text) {
  const std::string t = TrimReply(reply);
  if (t.empty()) return TReadState::None;
  size_t i = 0;
  if (t[i] == '+' || t[i] == '-') ++i;
  size_t digits = 0;
  bool separator = false;
  // Only the leading number is scanned: a second separator or any other character ends it, so
  // "+12,5 Ohm" counts 3 digits.
  for (; i < t.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(t[i]);
    if (std::isdigit(c)) {
      ++digits;
    } else if ((c == '.' || c == ',') && !separator) {
      separator = true;
    } else {
      break;
    }
  }
  if (digits == 0) return TReadState::Unparsed;
  // What follows the number is its unit: printable text only.
  const bool printable = std::all_of(t.begin(), t.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u >= 32 && u != 127;
  });
  // The test covers the whole trimmed reply, number and unit alike; a control character anywhere
  // makes it Unparsed.
  if (!printable) return TReadState::Unparsed;
  text = t.substr(0, kPT100TextMax);
  return TReadState::Ok;
}

bool LimitSwitchMin(int32_t word, int axis) {
  // Word 0x0102 has bit 1 (Y minimum) and bit 8 (X maximum) set; an axis outside 0..3 never counts
  // as pressed.
  return axis >= 0 && axis < 4 && (static_cast<uint32_t>(word) >> axis & 1u) != 0;
}

bool LimitSwitchMax(int32_t word, int axis) {
  return axis >= 0 && axis < 4 && (static_cast<uint32_t>(word) >> (axis + 8) & 1u) != 0;
}

std::string IONameLabel(const std::array<std::string, 32>& names, int k, bool high) {
  // k = 3 in the upper bank reads name 19 and shows "19" when that name is empty; an index outside
  // 0..31 gives an empty label.
  const int index = k + (high ? 16 : 0);
  if (index < 0 || index >= 32) return {};
  const std::string& name = names[static_cast<size_t>(index)];
  return name.empty() ? std::to_string(index) : name;
}

std::string AnalogOutText(int32_t position) { return "    " + std::to_string(position); }

bool ParseAnalogOutText(std::string_view text, int32_t& position) {
  int32_t v = 0;
  if (!TryParseInt32(TrimBlanks(text), v)) return false;
  // Out-of-range integers are kept within range, not refused: "150" gives 100 and "-5" gives 0.
  position = std::clamp<int32_t>(v, 0, 100);
  return true;
}

std::string DigOutExtCommand(int k, bool on) {
  return "!digoutext " + std::to_string(k + 16) + (on ? " 1\r" : " 0\r");
}

std::string DigOutQuery(int k, bool high) {
  return high ? "digoutext " + std::to_string(k + 16) : "digout " + std::to_string(k);
}

}  // namespace ortax
