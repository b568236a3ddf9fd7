// Number texts of the command lines and the fixed-point codec.
#include <gtest/gtest.h>

#include "models/st_ger.h"

using namespace ortax;

// Positions print with at most four decimals and no trailing zeros, so 1234.56789 becomes
// 1234.5679. Values below that resolution, such as 1e-7 and -0.00001, print as "0.0000" with no
// sign.
TEST(NumberText, FormatPosition) {
  struct Case {
    double x;
    const char* text;
  } cases[] = {
      {12.5, "12.5"},        {1234.56789, "1234.5679"}, {0.1, "0.1"},
      {123.456789, "123.4568"}, {10, "10"},            {-2.5, "-2.5"},
      {0, "0"},              {1234567, "1234567"},       {12345678, "12345678.0000"},
      {1e-7, "0.0000"},      {-0.00001, "0.0000"},       {0.125, "0.125"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatPositionText(c.x), c.text) << c.x;
}

TEST(NumberText, FormatTvrValueUsesThreeDecimals) {
  EXPECT_EQ(FormatTvrValue(12.5), "12.5");
  EXPECT_EQ(FormatTvrValue(1234.56789), "1234.568");
}

// The second argument is the decimal count. Whole values such as 10 or -3 get no decimals at all;
// others are rounded, so 0.12345 at four decimals is 0.1235.
TEST(NumberText, FormatValueWritesIntegralValuesWithoutDecimals) {
  EXPECT_EQ(FormatValueText(10, 1), "10");
  EXPECT_EQ(FormatValueText(2.5, 1), "2.5");
  EXPECT_EQ(FormatValueText(2.26, 1), "2.3");
  EXPECT_EQ(FormatValueText(-3, 4), "-3");
  EXPECT_EQ(FormatValueText(0.12345, 4), "0.1235");
}

// A fixed4 value is the number times 10000, rounded, so 1.23456 becomes 12346. The parser accepts
// only integer text, ignores a trailing carriage return, and answers 0 for a dot, letters or empty
// text.
TEST(NumberText, Fixed4Codec) {
  EXPECT_EQ(ToFixed4Value(1.5), 15000);
  EXPECT_EQ(ToFixed4Value(1.23456), 12346);
  EXPECT_EQ(ToFixed4Value(-0.5), -5000);
  EXPECT_EQ(FromFixed4Value(-25), -0.0025);
  EXPECT_EQ(FormatFixed4Text(-1.25), "-12500");
  EXPECT_EQ(ParseFixed4Text("12500\r"), 1.25);
  EXPECT_EQ(ParseFixed4Text("12.5"), 0.0);
  EXPECT_EQ(ParseFixed4Text("abc"), 0.0);
  EXPECT_EQ(ParseFixed4Text(""), 0.0);
  EXPECT_EQ(ParseFixed4Text("\r"), 0.0);
}
