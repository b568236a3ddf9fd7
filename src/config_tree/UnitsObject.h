// The unit converter of a float entry. It is made from the entry's unit
// text; texts of the length, speed and acceleration family ("m", "mm",
// "µm", "m/s", "mm/s", "m/min", "m/s²", "mm/s³") convert, every other text
// (" mm" with its blank, "%", "") never does.
//
// The stored value always stays in the starting unit; the converter only
// supplies the factor (shown = stored / factor), the decimals to show and
// the unit text of the unit chosen last. Every change is computed from the
// starting unit, so changes never pile up.
#pragma once

#include <string>

namespace ortax {

class TUnitsObject {
 public:
  explicit TUnitsObject(std::string unitText);

  // Position of the unit text in the family list (0 to 7), -1 outside it.
  int Category() const { return category_; }
  // The starting unit (1 to 10, see UnitName), 0 when the text never
  // converts.
  int StartUnit() const { return startUnit_; }
  bool Converts() const { return startUnit_ != 0; }
  int CurrentUnit() const { return currentUnit_; }
  double Factor() const { return factor_; }
  // Decimals to show in the current unit.
  int Digits() const { return digits_; }
  // The unit text to show: the entry's own text, or the chosen unit's name
  // with the family's suffix ("µm/s", "inc/s²").
  const std::string& UnitText() const { return unitText_; }

  // Changes to unit `unit` (1 to 10). `basis` is the number of microsteps
  // per millimetre for unit 10 ("inc"); below 1 it counts as 100000.
  void ChangeUnit(int unit, double basis = 0);
  // Changes to the unit of an axis dimension code: 0 microsteps, 1 µm,
  // 2 mm, 3 degrees, 4 revolutions, 5 nm, 6 inch; other codes change
  // nothing.
  void SetDimension(int dimension, double basis = 0);

  // Unit names and sizes in millimetres (unit 10 for basis 1); empty name
  // and 0 outside 1 to 10.
  static const char* UnitName(int unit);
  static double UnitSize(int unit, double basis);
  static int UnitDecimals(int unit);
  // The dimension code's unit, 0 for an unknown code.
  static int UnitOfDimension(int dimension);

 private:
  std::string ownText_;
  std::string unitText_;
  int category_ = -1;
  int startUnit_ = 0;
  int currentUnit_ = 0;
  int digits_ = 0;
  double factor_ = 1.0;
};

}  // namespace ortax
