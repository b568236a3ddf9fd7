// Locale-free number text. Numbers are written with "." and read with "."
// or ",", whatever the user's locale says, for settings, files and
// controller commands alike.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace ortax {

// Fixed notation with the given number of decimals ("1.50000").
std::string FormatFixed(double value, int decimals);

// General notation with up to `precision` significant digits, no trailing
// zeros ("1.5", "1e-07"); the shortest text that shows the value.
std::string FormatGeneral(double value, int precision = 15);

// Reads a floating-point number: blanks around it are ignored, "," counts
// as ".", a leading "+" is allowed, an exponent is allowed. The whole text
// must be a finite number ("nan", "inf" and values beyond the double range
// are refused); otherwise false and `out` is untouched.
bool TryParseDouble(std::string_view text, double& out);

// Reads a decimal integer (optional sign, blanks around it ignored) that
// fits the type; otherwise false and `out` is untouched.
bool TryParseInt32(std::string_view text, int32_t& out);
bool TryParseInt64(std::string_view text, int64_t& out);

// Rounds to the nearest integer; a value exactly halfway goes to the even
// neighbour (2.5 -> 2, 3.5 -> 4). Every place that rounds uses this.
double RoundHalfEven(double value);
// The same, as an integer, saturated at the type's limits (NaN gives 0).
int64_t RoundToInt64(double value);
int32_t RoundToInt32(double value);

// ASCII-only helpers for keys, names and keywords.
std::string ToLowerAscii(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
std::string_view TrimBlanks(std::string_view text); // blanks, tabs, CR, LF

}  // namespace ortax
