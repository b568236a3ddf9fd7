// Data blocks of the card front end: ENQ, channel, item count, item sizes,
// data length and block length in hexadecimal, the data, DC3. Every data
// byte carries seven bits of the value in its bits 1 to 7 (least significant
// group first), so a block never holds an ENQ, a DC3 or a CR of its own.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace ortax::emu::card {

inline constexpr char kEnq = 5;
inline constexpr char kDc3 = 19;
inline constexpr std::uint16_t kFloatFlag = 0x8000;

// Channels the program listens on.
inline constexpr int kChannelScopeEnd = 1;   // last part of a recording
inline constexpr int kChannelErrors = 2;     // error records
inline constexpr int kChannelScopePart = 3;  // further parts of a recording
inline constexpr int kChannelReport = 4;     // other reports

struct Item {
  int size = 5;          // bytes, 1..10
  bool isFloat = false;  // the float flag of the size field
};

// The `size` bytes of a value, seven bits per byte, bit 0 of each byte 0.
std::string Encode7(std::uint64_t value, int size);

// A block with the given items and data bytes. The header lists the item
// sizes up to and including the first item of size 1 (the reader takes all
// further items as size 1). Items outside 1..10 or counts outside 1..255
// give an empty text.
std::string Block(int channel, const std::vector<Item>& items, std::string_view data);

// Records of signed integers, each value as a 5-byte item: one line per
// record ("v1\tv2\t...\tvn " and CR LF when decoded). All records need the
// same number of values (1..255).
std::string IntRecordsBlock(int channel, const std::vector<std::vector<std::int32_t>>& records);
// Records of single-precision floats (5-byte items with the float flag).
std::string FloatRecordsBlock(int channel, const std::vector<std::vector<float>>& records);
// A text: one item of size 1 per character. Characters above 127 do not fit
// in seven bits and become "?". An empty text gives an empty block text.
std::string TextBlock(int channel, std::string_view text);
// An error record of the controller: type 0, axis index, error number,
// seconds and milliseconds of its run time.
std::string ErrorRecordBlock(int axisIndex, int errorNumber, long long runTimeMs);

}  // namespace ortax::emu::card
