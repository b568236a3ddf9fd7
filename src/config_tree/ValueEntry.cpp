/*
 * Implements the numeric leaves. Integer entries parse and hold an int32 directly. Float entries
 * keep their value in the starting unit of a TUnitsObject and go through its factor on the way to
 * and from the shown text, while the raw form skips it. Bounds stay in the starting unit and are
 * divided by the factor for display. NoteChange tracks changes; floats call it with true only when
 * the value moved past a threshold tied to the decimals shown.
 */
#include "config_tree/ValueEntry.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "settings/Numbers.h"

namespace ortax {

namespace {

// A blank text counts here as a valid 0, while TestValue reports the same blank as NoValue, so
// loading takes what editing refuses.
bool ParseInt(std::string_view text, int32_t& out) {
  if (TrimBlanks(text).empty()) {
    out = 0;
    return true;
  }
  return TryParseInt32(text, out);
}

bool ParseFloat(std::string_view text, double& out) {
  if (TrimBlanks(text).empty()) {
    out = 0.0;
    return true;
  }
  return TryParseDouble(text, out);
}

}  // namespace

std::string FloatValueText(double value, int decimals) {
  const int c = std::max(decimals, 0);
  const double p = std::exp((c + 1) * std::log(10.0));
  const double scaled = value * p;
  // Past 9e18 the scaled value no longer fits the int64 rounding below, so such values, NaN and
  // infinity throw.
  if (!std::isfinite(scaled) || std::fabs(scaled) >= 9.0e18)
    throw EFloatConversion("Float conversion contains 'E': " + FormatGeneral(value));
  // Rounded to c + 1 decimals, then the last of them rounded away on the
  // decimal digits themselves, so that no binary remainder tips a halfway
  // case.
  const int64_t m = RoundToInt64(scaled);
  // Example with decimals 1: 1.25 scales to 125, and the dropped digit 5 next to the even 12 gives
  // "1.2"; 1.35 scales to 135, and the odd 13 rounds up to "1.4".
  uint64_t a = static_cast<uint64_t>(m < 0 ? -m : m);
  const uint64_t r = a % 10;
  a /= 10;
  if (r > 5 || (r == 5 && (a % 2) == 1)) ++a;
  std::string digits = std::to_string(a);
  if (c > 0) {
    // Leading zeros make room for the decimal point: a = 5 with c = 3 becomes "0005", then
    // "0.005".
    if (digits.size() <= static_cast<size_t>(c)) digits.insert(0, static_cast<size_t>(c) + 1 - digits.size(), '0');
    digits.insert(digits.size() - static_cast<size_t>(c), ".");
    while (digits.back() == '0') digits.pop_back();
    if (digits.back() == '.') digits.pop_back();
  }
  // A result that rounded to zero gets no sign, so -0.04 with one decimal gives "0", not "-0".
  if (m < 0 && a != 0) digits.insert(0, "-");
  return digits;
}

double FloatChangeEpsilon(int digits) { return digits < 5 ? 1e-6 : std::pow(10.0, -(digits + 2)); }

TValueEntry::TValueEntry(std::unique_ptr<TVK_RWObj> rw, int level, std::string unit,
                         const std::vector<double>& bounds, std::string caption, std::string defaultValue)
    : TTreeEntryBlatt(std::move(rw), level, std::move(caption)), UnitText(std::move(unit)) {
  if (!bounds.empty()) Min = bounds[0];
  if (bounds.size() >= 2) Max = bounds[1];
  DefaultValue = std::move(defaultValue);
}

std::string TValueEntry::GetUnitText() const {
  const std::string unit = ShownUnit();
  return unit.empty() ? std::string() : "[" + unit + "]";
}

TTreeEntryInteger::TTreeEntryInteger(std::unique_ptr<TVK_RWObj> rw, int level, std::string unit,
                                     const std::vector<double>& bounds, std::string caption, std::string defaultValue)
    : TValueEntry(std::move(rw), level, std::move(unit), bounds, std::move(caption), std::move(defaultValue)) {
  EditKind = 2;
}

TValueError TTreeEntryInteger::SetValueRaw(std::string_view raw) {
  int32_t v = 0;
  if (!ParseInt(raw, v)) return TValueError::NotANumber;
  // The change is noted before the assignment because it compares against the old value.
  NoteChange(v != Value);
  Value = v;
  return TValueError::None;
}

TValueError TTreeEntryInteger::TestValue(std::string_view value, bool raw) const {
  if (TrimBlanks(value).empty()) return TValueError::NoValue;
  int32_t v = 0;
  if (!TryParseInt32(value, v)) return TValueError::NotANumber;
  if (v < GetMin() || v > GetMax()) return TValueError::OutOfRange;
  return TValueError::None;
}

TTreeEntryIntegerNeg::TTreeEntryIntegerNeg(std::unique_ptr<TVK_RWObj> rw, int level, std::string unit,
                                           const std::vector<double>& bounds, std::string caption,
                                           std::string defaultValue)
    : TTreeEntryInteger(std::move(rw), level, std::move(unit), bounds, std::move(caption), std::move(defaultValue)) {
  EditKind = 8;
}

// The base is built before converter_, so it gets its copy of `unit` before the converter's
// initializer moves it away.
TTreeEntryFloat::TTreeEntryFloat(std::unique_ptr<TVK_RWObj> rw, int level, std::string unit,
                                 const std::vector<double>& bounds, std::string caption, std::string defaultValue,
                                 int decimals)
    : TValueEntry(std::move(rw), level, unit, bounds, std::move(caption), std::move(defaultValue)),
      Decimals(decimals),
      converter_(std::make_unique<TUnitsObject>(std::move(unit))) {
  EditKind = 8;
}

std::string TTreeEntryFloat::GetValueRaw() const {
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, Value);
  return std::string(buf, res.ptr);
}

