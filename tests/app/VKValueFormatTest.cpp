// The rules of the numeric edits without widgets: value texts, reading typed
// texts, the typing filter, the dimension table, unit names and the
// velocity units and factors by controller model.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "app/VKValueFormat.h"

using namespace ortax;

namespace {

struct FloatTextCase {
  double value;
  int digits;
  double factor;
  const char* text;
};

TEST(VKValueFormat, FloatTexts) {
  // Texts are right-aligned to at least nine characters and grow beyond that. A value that rounds
  // to zero loses its minus sign.
  const FloatTextCase cases[] = {
      {0, 4, 1, "   0.0000"},
      {0, 1, 1, "      0.0"},
      {0, 0, 1, "        0"},
      {1.5, 4, 1, "   1.5000"},
      {-2.25, 2, 1, "    -2.25"},
      {-0.00001, 4, 1, "   0.0000"},          // no "-0.0000"
      {1.5, 4, 1000, "1500.0000"},            // shown = value x factor
      {0.0000015, 4, 1000000, "   1.5000"},
      {123456.789, 4, 1, "123456.8000"},      // seven significant digits, then zeros
      {9999999, 0, 1, "  9999999"},
      {12345678, 4, 1, "1.234568e+07"},       // more integer digits than precision
      {-5e9, 0, 1, "   -5e+09"},
      {1e10, 0, 1, "    1e+10"},
      {123456789, 9, 1, "123456789.000000000"},  // precision follows Digits above 7
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatVKFloat(c.value, c.digits, c.factor), c.text)
        << c.value << " digits " << c.digits << " factor " << c.factor;
  }
}

TEST(VKValueFormat, IntegerTexts) {
  // Every text has three leading blanks. Halves round to even: 2.5 gives 2, and 1.5 × 3 = 4.5
  // gives 4.
  EXPECT_EQ(FormatVKInteger(1000, 1), "   1000");
  EXPECT_EQ(FormatVKInteger(0, 1), "   0");
  EXPECT_EQ(FormatVKInteger(-7, 1), "   -7");
  EXPECT_EQ(FormatVKInteger(2.5, 1), "   2");  // halfway to the even neighbour
  EXPECT_EQ(FormatVKInteger(1.5, 3), "   4");
  EXPECT_EQ(FormatVKInteger(1e10, 1), "   10000000000");
}

TEST(VKValueFormat, ParseTypedTexts) {
  // Comma and dot both work as the decimal point, and surrounding blanks are ignored.
  EXPECT_EQ(ParseVKText("1,5"), 1.5);
  EXPECT_EQ(ParseVKText("1.5"), 1.5);
  EXPECT_EQ(ParseVKText("   -0,25 "), -0.25);
  EXPECT_EQ(ParseVKText("   1.5000"), 1.5);  // a text the edit wrote itself
  EXPECT_EQ(ParseVKText("1.234568e+07"), 12345680.0);
  // Rejected are empty or blank text, a lone sign or separator, two separators, trailing letters,
  // inf, nan and a value beyond double range.
  for (const char* junk : {"", "   ", "-", ",", "1,5,0", "1.5.", "abc", "1x", "--1", "inf", "nan", "1e999"}) {
    EXPECT_FALSE(ParseVKText(junk).has_value()) << '"' << junk << '"';
  }
}

TEST(VKValueFormat, AcceptedValueOnLeaving) {
  // factor, range and rounding
  EXPECT_EQ(VKAcceptedValue("1500", vtFloat, 1000, -10, 10), 1.5);
  EXPECT_EQ(VKAcceptedValue("2,5", vtInteger, 1, -10, 10), 2.0);
  EXPECT_EQ(VKAcceptedValue("10", vtFloat, 1, -10, 10), 10.0) << "the limits belong to the range";
  EXPECT_FALSE(VKAcceptedValue("10.001", vtFloat, 1, -10, 10));
  EXPECT_FALSE(VKAcceptedValue("-11", vtFloat, 1, -10, 10));
  // 1 / 1e-320 overflows to infinity, so no value results.
  EXPECT_FALSE(VKAcceptedValue("1", vtFloat, 1e-320, -1e300, 1e300)) << "a quotient that overflows";
  EXPECT_FALSE(VKAcceptedValue("x", vtFloat, 1, -10, 10));
}

TEST(VKValueFormat, TypingFilter) {
  const std::u32string floatOk = U"0123456789,-.\b+eE";
  const std::u32string intOk = U"0123456789-\b";
  const std::u32string probes = U"0123456789,-.\b+eE aX/\u00B5";
  // The float filter accepts digits, comma, minus, dot, backspace, plus, e and E. The integer
  // filter accepts digits, minus and backspace. Text accepts every probe, including a blank,
  // letters, a slash and a non-ASCII character.
  for (char32_t c : probes) {
    EXPECT_EQ(VKCharAccepted(vtFloat, c), floatOk.find(c) != std::u32string::npos) << int(c);
    EXPECT_EQ(VKCharAccepted(vtInteger, c), intOk.find(c) != std::u32string::npos) << int(c);
    EXPECT_TRUE(VKCharAccepted(vtText, c)) << int(c);
  }
}

