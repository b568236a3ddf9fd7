// The rules behind the numeric edit controls, kept apart from the widgets:
// how a value is shown, which typed characters are accepted, how a typed
// text is read, the range and decimals that belong to an axis dimension,
// the unit names, and the velocity units and display factors by controller
// model.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "models/ControlPars.h"

namespace ortax {

// How an edit shows, accepts and stores its value.
enum TVarType { vtFloat, vtInteger, vtText };

// Defaults of a numeric edit.
inline constexpr int kVKDefaultDigits = 4;
inline constexpr double kVKDefaultMinRange = -10000.0;
inline constexpr double kVKDefaultMaxRange = 10000.0;
inline constexpr const char* kVKDefaultRangeMessage = "Wert ist nicht im Bereich zwischen %s und %s!";
// Message (number and designed German text) when an action finds an edit
// holding a text it did not accept: %1 the field, %2 the text, %3 the
// allowed values. The action then sends nothing.
inline constexpr int kRefusedInputMessage = 4205;
inline constexpr const char* kRefusedInputText =
    "%1: \u201E%2\u201C ist kein g\u00FCltiger Wert (erlaubt: %3). Es wurde nichts gesendet.";
// Texts of numbers are padded on the left with blanks to this width.
inline constexpr int kVKMinTextWidth = 9;
// Decimals an edit accepts (more would only show rounding noise).
inline constexpr int kVKMaxDigits = 18;

// Text of a float edit: value x factor in fixed notation with `digits`
// decimals, rounded to max(digits, 7) significant digits; a number with more
// integer digits than that is written in exponent notation. Padded on the
// left with blanks to at least 9 characters; the separator is always ".".
std::string FormatVKFloat(double value, int digits, double factor);

// Text of an integer edit: three blanks and the product rounded to an
// integer (halfway values to the even neighbour).
std::string FormatVKInteger(double value, double factor);

// Reads a typed number: "," and "." both are the decimal separator, blanks
// around it are ignored. Nothing is returned for a text that is no number
// or not finite (no exceptions).
std::optional<double> ParseVKText(std::string_view text);

// Whether typing this character into an edit of the kind is accepted
// (float: digits, ",", "-", ".", and "e", "E", "+" for an exponent;
// integer: digits and "-"; text: anything). No typed character is dropped
// from a number that it belongs to: a text is taken or refused whole.
// Backspace and the other editing keys are never filtered.
bool VKCharAccepted(TVarType type, char32_t ch);

// The value a text stands for after leaving the edit: the number divided by
// the factor, rounded for integer edits. Nothing when the text is no number,
// the result is not finite or it lies outside [minRange, maxRange].
std::optional<double> VKAcceptedValue(std::string_view text, TVarType type, double factor, double minRange,
                                      double maxRange);

// Range and decimals by axis dimension code (0 increments, 1 um, 2 mm,
// 3 degrees, 4 revolutions, 5 nm).
struct TDimensionRange {
  int Digits = kVKDefaultDigits;
  double MinRange = kVKDefaultMinRange;
  double MaxRange = kVKDefaultMaxRange;
};
TDimensionRange RangeForDimension(int dimension);

// Unit name of a dimension code: "Ink", "µm", "mm", "°", "U", "nm" (UTF-8);
// "?" for an unknown code.
std::string DimensionUnitName(int dimension);

// The velocity unit of one axis row.
struct TVelocityUnit {
  std::string UnitText;             // with brackets, "[mm/s]"
  bool RangeByDimension = false;    // range and decimals follow RangeForDimension
  std::optional<double> Factor;     // the row's display factor; none: unchanged
};

// Unit text, range rule and display factor of an axis' velocity row, by the
// controller model and the axis' Dimension, DisplayVelUnit and Pitch.
// A factor that is zero or not finite (an unset pitch) is never given: a row
// keeps its factor rather than showing every value as zero.
TVelocityUnit VelocityUnitFor(int32_t controllerType, const TAxisPars& axis, bool withFactors);

}  // namespace ortax
