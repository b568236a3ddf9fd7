// Parsing of controller reply lines, free of any transport so that the
// parsers can be driven directly (tests, fuzzing). Every function either
// gives the documented result or raises EConvertError naming the bad text;
// none of them reads outside its input or loops without bound.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace ortax {

// A reply (or a file value) that does not convert to the number expected.
class EConvertError : public std::runtime_error {
 public:
  explicit EConvertError(const std::string& message) : std::runtime_error(message) {}
};

// Removes every character with a code up to 32 (blanks, CR, LF, TAB, other
// control characters) at both ends.
std::string TrimReply(std::string_view text);

// Word `index` (counted from 0) of a reply: runs of blanks count as one blank,
// so word n is the text between the n-th and the (n+1)-th blank run. A
// missing word (or a negative index) is the empty text.
std::string ReplyWord(std::string_view line, int index);

// Floating-point conversion of a reply word: "." or "," as separator, blanks
// around it ignored, an exponent allowed. Raises EConvertError for empty or
// bad text and for values that are not finite.
double ReplyToFloat(std::string_view text);
// The same, but an empty (or blank) text gives 0.
double ReplyToFloatOrZero(std::string_view text);

// Strict decimal integer conversion (optional sign); raises EConvertError.
int32_t ReplyToInt(std::string_view text);
// Decimal integer conversion that gives 0 for empty or bad text.
int32_t ReplyToIntOrZero(std::string_view text) noexcept;

// 64-bit integer reply: decimal with optional sign, or "$" followed by up to
// 16 hexadecimal digits taken as the raw 64-bit pattern. Raises EConvertError.
int64_t ReplyToInt64(std::string_view text);
// The bits of a 64-bit integer as a 64-bit float and back (no conversion of
// the value, the pattern is copied).
double Raw64ToDouble(int64_t bits) noexcept;
int64_t DoubleToRaw64(double value) noexcept;
// The reply of a raw 64-bit query, trimmed and converted, as the float that
// carries the same bits.
double ParseRaw64Reply(std::string_view reply);

// One line of the configuration block ("?readconfig"): comma-separated
// decimal byte values. Every non-empty field is converted (0..255, else
// EConvertError) and stored at buffer[count] while count < size, count then
// advances. A null buffer or a size of 0 or less stores nothing. Returns true
// when the line holds the three consecutive values 69, 78, 68 ("END"),
// whether or not they still fitted into the buffer.
bool ParseConfigLine(std::string_view line, uint8_t* buffer, int32_t size, int32_t& count);

// Axis numbers and the letters of the command protocol: 1 = "x", 2 = "y",
// 3 = "z", 4 = "a"; any other number gives the empty text.
std::string AxisLetter(int axis);
// The reverse: "x" = 1, "y" = 2, "z" = 3, "a" = 4, anything else 0.
int AxisFromLetter(char letter) noexcept;

// A reply text made safe for an error message: shortened, control
// characters shown as \xNN.
std::string QuoteReply(std::string_view text);

}  // namespace ortax