TEST(VKValueFormat, DimensionTableAndUnitNames) {
  struct Row {
    int dimension;
    int digits;
    double limit;
    const char* unit;
  };
  // Ranges are symmetric, ±limit. Dimensions 6, -1 and 255 fall back to 4 digits, 1e4 and "?".
  const Row rows[] = {
      {0, 0, 5e9, "Ink"}, {1, 1, 1e7, "\xC2\xB5m"}, {2, 4, 1e4, "mm"},
      {3, 4, 1e4, "\xC2\xB0"}, {4, 4, 1e4, "U"}, {5, 0, 1e10, "nm"},
      {6, 4, 1e4, "?"}, {-1, 4, 1e4, "?"}, {255, 4, 1e4, "?"},
  };
  for (const auto& r : rows) {
    const TDimensionRange range = RangeForDimension(r.dimension);
    EXPECT_EQ(range.Digits, r.digits) << r.dimension;
    EXPECT_EQ(range.MaxRange, r.limit) << r.dimension;
    EXPECT_EQ(range.MinRange, -r.limit) << r.dimension;
    EXPECT_EQ(DimensionUnitName(r.dimension), r.unit) << r.dimension;
  }
}

struct VelocityCase {
  int32_t model;
  int displayVelUnit;
  double pitch;
  bool withFactors;
  const char* unit;
  bool rangeByDimension;
  double factor;  // NaN: unchanged
};

TEST(VKValueFormat, VelocityUnitsAndFactors) {
  const double keep = std::numeric_limits<double>::quiet_NaN();
  const VelocityCase cases[] = {
      // current generation: unit from the dimension (mm here), range by dimension
      {8, 0, 2.0, true, "[mm/s]", true, 0.5},
      {8, 0, 0.0001, true, "[mm/s]", true, keep},  // pitch not above 0.0001
      {8, 0, 0.00011, true, "[mm/s]", true, 1 / 0.00011},
      {8, 0, 0.0, true, "[mm/s]", true, keep},
      {9, 1, 2.0, true, "[mm/s]", true, 1.0},
      {10, 2, 2.0, true, "[mm/s]", true, 1e6},
      {8, 2, 2.0, false, "[mm/s]", true, keep},  // no factors asked for
      {8, 7, 2.0, true, "[mm/s]", true, keep},
      // older models: unit and factor by DisplayVelUnit, always
      {2, 0, 2.0, false, "[U/s]", false, 1.0},
      {2, 1, 2.0, false, "[mm/s]", false, 2.0},
      {2, 2, 2.0, true, "[nm/s]", false, 2e6},
      {2, 1, 0.0, true, "[mm/s]", false, keep},  // an unset pitch leaves the factor alone
      {2, 2, 0.0, true, "[nm/s]", false, keep},
      {0, 9, 2.0, true, "[?]", false, keep},
  };
  for (const auto& c : cases) {
    TAxisPars axis{};
    axis.Size = kAxisParsSize;
    axis.Dimension = 2;
    axis.DisplayVelUnit = static_cast<uint8_t>(c.displayVelUnit);
    axis.Pitch = c.pitch;
    const TVelocityUnit u = VelocityUnitFor(c.model, axis, c.withFactors);
    const std::string where = "model " + std::to_string(c.model) + " unit " + std::to_string(c.displayVelUnit) +
                              " pitch " + std::to_string(c.pitch);
    EXPECT_EQ(u.UnitText, c.unit) << where;
    EXPECT_EQ(u.RangeByDimension, c.rangeByDimension) << where;
    if (std::isnan(c.factor)) {
      EXPECT_FALSE(u.Factor.has_value()) << where;
    } else {
      ASSERT_TRUE(u.Factor.has_value()) << where;
      EXPECT_DOUBLE_EQ(*u.Factor, c.factor) << where;
    }
  }
}

TEST(VKValueFormat, VelocityUnitFollowsTheDimension) {
  TAxisPars axis{};
  axis.Dimension = 1;
  // The text is the dimension's unit name inside "[" and "/s]", so the unknown dimension 9 gives
  // "[?/s]".
  EXPECT_EQ(VelocityUnitFor(8, axis, false).UnitText, "[\xC2\xB5m/s]");
  axis.Dimension = 3;
  EXPECT_EQ(VelocityUnitFor(10, axis, false).UnitText, "[\xC2\xB0/s]");
  axis.Dimension = 9;
  EXPECT_EQ(VelocityUnitFor(9, axis, false).UnitText, "[?/s]");
}

}  // namespace
