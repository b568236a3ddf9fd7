// The float text form, the change threshold of floats and the unit
// converter.
#include <gtest/gtest.h>

#include <cmath>

#include "config_tree/UnitsObject.h"
#include "config_tree/ValueEntry.h"

namespace ortax {
namespace {

TEST(FloatValueText, RoundsToTheDecimalsAndDropsTrailingZeros) {
  struct Case {
    double value;
    int decimals;
    const char* text;
  };
  const Case cases[] = {
      {0.00004999, 4, "0"},       // rounds down to nothing
      {1.23450, 4, "1.2345"},     // trailing zero gone
      {3.0, 4, "3"},              // integral: no decimal point
      {100.0, 0, "100"},
      {-0.5, 2, "-0.5"},
      {-0.00001, 4, "0"},         // no "-0"
      {0.00006, 4, "0.0001"},
      {0.00015, 4, "0.0002"},     // halfway: to the even digit
      {0.00025, 4, "0.0002"},
      {2.5, 0, "2"},
      {3.5, 0, "4"},
      {123.456789, 2, "123.46"},
      {12.30, 1, "12.3"},
      {1e-9, 6, "0"},
      {0.1 + 0.2, 4, "0.3"},      // no binary remainder shows
      {-1234.56789, 3, "-1234.568"},
      {7.25, -2, "7"},            // negative decimals count as 0
  };
  for (const Case& c : cases)
    EXPECT_EQ(FloatValueText(c.value, c.decimals), c.text) << c.value << " with " << c.decimals;
}

TEST(FloatValueText, AValueTooLargeForFixedNotationIsRefused) {
  for (double v : {1e30, -1e300, HUGE_VAL}) {
    try {
      FloatValueText(v, 4);
      ADD_FAILURE() << v << " gave a text";
    } catch (const EFloatConversion& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Float conversion contains 'E': ", 0), 0u) << e.what();
    }
  }
}

TEST(FloatEntry, ChangeThresholdFollowsTheDecimalsShown) {
  struct Case {
    int decimals;
    const char* unit;
    double delta;
    bool modified;
  };
  const Case cases[] = {
      {4, "", 5e-7, false},  // below 5 digits: 1e-6
      {4, "", 2e-6, true},
      {6, "", 5e-9, false},  // 6 decimals: 1e-8
      {6, "", 2e-8, true},
      {2, "mm", 5e-7, false},  // the converter's 4 digits count: still 1e-6
      {2, "mm", 2e-6, true},
      {7, "", 5e-10, false},  // 1e-9
      {7, "", 2e-9, true},
  };
  for (const Case& c : cases) {
    TTreeEntryFloat f(nullptr, 0, c.unit, {}, "f", "", c.decimals);
    f.Value = 1.0;
    f.SetValue(1.0 + c.delta);
    EXPECT_EQ(f.Modified, c.modified) << c.decimals << " decimals, delta " << c.delta;
  }
  EXPECT_DOUBLE_EQ(FloatChangeEpsilon(6), 1e-8);
}

TEST(UnitsObject, ConvertsFromTheStartingUnitOfItsText) {
  struct Case {
    const char* unit;
    int dimension;
    double basis;
    double factor;
    int digits;
    const char* shown;
  };
  const Case cases[] = {
      {"mm", 2, 0, 1.0, 4, "mm"},
      {"mm", 1, 0, 0.001, 1, "\xC2\xB5m"},
      {"mm", 3, 0, 1.0 / 360.0, 4, "\xC2\xB0"},
      {"mm", 4, 0, 1.0, 4, "rot"},
      {"mm", 0, 1000, 0.001, 0, "inc"},
      {"mm", 0, 0.5, 1e-5, 0, "inc"},  // basis below 1: 100000 steps per mm
      {"mm", 6, 0, 25.4, 4, "in"},
      {"mm", 9, 0, 1.0, 4, "mm"},      // unknown dimension: no change
      {"m", 5, 0, 1e-9, 0, "nm"},
      {"m", 0, 1e9, 1.0, 0, "inc"},    // factor below 1e-10 counts as 1
      {"\xC2\xB5m", 2, 0, 1000.0, 4, "mm"},
      {"mm/s", 1, 0, 0.001, 1, "\xC2\xB5m/s"},
      {"m/s", 2, 0, 0.001, 4, "mm/s"},
      {"m/min", 2, 0, 0.001, 4, "mm/min"},
      {"m/s\xC2\xB2", 5, 0, 1e-9, 0, "nm/s\xC2\xB2"},
      {"mm/s\xC2\xB3", 6, 0, 25.4, 4, "in/s\xC2\xB3"},
      {" mm", 1, 0, 1.0, 0, " mm"},    // leading blank: never converts
      {"%", 1, 0, 1.0, 0, "%"},
  };
  for (const Case& c : cases) {
    TUnitsObject u(c.unit);
    u.SetDimension(c.dimension, c.basis);
    EXPECT_NEAR(u.Factor(), c.factor, c.factor * 1e-12) << c.unit << " dim " << c.dimension;
    EXPECT_EQ(u.Digits(), c.digits) << c.unit << " dim " << c.dimension;
    EXPECT_EQ(u.UnitText(), c.shown) << c.unit << " dim " << c.dimension;
  }
}

TEST(UnitsObject, ChangesDoNotPileUpAndGoingBackRestoresTheOwnText) {
  TUnitsObject u("mm");
  ASSERT_TRUE(u.Converts());
  EXPECT_EQ(u.Category(), 1);
  u.ChangeUnit(1);
  u.ChangeUnit(5);  // from mm, not from µm
  EXPECT_NEAR(u.Factor(), 1e-6, 1e-18);
  EXPECT_EQ(u.UnitText(), "nm");
  u.ChangeUnit(2);
  EXPECT_EQ(u.Factor(), 1.0);
  EXPECT_EQ(u.UnitText(), "mm");
  EXPECT_EQ(u.Digits(), 0);  // decimals stay as they were
  EXPECT_EQ(u.CurrentUnit(), 2);
}

TEST(FloatEntry, TextFormAndLimitsFollowTheAxisDimension) {
  TTreeEntryFloat f(nullptr, 0, "mm", {0.01, 100}, "Spindelsteigung", "1", 4);
  f.Value = 12.5;
  EXPECT_EQ(f.GetValueText(), "12.5");
  EXPECT_EQ(f.GetUnitText(), "[mm]");

  f.SetDimension(1, 0);  // µm: 4 - (4 - 1) = 1 decimal
  EXPECT_EQ(f.GetValueText(), "12500");
  EXPECT_EQ(f.GetUnitText(), "[\xC2\xB5m]");
  EXPECT_NEAR(f.GetMax(), 100000.0, 1e-6);
  EXPECT_NEAR(f.GetMin(), 10.0, 1e-9);
  EXPECT_EQ(f.SetValueText("250,55"), TValueError::None);
  EXPECT_NEAR(f.Value, 0.25055, 1e-12);
  EXPECT_EQ(f.GetValueText(), "250.6");
  EXPECT_EQ(f.WriteValue(), "250.6");                      // the controller gets the shown unit
  EXPECT_EQ(f.TestValue("200000", false), TValueError::OutOfRange);  // 200 mm
  EXPECT_EQ(f.TestValue("200000", true), TValueError::OutOfRange);
  EXPECT_EQ(f.TestValue("50", true), TValueError::None);    // raw is mm

  f.SetDimension(0, 2000);  // microsteps: no decimals left
  EXPECT_EQ(f.GetValueText(), "501");

  f.SetDimension(2, 0);
  EXPECT_EQ(f.GetValueText(), "0.2506");
  EXPECT_EQ(f.GetValueRaw(), "0.25055");  // the stored value, unrounded

  TTreeEntryFloat plain(nullptr, 0, "%", {}, "p", "", 1);
  plain.Value = 12.34;
  EXPECT_EQ(plain.GetValueText(), "12.3");
  EXPECT_EQ(plain.WriteValue(), "12.34");  // no working converter: raw
  EXPECT_EQ(plain.GetUnitText(), "[%]");
}

}  // namespace
}  // namespace ortax
