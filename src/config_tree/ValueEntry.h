// Numeric leaves: integers and floats with bounds, a unit and, for floats,
// a unit converter and a number of decimals to show.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "config_tree/TreeEntry.h"
#include "config_tree/UnitsObject.h"

namespace ortax {

// A float whose text form would need an exponent.
class EFloatConversion : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The float text form: `value` rounded to `decimals` + 1 decimals, then
// shown with `decimals` decimals (halfway cases to the even digit), without
// trailing zeros and without a trailing decimal point ("1.2345", "3",
// "-0.5"). Throws EFloatConversion ("Float conversion contains 'E': ...")
// for a value too large for fixed notation.
std::string FloatValueText(double value, int decimals);

// The change threshold of a float shown with `digits` decimals: 1e-6 below
// 5 digits, else 10^-(digits + 2).
double FloatChangeEpsilon(int digits);

class TValueEntry : public TTreeEntryBlatt {
 public:
  // `bounds`: none keeps Min and Max at -2147483647 and 2147483647, one
  // sets Min, two set Min and Max.
  TValueEntry(std::unique_ptr<TVK_RWObj> rw, int level, std::string unit, const std::vector<double>& bounds,
              std::string caption, std::string defaultValue);
  const char* ClassName() const override { return "TValueEntry"; }

  virtual double GetMin() const { return Min; }
  virtual double GetMax() const { return Max; }
  // "[unit]", empty without a unit text.
  std::string GetUnitText() const override;

  double Min = -2147483647.0;
  double Max = 2147483647.0;
  std::string UnitText;
  int EditKind = 0;  // which characters the value editor accepts

 protected:
  virtual std::string ShownUnit() const { return UnitText; }
};

class TTreeEntryInteger : public TValueEntry {
 public:
  TTreeEntryInteger(std::unique_ptr<TVK_RWObj> rw, int level, std::string unit, const std::vector<double>& bounds,
                    std::string caption, std::string defaultValue = {});
  const char* ClassName() const override { return "TTreeEntryInteger"; }

  std::string GetValueRaw() const override { return std::to_string(Value); }
  // Decimal text; an empty text gives 0. Values outside Min and Max are
  // taken (the controller's value is the truth); TestValue refuses them.
  TValueError SetValueRaw(std::string_view raw) override;
  TValueError TestValue(std::string_view value, bool raw) const override;

  int32_t Value = 0;
};

class TTreeEntryIntegerNeg : public TTreeEntryInteger {
 public:
  TTreeEntryIntegerNeg(std::unique_ptr<TVK_RWObj> rw, int level, std::string unit, const std::vector<double>& bounds,
                       std::string caption, std::string defaultValue = {});
  const char* ClassName() const override { return "TTreeEntryIntegerNeg"; }
};

class TTreeEntryFloat : public TValueEntry {
 public:
  TTreeEntryFloat(std::unique_ptr<TVK_RWObj> rw, int level, std::string unit, const std::vector<double>& bounds,
                  std::string caption, std::string defaultValue, int decimals);
  const char* ClassName() const override { return "TTreeEntryFloat"; }

  // Raw: the stored value, shortest text that reads back exactly.
  std::string GetValueRaw() const override;
  TValueError SetValueRaw(std::string_view raw) override;
  // Text: in the converter's unit, rounded (see FloatValueText).
  std::string GetValueText() const override;
  // Parsed ("." or ","; empty gives 0) and multiplied by the converter's
  // factor.
  TValueError SetValueText(std::string_view text) override;
  TValueError TestValue(std::string_view value, bool raw) const override;
  std::string WriteValue() const override;

  double GetMin() const override;
  double GetMax() const override;

  // Sets the stored value; Modified grows when it moved by more than the
  // threshold of the decimals shown.
  void SetValue(double value);
  void SetDimension(int dimension, double basis);
  const TUnitsObject& Converter() const { return *converter_; }
  double Factor() const { return converter_->Factor(); }

  double Value = 0.0;
  int Decimals = 0;

 protected:
  std::string ShownUnit() const override { return converter_->UnitText(); }

 private:
  std::unique_ptr<TUnitsObject> converter_;
};

}  // namespace ortax
