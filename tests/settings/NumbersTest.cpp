/*
 * Checks the number helpers that the settings code uses to read and write values, and the encoding
 * round trips of the text codec. Parsing must accept both decimal separators and fail without
 * touching its output. Formatting must keep a point whatever the C locale. Rounding goes half to
 * even and clamps to the integer range, and text must survive UTF-8, UTF-16 and, where it can,
 * Windows-1252.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>

#include "settings/Numbers.h"
#include "settings/TextCodec.h"

using namespace ortax;

// Blanks around the number, including tab, CR and LF, are cut. NaN, infinities and values too
// large for a double, such as 1e400, fail, and the -999 shows that the output was left alone.
TEST(Numbers, ParseAcceptsPointCommaSignAndExponent) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  } cases[] = {
      {"1.5", true, 1.5},   {"1,5", true, 1.5},    {" -2.25 ", true, -2.25}, {"+3", true, 3},
      {"1e3", true, 1000},  {"2,5E-1", true, 0.25}, {"", false, 0},          {"abc", false, 0},
      {"1.5x", false, 0},   {"+-1", false, 0},      {"1.2.3", false, 0},     {"\t7\r\n", true, 7},
      {"nan", false, 0},    {"-inf", false, 0},     {"Infinity", false, 0},  {"1e400", false, 0},
  };
  for (const auto& c : cases) {
    double v = -999;
    EXPECT_EQ(TryParseDouble(c.text, v), c.ok) << c.text;
    if (c.ok) {
      EXPECT_DOUBLE_EQ(v, c.value) << c.text;
    } else {
      EXPECT_EQ(v, -999) << "untouched on failure: " << c.text;
    }
  }
}

TEST(Numbers, FormattingIgnoresTheUserLocale) {
  // A locale with "," as decimal separator must not leak into files.
  const char* old = std::setlocale(LC_NUMERIC, nullptr);
  std::string saved = old ? old : "C";
  bool haveDe = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
  EXPECT_EQ(FormatFixed(1.5, 3), "1.500");
  EXPECT_EQ(FormatFixed(-0.0001, 2), "0.00");
  EXPECT_EQ(FormatGeneral(0.1), "0.1");
  EXPECT_EQ(FormatGeneral(1e-7), "1e-07");
  double v = 0;
  EXPECT_TRUE(TryParseDouble("0.125", v));
  EXPECT_EQ(v, 0.125);
  std::setlocale(LC_NUMERIC, saved.c_str());
  (void)haveDe;
}

TEST(Numbers, IntegersRejectOverflowAndGarbage) {
  int32_t v = 0;
  EXPECT_TRUE(TryParseInt32(" -42 ", v));
  EXPECT_EQ(v, -42);
  // 2147483648 is one above INT32_MAX, and after each failure v still holds -42.
  EXPECT_FALSE(TryParseInt32("2147483648", v));
  EXPECT_FALSE(TryParseInt32("12a", v));
  EXPECT_FALSE(TryParseInt32("1.0", v));
  EXPECT_EQ(v, -42);
}

TEST(Numbers, RoundingIsHalfToEvenAndSaturates) {
  const double in[] = {0.5, 1.5, 2.5, -0.5, -1.5, 2.4999, 2.5001};
  // Halves go to the even neighbour: 0.5 to 0, and both 1.5 and 2.5 to 2. Out-of-range values
  // clamp to the int32 limits, and NaN becomes 0.
  const double want[] = {0, 2, 2, -0.0, -2, 2, 3};
  for (size_t i = 0; i < std::size(in); ++i) EXPECT_EQ(RoundHalfEven(in[i]), want[i]) << in[i];
  EXPECT_EQ(RoundToInt32(1e12), INT32_MAX);
  EXPECT_EQ(RoundToInt32(-1e12), INT32_MIN);
  EXPECT_EQ(RoundToInt64(std::nan("")), 0);
}

TEST(TextCodec, RoundTripsEveryEncodingThatFilesCarry) {
  const std::string text = "Grad \xC2\xB0 \xC3\xA4\xC3\xB6\xC3\xBC \xE2\x82\xAC \xF0\x9F\x98\x80";
  for (bool be : {false, true}) {
    EXPECT_EQ(Utf16ToUtf8(Utf8ToUtf16(text, be), be), text);
  }
  // Windows-1252: umlauts, degree and euro survive; the emoji cannot.
  bool lossless = true;
  // The four-byte character has no Windows-1252 byte, so lossless turns false while the rest still
  // converts.
  std::string cp = Utf8ToCp1252(text, &lossless);
  EXPECT_FALSE(lossless);
  EXPECT_EQ(cp.substr(0, 12), "Grad \xB0 \xE4\xF6\xFC \x80");
  EXPECT_EQ(Cp1252ToUtf8("\xB0\xE4\x80\x81"), "\xC2\xB0\xC3\xA4\xE2\x82\xAC\xC2\x81");
  EXPECT_TRUE(IsValidUtf8(text));
  EXPECT_FALSE(IsValidUtf8("\xE4hm"));
  EXPECT_FALSE(IsValidUtf8("\xED\xA0\x80"));  // surrogate
}
