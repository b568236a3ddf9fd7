// Header and block parsing of oscilloscope records, the locked lists and
// the record's text for the data window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scope/ScopeLists.h"
#include "scope/ScopeRecord.h"

namespace ortax::scope {
namespace {

// A header line holds eight tab-separated fields (data size, channel count, sample time with a
// decimal comma, prescale, position, trigger mode, trigger channel, trigger level). Four channel
// descriptors follow, each as signal;axis;scale;text, with the unit in square brackets.
const char* const kGoodHeader =
    "512\t4\t62,5\t1\t10\t1\t2\t100.5\t3;x;0.001;pos [um] more\t7;y;0;vel [mm/s]\t12;z;2;plain\t0;a;1;cur [A]";

TEST(ScopeHeader, GoodHeaderGivesEveryField) {
  TScopeHeader h;
  std::string error;
  // Only the first line is parsed, so the CRLF and the following line must not make the parse
  // fail.
  ASSERT_TRUE(ParseScopeHeader(std::string(kGoodHeader) + "\r\nsecond line is not read\r\n", h, &error)) << error;
  EXPECT_EQ(h.DataSize, 512);
  EXPECT_EQ(h.ChannelCount, 4);
  // "62,5" reads as 62.5, so a comma is accepted as the decimal separator.
  EXPECT_DOUBLE_EQ(h.SampleTime, 62.5);
  EXPECT_EQ(h.Prescale, 1);
  EXPECT_EQ(h.Position, 10);
  EXPECT_EQ(h.TrigMode, 1);
  EXPECT_EQ(h.TrigChannel, 2);
  EXPECT_DOUBLE_EQ(h.TrigLevel, 100.5);
  EXPECT_EQ(h.Signal, (std::array<int32_t, 4>{3, 7, 12, 0}));
  EXPECT_EQ(h.AxisText, (std::array<std::string, 4>{"x", "y", "z", "a"}));
  // A scale of 0 is taken as 1.
  EXPECT_EQ(h.Scale, (std::array<double, 4>{0.001, 1, 2, 1}));
  // Without "[" the unit is empty.
  EXPECT_EQ(h.Unit, (std::array<std::string, 4>{"um", "mm/s", "", "A"}));
  EXPECT_EQ(h.DescribedChannels(), 4);
}

TEST(ScopeHeader, GoodAndMalformedHeaders) {
  struct Case {
    const char* name;
    std::string text;
    bool ok;
    int described;
  };
  // Descriptors beyond the channel count are not checked, even when malformed. Fewer descriptors
  // than the count, a count outside 0..4, or any non-numeric or fractional integer field fails the
  // whole header.
  const std::vector<Case> cases = {
      {"two channels, two descriptors", "100\t2\t50\t1\t1\t0\t0\t0\t1;x;1;[mm]\t2;y;1;[mm]", true, 2},
      {"no channels", "100\t0\t50\t1\t1\t0\t0\t0", true, 0},
      {"descriptor past the count may be malformed", "100\t1\t50\t1\t1\t0\t0\t0\t1;x\tjunk", true, 1},
      {"signal only", "100\t1\t50\t1\t1\t0\t0\t0\t5", true, 1},
      {"empty text", "", false, 0},
      {"seven fields", "100\t2\t50\t1\t1\t0\t0", false, 0},
      {"data size not a number", "abc\t2\t50\t1\t1\t0\t0\t0\t1;x\t2;y", false, 0},
      {"fractional prescale", "100\t1\t50\t1.5\t1\t0\t0\t0\t1;x", false, 0},
      {"sample time not a number", "100\t1\tfast\t1\t1\t0\t0\t0\t1;x", false, 0},
      {"channel count above four", "100\t5\t50\t1\t1\t0\t0\t0\t1\t2\t3\t4\t5", false, 0},
      {"negative channel count", "100\t-1\t50\t1\t1\t0\t0\t0", false, 0},
      {"four channels, two descriptors", "100\t4\t50\t1\t1\t0\t0\t0\t1;x\t2;y", false, 0},
      {"signal not an integer", "100\t1\t50\t1\t1\t0\t0\t0\tpos;x;1", false, 0},
      {"scale not a number", "100\t1\t50\t1\t1\t0\t0\t0\t1;x;big", false, 0},
  };
  for (const auto& c : cases) {
    TScopeHeader h;
    // A failed parse must leave the output header as it was, so this value must survive and an
    // error text must be set.
    h.DataSize = -77;  // untouched on failure
    std::string error;
    EXPECT_EQ(ParseScopeHeader(c.text, h, &error), c.ok) << c.name;
    if (c.ok) {
      EXPECT_EQ(h.DescribedChannels(), c.described) << c.name;
      // Each channel without a descriptor gets signal -1, whatever the channel count was.
      for (int n = c.described; n < 4; ++n) EXPECT_EQ(h.Signal[static_cast<size_t>(n)], -1) << c.name;
    } else {
      EXPECT_EQ(h.DataSize, -77) << c.name;
      EXPECT_FALSE(error.empty()) << c.name;
    }
  }
}

TEST(ScopeHeader, MissingDescriptorsMatchNoSignal) {
  TScopeHeader h;
  // Signal 0 is a real signal, distinct from the -1 that marks a missing descriptor.
  ASSERT_TRUE(ParseScopeHeader("100\t1\t50\t1\t1\t0\t0\t0\t0;x;1;[mm]", h));
  EXPECT_EQ(h.Signal[0], 0);
  for (int n = 1; n < 4; ++n) EXPECT_EQ(h.Signal[static_cast<size_t>(n)], -1);
}

TEST(ScopeHeader, DescriptorUnit) {
  // The unit is the text inside the first bracket pair, so "[mm] [s]" gives "mm". An unclosed
  // pair, a reversed pair or empty brackets give an empty unit.
  EXPECT_EQ(DescriptorUnit("1;x;1;pos [mm] [s]"), "mm");
  EXPECT_EQ(DescriptorUnit("1;x;1;pos"), "");
  EXPECT_EQ(DescriptorUnit("1;x;1;pos [mm"), "");
  EXPECT_EQ(DescriptorUnit("1;x;1;pos ]mm["), "");
  EXPECT_EQ(DescriptorUnit("[]"), "");
}

TEST(ScopeBlock, RowsTakenIgnoredAndDropped) {
  struct Case {
    const char* name;
    std::string block;
    int rows, ignored, dropped;
    std::vector<std::vector<double>> columns;  // channels 0..3
  };
  // Rows with fewer than two fields, such as "5" or an empty line, are ignored. A row is dropped
  // when a value does not start with '-' or a digit, or when it is narrower than the first row
  // taken. Example: after "1\t2\t3", the row "4\t5" is dropped and channel 3 stays empty. Only the
  // first four fields are read.
  const std::vector<Case> cases = {
      {"four channels", "1\t2\t3\t4\r\n5\t6\t7\t8\r\n", 2, 0, 0, {{1, 5}, {2, 6}, {3, 7}, {4, 8}}},
      {"failed frame is a row of zeros", "0\t0\t0\t0", 1, 0, 0, {{0}, {0}, {0}, {0}}},
      {"short rows are ignored", "5\r\n1\t2\r\n\r\n3\t4\r\n", 2, 2, 0, {{1, 3}, {2, 4}, {}, {}}},
      {"non-numeric row is dropped", "1\t2\r\nx\t3\r\n4\t5", 2, 0, 1, {{1, 4}, {2, 5}, {}, {}}},
      {"value must start with - or a digit", "+1\t2\r\n.5\t1\r\n-1\t2", 1, 0, 2, {{-1}, {2}, {}, {}}},
      {"lone minus", "-\t2", 0, 0, 1, {{}, {}, {}, {}}},
      {"comma decimals, LF only", "1,5\t-2,25\n3\t4\n", 2, 0, 0, {{1.5, 3}, {-2.25, 4}, {}, {}}},
      {"fifth field not read", "1\t2\t3\t4\tjunk", 1, 0, 0, {{1}, {2}, {3}, {4}}},
      {"narrower row after the first is dropped", "1\t2\t3\r\n4\t5\r\n6\t7\t8", 2, 0, 1, {{1, 6}, {2, 7}, {3, 8}, {}}},
      {"empty block", "", 0, 0, 0, {{}, {}, {}, {}}},
  };
  for (const auto& c : cases) {
    const TScopeBlock b = ParseScopeBlock(c.block);
    EXPECT_EQ(b.Rows, c.rows) << c.name;
    EXPECT_EQ(b.IgnoredRows, c.ignored) << c.name;
    EXPECT_EQ(b.DroppedRows, c.dropped) << c.name;
    // Each dropped row leaves exactly one note, so notes and drops always match in number.
    EXPECT_EQ(static_cast<int>(b.Notes.size()), c.dropped) << c.name;
    for (size_t n = 0; n < 4; ++n) EXPECT_EQ(b.Columns[n], c.columns[n]) << c.name << " channel " << n;
  }
}

TEST(ScopeLists, LinesAndOutOfRangeAccess) {
  TValueList v;
  // CRLF, LF and a lone CR each end a line. "c\n\nd" yields an empty line between c and d, while
  // the final CRLF adds no line, giving five.
  v.SetText("a\tb\r\nc\n\nd\re\r\n");
  EXPECT_EQ(v.Count(), 5);
  EXPECT_EQ(v.Line(4), "e");
  EXPECT_EQ(v.SplitLine(0), (std::vector<std::string>{"a", "b"}));
  // An index outside 0..Count-1 yields an empty line or empty split instead of failing.
  EXPECT_EQ(v.Line(5), "");
  EXPECT_EQ(v.Line(-1), "");
  EXPECT_TRUE(v.SplitLine(99).empty());

  TParList p;
  EXPECT_TRUE(p.SetHeaderText(kGoodHeader));
  EXPECT_TRUE(p.Valid());
  EXPECT_EQ(p.Header().Signal[1], 7);
  std::string error;
  // A rejected header leaves the list invalid with a zeroed header, but Text() keeps the rejected
  // text.
  EXPECT_FALSE(p.SetHeaderText("1\t2", &error));
  EXPECT_FALSE(p.Valid());
  EXPECT_EQ(p.Header().DataSize, 0);
  EXPECT_EQ(p.Text(), "1\t2");
}

TEST(ScopeRecordText, DataWindowText) {
  TScopeHeader h;
  // The second descriptor has scale 0 and no unit, to show how both are written out.
  ASSERT_TRUE(ParseScopeHeader("512\t2\t62,5\t1\t10\t1\t0\t100.5\t3;x;0.001;pos [um]\t7;y;0;vel", h));
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 2;
  t.tm_mday = 5;
  t.tm_hour = 7;
  t.tm_min = 8;
  t.tm_sec = 9;
  const std::string block = "1\t2\r\n3\t4\r\n";
  // The expected text has a program line with the version and the date and time from t (tm_mon 2
  // is the third month), the header captions and values, one row per described channel with scale
  // 0 shown as 1 and a missing unit as "[]", a blank line, "Werte", and the block unchanged.
  EXPECT_EQ(FormatRecordText(h, block, "6.0.8.0", t),
            "Ortax\t6.0.8.0\t2024-03-05\t07:08:09\r\n"
            "Datengr.\tKanalanz.\tAbtastzeit\tPreScale\tPosition\tTrigMode\tTrigChan.\tTrigLevel\r\n"
            "512\t2\t62,5\t1\t10\t1\t0\t100.5\r\n"
            "Kanal Nr\tAchse\tSkal.Fakt.\tEinheit\r\n"
            "3\tx\t0.001\t[um]\r\n"
            "7\ty\t1\t[]\r\n"
            "\r\n"
            "Werte\r\n"
            "1\t2\r\n3\t4\r\n");
}

}  // namespace
}  // namespace ortax::scope
