/*
 * Checks the reply parsing helpers. It covers trimming of control characters, splitting a line
 * into words, and strict float and integer conversion that throws EConvertError. It also covers
 * moving doubles as raw 64-bit patterns, byte-list config lines with an end mark, and the mapping
 * between axis numbers and letters. Each test feeds literal reply texts and compares the results
 * or the expected exceptions.
 */
#include "models/ReplyParser.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace ortax;

TEST(ReplyParser, TrimRemovesControlCharactersAndBlanksAtBothEnds) {
  EXPECT_EQ(TrimReply("  12 3\r\n"), "12 3");
  EXPECT_EQ(TrimReply(std::string("\x01\x1f@@.\x20\r", 7)), "@@.");
  EXPECT_EQ(TrimReply("\n"), "");
  EXPECT_EQ(TrimReply(""), "");
  // bytes above 127 are text, not blanks
  EXPECT_EQ(TrimReply("\xc3\xa4 "), "\xc3\xa4");
}

// Runs of blanks between words count as one separator, but a leading blank makes word 0 empty; an
// index past the last word or a negative index gives an empty word.
TEST(ReplyParser, WordsCollapseBlankRunsAndMissingWordsAreEmpty) {
  struct Case {
    const char* line;
    int index;
    const char* word;
  } cases[] = {
      {"1 2 3", 0, "1"},  {"1 2 3", 2, "3"},   {"1 2 3", 3, ""},  {"1   2", 1, "2"},
      {"1 2 ", 2, ""},    {" 1 2", 0, ""},     {" 1 2", 1, "1"},  {"", 0, ""},
      {"abc", 0, "abc"},  {"abc", -1, ""},     {"a    ", 1, ""},  {"3[x] 12[z]", 1, "12[z]"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplyWord(c.line, c.index), c.word) << '"' << c.line << "\" word " << c.index;
  }
}

TEST(ReplyParser, FloatsAcceptCommaAndExponentAndRejectGarbage) {
  EXPECT_DOUBLE_EQ(ReplyToFloat("1,5"), 1.5);
  EXPECT_DOUBLE_EQ(ReplyToFloat("-0.25"), -0.25);
  EXPECT_DOUBLE_EQ(ReplyToFloat("1e3"), 1000.0);
  EXPECT_DOUBLE_EQ(ReplyToFloat(" 2 "), 2.0);
  // Rejected here: empty or blank text, more than one comma or a comma after a dot, doubled dots,
  // non-finite or overflowing values, hex, trailing letters and a doubled sign.
  for (const char* bad : {"", "abc", "1,5,3", "1.5,3", "1..5", "nan", "inf", "1e999", "0x10",
                          "12abc", "\n", "--1"}) {
    EXPECT_THROW(ReplyToFloat(bad), EConvertError) << '"' << bad << '"';
  }
  EXPECT_EQ(ReplyToFloatOrZero(""), 0.0);
  EXPECT_THROW(ReplyToFloatOrZero("x"), EConvertError);
}

// The error text holds a shortened copy of the offending reply, under 200 characters for a
// 5001-byte input, and writes control bytes as escapes such as \x02.
TEST(ReplyParser, ConversionErrorNamesTheTextSafelyAndShort) {
  try {
    ReplyToInt(std::string(5000, 'z') + "\x01");
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    std::string what = e.what();
    EXPECT_NE(what.find("zzz"), std::string::npos);
    EXPECT_LT(what.size(), 200u);
  }
  try {
    ReplyToFloat("1\x02");
    FAIL() << "no exception";
  } catch (const EConvertError& e) {
    EXPECT_NE(std::string(e.what()).find("\\x02"), std::string::npos);
  }
}

TEST(ReplyParser, IntegersAreStrictUnlessZeroIsAllowed) {
  EXPECT_EQ(ReplyToInt("-12"), -12);
  EXPECT_THROW(ReplyToInt("1.0"), EConvertError);
  EXPECT_THROW(ReplyToInt("99999999999"), EConvertError);
  EXPECT_THROW(ReplyToInt(""), EConvertError);
  EXPECT_EQ(ReplyToIntOrZero("abc"), 0);
  EXPECT_EQ(ReplyToIntOrZero("7"), 7);
}

TEST(ReplyParser, Raw64KeepsTheBitPattern) {
  EXPECT_EQ(ParseRaw64Reply("$3FF0000000000000\r"), 1.0);
  EXPECT_EQ(ParseRaw64Reply("$BFF0000000000000"), -1.0);
  EXPECT_EQ(ReplyToInt64("4607182418800017408"), DoubleToRaw64(1.0));
  EXPECT_EQ(Raw64ToDouble(DoubleToRaw64(-123.456)), -123.456);
  for (const char* bad : {"$", "$12345678901234567", "$XYZ", "", "12.5", "$-1"}) {
    EXPECT_THROW(ParseRaw64Reply(bad), EConvertError) << bad;
  }
}

// Each call appends the line's bytes to buf from count up to the given capacity and returns true
// once the line holds the three-byte end mark 69,78,68. Empty fields between commas are skipped.
// The mark bytes are stored like any others, so count goes from 3 to 6. Anything but
// comma-separated values from 0 to 255 throws.
TEST(ReplyParser, ConfigLinesStoreBytesAndFindTheEndMark) {
  uint8_t buf[8] = {};
  int32_t count = 0;
  EXPECT_FALSE(ParseConfigLine("1,2,,3", buf, 8, count));
  EXPECT_EQ(count, 3);
  EXPECT_EQ(buf[2], 3);
  EXPECT_TRUE(ParseConfigLine("69,78,68", buf, 8, count));
  EXPECT_EQ(count, 6);
  // a full buffer stores nothing more, but the mark still ends the transfer
  EXPECT_TRUE(ParseConfigLine("9,9,69,78,68", buf, 8, count));
  EXPECT_EQ(count, 8);
  EXPECT_EQ(buf[7], 9);
  // split mark: "E" then "N" "D" on the next line is not a mark of that line
  int32_t c2 = 0;
  EXPECT_FALSE(ParseConfigLine("78,68", nullptr, 0, c2));
  EXPECT_TRUE(ParseConfigLine("69,69,78,68", nullptr, -5, c2));
  EXPECT_EQ(c2, 0);
  for (const char* bad : {"1,x", "256", "-1", "1.5", "1;2"}) {
    int32_t c = 0;
    EXPECT_THROW(ParseConfigLine(bad, buf, 8, c), EConvertError) << bad;
  }
}

TEST(ReplyParser, AxisLetters) {
  EXPECT_EQ(AxisLetter(1), "x");
  EXPECT_EQ(AxisLetter(4), "a");
  EXPECT_EQ(AxisLetter(0), "");
  EXPECT_EQ(AxisLetter(5), "");
  EXPECT_EQ(AxisFromLetter('y'), 2);
  EXPECT_EQ(AxisFromLetter('a'), 4);
  EXPECT_EQ(AxisFromLetter('X'), 0);
}
