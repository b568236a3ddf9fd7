// The texts and rules of the inputs and outputs page: analogue scaling at
// both full scales, the PT100 and motor voltage fields, replies that do not
// parse, the limit-switch bits, the bank labels and the analogue output
// edits.
#include <gtest/gtest.h>

#include "app/IOPageText.h"

namespace ortax {
namespace {

// Volts are raw divided by full scale times 5, shown with two decimals. Worked example: 2048/4095
// times 5 is 2.5006, shown as "2.50". The three leading blanks are a fixed prefix, not a field
// width: "320.31" gets the same three blanks as "5.00".
TEST(IOPageText, AnalogueVoltsScaleByTheFullScale) {
  struct Case {
    int32_t raw, fullScale;
    const char* text;
  } cases[] = {
      {1023, 1023, "   5.00 V"},
      {2048, 4095, "   2.50 V"},
      {4095, 4095, "   5.00 V"},
      {0, 1023, "   0.00 V"},
      {512, 1023, "   2.50 V"},
      {1023, 4095, "   1.25 V"},   // an old controller's range read as a new one
      {65535, 1023, "   320.31 V"},  // no overflow in the product
      {100, 0, "?"},               // a full scale that cannot divide
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.raw) + " of " + std::to_string(c.fullScale));
    EXPECT_EQ(AnalogVoltsText(c.raw, c.fullScale), c.text);
  }
}

