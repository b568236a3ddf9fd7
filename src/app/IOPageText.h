// The texts and rules of the "Eingänge/Ausgänge" page that need no window:
// how analogue readings, the PT100 input and the motor voltage are shown,
// how the stop-status and PT100 replies are read, which LED shows which
// limit switch, the labels of the two banks of 16 inputs and outputs, the
// analogue output edits and the command that switches an output of the
// upper bank.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace ortax {

// What a reading of one value gave.
enum class TReadState : uint8_t {
  None,      // not read, or the query failed: the page keeps what it shows
  Ok,        // read and converted
  Unparsed,  // the controller answered, but not with what was asked for
};

// Shown in place of a value whose reply did not parse.
inline constexpr const char* kUnknownValueText = "?";

// Raw values of full scale of the analogue inputs: older controllers have
// 10-bit converters, those of the current generation 12-bit ones.
inline constexpr int32_t kAnalogFullScaleOld = 1023;
inline constexpr int32_t kAnalogFullScaleCurrent = 4095;

// Three blanks, raw x 5 / fullScale volts with 2 decimals, " V"
// ("   5.00 V" for 1023 of 1023). A full scale below 1 gives "?".
std::string AnalogVoltsText(int32_t raw, int32_t fullScale);

// Two blanks and the raw PT100 value as at least four upper-case
// hexadecimal digits (a negative value as its 32-bit pattern).
std::string PT100RawText(int32_t raw);

// Two blanks, the motor supply voltage with 1 decimal, " V": raw x 75 /
// fullScale for a controller of the current generation, raw x 30 /
// fullScale for the others (the product in integers, the division in
// double precision). A full scale below 1 gives "?".
std::string MotorVoltageText(int32_t raw, int32_t fullScale, bool currentGeneration);

// The reply to "?stopstatus": an empty reply is None (nothing to show), a
// decimal integer is Ok (into `status`), anything else is Unparsed.
TReadState ParseStopStatusReply(std::string_view reply, int32_t& status);

// The reply to "?pt100res": the controller's resistance text, which must
// begin with a number (a sign, digits, "." or "," as decimal separator; a
// unit may follow). Empty: None. Ok: `text` is the trimmed reply (at most
// kPT100TextMax characters). Otherwise Unparsed.
inline constexpr size_t kPT100TextMax = 40;
TReadState ParsePT100Reply(std::string_view reply, std::string& text);

// The limit switches in the word of GetSwitches: for axis c (0..3, X..A)
// the minimum switch is bit c, the maximum switch bit c + 8.
bool LimitSwitchMin(int32_t word, int axis);
bool LimitSwitchMax(int32_t word, int axis);

// The label of LED or tick box k (0..15) of the shown bank: the name of
// input or output k (+16 in the upper bank), or that number when the name
// is empty.
std::string IONameLabel(const std::array<std::string, 32>& names, int k, bool high);

// The text of an analogue output edit: four blanks and the position.
std::string AnalogOutText(int32_t position);
// An analogue output edit's text when it is left: the trimmed text as a
// decimal integer, kept within 0..100. False (position unchanged) for a
// text that is no integer.
bool ParseAnalogOutText(std::string_view text, int32_t& position);

// Switching output k (0..15) of the upper bank: "!digoutext " + (k + 16) +
// " 1\r" or " 0\r".
std::string DigOutExtCommand(int k, bool on);
// The queries that read the state of output k (0..15) of a bank back, for
// the wrapper's integer query: "digout k" or "digoutext k+16".
std::string DigOutQuery(int k, bool high);

}  // namespace ortax