TValueError TTreeEntryFloat::SetValueRaw(std::string_view raw) {
  double v = 0.0;
  if (!ParseFloat(raw, v)) return TValueError::NotANumber;
  SetValue(v);
  return TValueError::None;
}

std::string TTreeEntryFloat::GetValueText() const {
  int c = Decimals;
  double d = Value;
  const double factor = converter_->Factor();
  if (factor != 1.0) {
    d = Value / factor;
    const int k = converter_->Digits();
    // Decimals count relative to a unit with four: with Decimals 4 and a unit showing 1, the text
    // has 1 decimal; a unit showing none, such as "inc", gives 0.
    c = k != 0 ? Decimals - (4 - k) : 0;
  }
  return FloatValueText(d, c);
}

TValueError TTreeEntryFloat::SetValueText(std::string_view text) {
  double v = 0.0;
  if (!ParseFloat(text, v)) return TValueError::NotANumber;
  const double factor = converter_->Factor();
  // Example: "1" typed while the factor is 304.8 stores 304.8 in the starting unit.
  if (factor != 1.0) v *= factor;
  SetValue(v);
  return TValueError::None;
}

TValueError TTreeEntryFloat::TestValue(std::string_view value, bool raw) const {
  if (TrimBlanks(value).empty()) return TValueError::NoValue;
  double v = 0.0;
  if (!TryParseDouble(value, v)) return TValueError::NotANumber;
  const double factor = converter_->Factor();
  // A raw value is already in the starting unit, so only a shown value is scaled before it is
  // compared with Min and Max.
  if (!raw && factor != 1.0) v *= factor;
  if (v < Min || v > Max) return TValueError::OutOfRange;
  return TValueError::None;
}

std::string TTreeEntryFloat::WriteValue() const {
  // A converting entry sends its shown text, rounded in the current unit; any other entry sends
  // the exact raw form.
  return converter_->Converts() ? GetValueText() : GetValueRaw();
}

// Example: Max 1000 with factor 1000 reads back as 1 in the shown unit.
double TTreeEntryFloat::GetMin() const { return Min / converter_->Factor(); }
double TTreeEntryFloat::GetMax() const { return Max / converter_->Factor(); }

void TTreeEntryFloat::SetValue(double value) {
  // The larger of the two decimal counts sets the threshold; with 6 it is 1e-8, so smaller moves
  // leave the change count alone.
  const int digits = std::max(Decimals, converter_->Digits());
  NoteChange(std::fabs(Value - value) > FloatChangeEpsilon(digits));
  Value = value;
}

void TTreeEntryFloat::SetDimension(int dimension, double basis) { converter_->SetDimension(dimension, basis); }

}  // namespace ortax
