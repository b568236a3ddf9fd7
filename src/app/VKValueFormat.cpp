/*
 * Formats, filters and reads the numbers of edit controls without touching widgets. Values are
 * multiplied by a display factor when shown and divided by it when read back. Before fixed
 * formatting they are rounded to significant digits. Accepted values are checked against the range
 * RangeForDimension gives per axis dimension, and VelocityUnitFor picks the factor and unit text
 * of a velocity row.
 */
#include "app/VKValueFormat.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

#include "link/ApiTypes.h"
#include "settings/Numbers.h"

namespace ortax {

namespace {

// "1.5" becomes six blanks followed by "1.5"; a text of 9 characters or more is returned
// unchanged.
std::string PadLeft(std::string text) {
  if (text.size() < static_cast<size_t>(kVKMinTextWidth)) {
    text.insert(0, static_cast<size_t>(kVKMinTextWidth) - text.size(), ' ');
  }
  return text;
}

// The value rounded to `precision` significant digits.
double RoundSignificant(double value, int precision) {
  if (value == 0 || !std::isfinite(value)) return value;
  char buf[64];
  // Scientific notation with precision-1 decimals carries exactly `precision` significant digits:
  // 123.456789 at precision 7 gives "1.234568e+02", which reads back as 123.4568. On a conversion
  // error the value is returned unrounded.
  auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific, precision - 1);
  double rounded = value;
  if (r.ec == std::errc()) std::from_chars(buf, r.ptr, rounded);
  return rounded;
}

}  // namespace

std::string FormatVKFloat(double value, int digits, double factor) {
  digits = std::clamp(digits, 0, kVKMaxDigits);
  // At least 7 significant digits, so a value is not rounded as coarsely as a small decimal count
  // would suggest.
  const int precision = std::max(digits, 7);
  const double shown = RoundSignificant(value * factor, precision);
  if (!std::isfinite(shown)) return PadLeft(FormatFixed(shown, digits));
  // With precision 7, 12345678.9 rounds to 12345680, which is at least 1e7, so it is written in
  // general notation instead of fixed.
  if (std::fabs(shown) >= std::pow(10.0, precision)) return PadLeft(FormatGeneral(shown, precision));
  return PadLeft(FormatFixed(shown, digits));
}

std::string FormatVKInteger(double value, double factor) {
  const double product = value * factor;
  // NaN and infinity do not go through RoundToInt64; FormatFixed writes them instead.
  if (!std::isfinite(product)) return "   " + FormatFixed(product, 0);
  return "   " + std::to_string(RoundToInt64(product));
}

std::optional<double> ParseVKText(std::string_view text) {
  double v = 0;
  if (!TryParseDouble(text, v) || !std::isfinite(v)) return std::nullopt;
  return v;
}

bool VKCharAccepted(TVarType type, char32_t ch) {
  // Backspace passes for every type, including an unknown one.
  if (ch == U'\b') return true;
  const bool digit = ch >= U'0' && ch <= U'9';
  switch (type) {
    case vtFloat:
      // The exponent letters and "+" too: dropping them would turn "2e2"
      // into 22. The typed text is range-checked when the edit is left.
      return digit || ch == U',' || ch == U'-' || ch == U'.' || ch == U'e' || ch == U'E' || ch == U'+';
    case vtInteger:
      return digit || ch == U'-';
    case vtText:
      return true;
  }
  return false;
}

std::optional<double> VKAcceptedValue(std::string_view text, TVarType type, double factor, double minRange,
                                      double maxRange) {
  auto typed = ParseVKText(text);
  if (!typed) return std::nullopt;
  // A factor of zero makes this infinite or NaN, which the finiteness check below refuses.
  // Example: "2,5" in an integer edit with factor 1000 gives 0.0025, which rounds to 0.
  double v = *typed / factor;
  if (type == vtInteger) v = RoundHalfEven(v);
  if (!std::isfinite(v) || v < minRange || v > maxRange) return std::nullopt;
  return v;
}

TDimensionRange RangeForDimension(int dimension) {
  switch (dimension) {
    case 0:
      return {0, -5e9, 5e9};
    case 1:
      return {1, -1e7, 1e7};
    case 5:
      return {0, -1e10, 1e10};
    default:
      return {kVKDefaultDigits, kVKDefaultMinRange, kVKDefaultMaxRange};
  }
}

std::string DimensionUnitName(int dimension) {
  static const char* const kNames[] = {"Ink", "\xC2\xB5m", "mm", "\xC2\xB0", "U", "nm"};
  if (dimension < 0 || dimension > 5) return "?";
  return kNames[dimension];
}

TVelocityUnit VelocityUnitFor(int32_t controllerType, const TAxisPars& axis, bool withFactors) {
  TVelocityUnit unit;
  std::optional<double> factor;
  const double pitch = axis.Pitch;  // the record is packed: read by value

  if (IsCurrentGeneration(controllerType)) {
    unit.UnitText = "[" + DimensionUnitName(axis.Dimension) + "/s]";
    unit.RangeByDimension = true;
    if (withFactors) {
      switch (axis.DisplayVelUnit) {
        case 0:
          // The factor 1/pitch is given only when pitch exceeds 0.0001, so a zero or tiny pitch
          // gives no factor.
          if (pitch > 0.0001) factor = 1.0 / pitch;
          break;
        case 1:
          factor = 1.0;
          break;
        case 2:
          factor = 1000000.0;
          break;
        default:
          break;
      }
    }
  } else {
    // Older models choose unit and factor by DisplayVelUnit alone and ignore withFactors: with
    // pitch 2, unit 1 shows "[mm/s]" with factor 2.
    switch (axis.DisplayVelUnit) {
      case 0:
        unit.UnitText = "[U/s]";
        factor = 1.0;
        break;
      case 1:
        unit.UnitText = "[mm/s]";
        factor = pitch;
        break;
      case 2:
        unit.UnitText = "[nm/s]";
        factor = pitch * 1000000.0;
        break;
      default:
        unit.UnitText = "[?]";
        break;
    }
  }
  // An unset, zero or non-finite factor is dropped, so the row keeps its own factor.
  if (factor && std::isfinite(*factor) && *factor != 0) unit.Factor = factor;
  return unit;
}

}  // namespace ortax
