/*
 * Builds the byte blocks of the card front end that the emulator sends. Each typed builder
 * (integers, floats, text, error record) encodes its values with Encode7 into one data string and
 * hands it to Block. Block adds the hexadecimal header and the ENQ and DC3 framing.
 */
#include "CardBlocks.h"

#include <bit>
#include <cstdio>

namespace ortax::emu::card {

namespace {

// Upper-case hexadecimal padded with zeros to `digits`, e.g. Hex(26, 4) gives "001A"; wider values
// keep all their digits.
std::string Hex(unsigned long long v, int digits) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%0*llX", digits, v);
  return buf;
}

}  // namespace

std::string Encode7(std::uint64_t value, int size) {
  std::string out;
  for (int k = 0; k < size; ++k) {
    // Seven value bits move to bits 1..7, so bit 0 stays 0. E.g. 0x85 with size 2 gives 0x0A then
    // 0x02; bits above 7*size are dropped.
    out += static_cast<char>(static_cast<unsigned char>((value & 0x7F) << 1));
    value >>= 7;
  }
  return out;
}

std::string Block(int channel, const std::vector<Item>& items, std::string_view data) {
  if (items.empty() || items.size() > 255 || channel < 0 || channel > 0xFFFF) return {};
  std::string sizes;
  for (const auto& it : items) {
    if (it.size < 1 || it.size > 10) return {};
    sizes += Hex(static_cast<unsigned>(it.size) | (it.isFloat ? kFloatFlag : 0u), 4);
    if (it.size == 1) break;  // the reader takes every further item as size 1
  }
  std::string head = Hex(static_cast<unsigned>(channel), 4) + Hex(items.size(), 4) + sizes + Hex(data.size(), 8);
  // The total counts ENQ, the header, its own 8 digits, the data and DC3. E.g. one 5-byte item
  // with 10 data bytes: head 4+4+4+8 = 20, total 1+20+8+10+1 = 40.
  const std::size_t total = 1 + head.size() + 8 + data.size() + 1;
  std::string b;
  b.reserve(total);
  b += kEnq;
  b += head;
  b += Hex(total, 8);
  b += data;
  b += kDc3;
  return b;
}

std::string IntRecordsBlock(int channel, const std::vector<std::vector<std::int32_t>>& records) {
  if (records.empty()) return {};
  const std::size_t n = records.front().size();
  std::string data;
  for (const auto& r : records) {
    if (r.size() != n) return {};
    // Five bytes carry 35 bits, so all 32 bits of a negative value survive the unsigned cast.
    for (std::int32_t v : r) data += Encode7(static_cast<std::uint32_t>(v), 5);
  }
  return Block(channel, std::vector<Item>(n, Item{5, false}), data);
}

std::string FloatRecordsBlock(int channel, const std::vector<std::vector<float>>& records) {
  if (records.empty()) return {};
  const std::size_t n = records.front().size();
  std::string data;
  for (const auto& r : records) {
    if (r.size() != n) return {};
    for (float v : r) data += Encode7(std::bit_cast<std::uint32_t>(v), 5);
  }
  return Block(channel, std::vector<Item>(n, Item{5, true}), data);
}

std::string TextBlock(int channel, std::string_view text) {
  if (text.empty()) return {};
  std::string data;
  for (char c : text) {
    const auto u = static_cast<unsigned char>(c);
    data += Encode7(u < 128 ? u : '?', 1);
  }
  // One item of size 1: every character is one record of the text.
  return Block(channel, {Item{1, false}}, data);
}

std::string ErrorRecordBlock(int axisIndex, int errorNumber, long long runTimeMs) {
  if (runTimeMs < 0) runTimeMs = 0;
  // Seconds wrap to stay within int32; e.g. 61234 ms gives 61 and 234.
  return IntRecordsBlock(kChannelErrors,
                         {{0, axisIndex, errorNumber, static_cast<std::int32_t>(runTimeMs / 1000 % 2147483647),
                           static_cast<std::int32_t>(runTimeMs % 1000)}});
}

}  // namespace ortax::emu::card
