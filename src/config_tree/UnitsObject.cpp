/*
 * Converts a float entry's value between units of one family. The constructor looks up the unit
 * text in kCategories, which fixes the starting unit and its decimals. ChangeUnit then takes the
 * factor as the size of the chosen unit divided by the size of the starting unit, both read from
 * kUnits, whose index is the unit number. Each call first resets the factor and the text, so every
 * conversion is worked out again from the starting unit.
 */
#include "config_tree/UnitsObject.h"

#include <array>

namespace ortax {

namespace {

struct TCategory {
  const char* Text;
  int Unit;
  int Decimals;
  const char* Suffix;
};

const std::array<TCategory, 8> kCategories = {{
    {"m", 3, 4, ""},
    {"mm", 2, 4, ""},
    {"\xC2\xB5m", 1, 1, ""},
    {"m/s", 3, 4, "/s"},
    {"mm/s", 2, 4, "/s"},
    {"m/min", 3, 4, "/min"},
    {"m/s\xC2\xB2", 3, 4, "/s\xC2\xB2"},
    {"mm/s\xC2\xB3", 2, 4, "/s\xC2\xB3"},
}};

struct TUnit {
  const char* Name;
  double Size;  // millimetres
  int Decimals;
};

// Index 0 is a placeholder, so unit numbers 1 to 10 index the table directly; UnitSize computes
// the size of unit 10 from the basis instead of reading it here.
const std::array<TUnit, 11> kUnits = {{
    {"", 0.0, 0},
    {"\xC2\xB5m", 0.001, 1},
    {"mm", 1.0, 4},
    {"m", 1000.0, 4},
    {"ft", 304.8, 4},
    {"nm", 0.000001, 0},
    {"in", 25.4, 4},
    {"mil", 0.0254, 1},
    {"\xC2\xB0", 1.0 / 360.0, 4},
    {"rot", 1.0, 4},
    {"inc", 1.0, 0},  // 1 / basis
}};

}  // namespace

TUnitsObject::TUnitsObject(std::string unitText) : ownText_(std::move(unitText)) {
  unitText_ = ownText_;
  for (size_t i = 0; i < kCategories.size(); ++i) {
    if (ownText_ == kCategories[i].Text) {
      category_ = static_cast<int>(i);
      startUnit_ = kCategories[i].Unit;
      digits_ = kCategories[i].Decimals;
      break;
    }
  }
  currentUnit_ = startUnit_;
}

const char* TUnitsObject::UnitName(int unit) {
  return unit >= 1 && unit <= 10 ? kUnits[static_cast<size_t>(unit)].Name : "";
}

double TUnitsObject::UnitSize(int unit, double basis) {
  if (unit < 1 || unit > 10) return 0.0;
  if (unit == 10) return 1.0 / (basis < 1.0 ? 100000.0 : basis);
  return kUnits[static_cast<size_t>(unit)].Size;
}

int TUnitsObject::UnitDecimals(int unit) {
  return unit >= 1 && unit <= 10 ? kUnits[static_cast<size_t>(unit)].Decimals : 0;
}

int TUnitsObject::UnitOfDimension(int dimension) {
  switch (dimension) {
    case 0: return 10;
    case 1: return 1;
    case 2: return 2;
    case 3: return 8;
    case 4: return 9;
    case 5: return 5;
    case 6: return 6;
    default: return 0;
  }
}

void TUnitsObject::ChangeUnit(int unit, double basis) {
  factor_ = 1.0;
  unitText_ = ownText_;
  if (unit < 1 || unit > 10) return;
  currentUnit_ = unit;
  // A text that never converts still records the chosen unit, but it keeps factor 1 and its own
  // text.
  if (startUnit_ < 1 || startUnit_ > 10 || unit == startUnit_) return;
  // Example: a "mm/s" entry (starting unit 2) changed to unit 4 gets 304.8 / 1.0 = 304.8 and the
  // name of unit 4 with the suffix "/s"; a stored 304.8 then shows as 1.
  factor_ = UnitSize(unit, basis) / UnitSize(startUnit_, basis);
  if (factor_ < 1e-10) factor_ = 1.0;
  unitText_ = std::string(UnitName(unit)) + kCategories[static_cast<size_t>(category_)].Suffix;
  digits_ = UnitDecimals(unit);
}

void TUnitsObject::SetDimension(int dimension, double basis) {
  const int unit = UnitOfDimension(dimension);
  if (unit != 0) ChangeUnit(unit, basis);
}

}  // namespace ortax