// The PT100 raw value is shown in upper-case hex with at least four digits after two blanks, so -1
// shows as its 32-bit two's complement. The motor voltage is raw divided by full scale times 75
// for current controllers and times 30 for older ones, with one decimal. Worked examples: 341/1023
// times 30 is 10.0, and 2048/4095 times 75 is 37.51, shown as "37.5".
TEST(IOPageText, PT100RawIsHexadecimalAndMotorVoltageFollowsTheGeneration) {
  EXPECT_EQ(PT100RawText(0), "  0000");
  EXPECT_EQ(PT100RawText(0x1A), "  001A");
  EXPECT_EQ(PT100RawText(0xABCDE), "  ABCDE");
  EXPECT_EQ(PT100RawText(-1), "  FFFFFFFF");

  struct Case {
    int32_t raw, fullScale;
    bool current;
    const char* text;
  } cases[] = {
      {4095, 4095, true, "  75.0 V"},
      {1023, 1023, false, "  30.0 V"},
      {2048, 4095, true, "  37.5 V"},
      {341, 1023, false, "  10.0 V"},
      {2147483647, 1023, true, "  157440150.1 V"},  // the product does not wrap
      {1, 0, false, "?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.raw) + (c.current ? " current" : " older"));
    EXPECT_EQ(MotorVoltageText(c.raw, c.fullScale, c.current), c.text);
  }
}

// Only Ok changes the output. None, for an empty or blank-only reply, and Unparsed both leave the
// old value. Blanks and CR LF around a stop status are trimmed, and anything that is not a whole
// number within int32 is Unparsed. A PT100 reply is trimmed and cut to 40 characters, and the rows
// show which texts count as Unparsed.
TEST(IOPageText, StopStatusAndPT100RepliesThatDoNotParseAreToldApart) {
  struct StopCase {
    const char* reply;
    TReadState state;
    int32_t status;
  } stops[] = {
      {"0\r", TReadState::Ok, 0},     {" 1 \r\n", TReadState::Ok, 1}, {"-3", TReadState::Ok, -3},
      {"", TReadState::None, 7},      {" \r", TReadState::None, 7},   {"abc", TReadState::Unparsed, 7},
      {"ERR 5", TReadState::Unparsed, 7}, {"1.5", TReadState::Unparsed, 7},
      {"99999999999", TReadState::Unparsed, 7},
  };
  for (const StopCase& c : stops) {
    SCOPED_TRACE(c.reply);
    int32_t status = 7;
    EXPECT_EQ(ParseStopStatusReply(c.reply, status), c.state);
    EXPECT_EQ(status, c.status);
  }

  struct PTCase {
    const char* reply;
    TReadState state;
    const char* text;
  } pts[] = {
      {"108.53 Ohm\r", TReadState::Ok, "108.53 Ohm"},
      {"  100,0\r", TReadState::Ok, "100,0"},
      {"-2", TReadState::Ok, "-2"},
      {"", TReadState::None, "kept"},
      {"ERR 5", TReadState::Unparsed, "kept"},
      {"Ohm", TReadState::Unparsed, "kept"},
      {".", TReadState::Unparsed, "kept"},
      {"12\x01" "3", TReadState::Unparsed, "kept"},
      {"1234567890123456789012345678901234567890123", TReadState::Ok,
       "1234567890123456789012345678901234567890"},
  };
  for (const PTCase& c : pts) {
    SCOPED_TRACE(c.reply);
    std::string text = "kept";
    EXPECT_EQ(ParsePT100Reply(c.reply, text), c.state);
    EXPECT_EQ(text, c.text);
  }
}

// Bit n is axis n's min switch and bit n+8 its max switch. The word sets axis 0 min, axis 1 max
// (bit 9) and both for axis 3 (bits 3 and 11). Axes 4 and -1 give false even with every bit set.
TEST(IOPageText, LimitSwitchesAreBitAxisAndBitAxisPlusEight) {
  const int32_t word = (1 << 0) | (1 << 3) | (1 << 9) | (1 << 11) | (1 << 4);
  EXPECT_TRUE(LimitSwitchMin(word, 0));
  EXPECT_FALSE(LimitSwitchMax(word, 0));
  EXPECT_FALSE(LimitSwitchMin(word, 1));
  EXPECT_TRUE(LimitSwitchMax(word, 1));
  EXPECT_FALSE(LimitSwitchMin(word, 2));
  EXPECT_FALSE(LimitSwitchMax(word, 2));
  EXPECT_TRUE(LimitSwitchMin(word, 3));
  EXPECT_TRUE(LimitSwitchMax(word, 3));
  EXPECT_FALSE(LimitSwitchMin(-1, 4));
  EXPECT_FALSE(LimitSwitchMax(-1, -1));
}

// With the second bank flag, index i stands for entry i+16. It shows that entry's name, or the
// number i+16 when there is no name.
TEST(IOPageText, BankLabelsShowNamesOrNumbers) {
  std::array<std::string, 32> names{};
  names[0] = "Tür";
  names[17] = "Lampe";
  EXPECT_EQ(IONameLabel(names, 0, false), "Tür");
  EXPECT_EQ(IONameLabel(names, 1, false), "1");
  EXPECT_EQ(IONameLabel(names, 15, false), "15");
  EXPECT_EQ(IONameLabel(names, 0, true), "16");
  EXPECT_EQ(IONameLabel(names, 1, true), "Lampe");
  EXPECT_EQ(IONameLabel(names, 15, true), "31");
}

// Parsing accepts only whole numbers after trimming and clamps them to 0..100. Anything else
// returns false and leaves the position alone. The extended outputs are numbered from 16, so index
// 15 is output 31. Queries carry neither the "!" nor the CR.
TEST(IOPageText, AnalogueOutputEditsAndOutputCommands) {
  struct Case {
    const char* text;
    bool ok;
    int32_t position;
  } cases[] = {
      {"  42 ", true, 42}, {"0", true, 0}, {"100", true, 100}, {"250", true, 100}, {"-5", true, 0},
      {"4.5", false, 33},  {"abc", false, 33}, {"", false, 33},  {"1e2", false, 33},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    int32_t position = 33;
    EXPECT_EQ(ParseAnalogOutText(c.text, position), c.ok);
    EXPECT_EQ(position, c.position);
  }
  EXPECT_EQ(AnalogOutText(7), "    7");
  EXPECT_EQ(DigOutExtCommand(0, true), "!digoutext 16 1\r");
  EXPECT_EQ(DigOutExtCommand(15, false), "!digoutext 31 0\r");
  EXPECT_EQ(DigOutQuery(3, false), "digout 3");
  EXPECT_EQ(DigOutQuery(3, true), "digoutext 19");
}

}  // namespace
}  // namespace ortax
