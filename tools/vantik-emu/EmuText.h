// Small text helpers of the emulator: word splitting, strict number
// parsing ("." or "," as decimal separator) and number formatting.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ortax::emu {

// Removes characters with codes up to 32 at both ends.
std::string_view Trim(std::string_view s);
// Words separated by runs of spaces or tabs.
std::vector<std::string_view> SplitWords(std::string_view s);
std::string ToLower(std::string_view s);
std::string ToUpper(std::string_view s);

// Whole-word conversions; nullopt for anything else (also for NaN/infinity).
std::optional<double> ParseDouble(std::string_view s);
std::optional<long long> ParseInt(std::string_view s);
std::optional<std::uint64_t> ParseHex64(std::string_view s);
// Sixteen characters "0"/"1", character k = bit k.
std::optional<std::uint16_t> ParseBits(std::string_view s);
std::string BitsText(std::uint16_t bits);

// Integers without decimals, other values in the shortest plain decimal
// form that reads back exactly; always with ".".
std::string FormatNumber(double v);

// Printable form of a line for logs: CR, LF, TAB as \r \n \t, other bytes
// outside 32..126 as \xHH.
std::string Escape(std::string_view s);

}  // namespace ortax::emu
