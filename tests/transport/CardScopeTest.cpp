// The card's oscilloscope records: channel 3 texts collected, channel 1
// completing them, split into header lines and a block of rows in the form
// the Ethernet transport delivers.
#include "transport/CardScope.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "transport/CardBlock.h"

namespace ortax {
namespace {

using TDelivered = std::vector<std::pair<int, std::string>>;

TEST(CardScopeSplit, HeaderLinesAreTheLeadingLinesWithMoreThanFourFields) {
  const std::string header = "64\t4\t62.5\t2\t10\t1\t2\t500\t0;X;1;Position [um]\t1;X;1;Velocity [um/s]";
  struct TCase {
    const char* name;
    std::string text;
    std::vector<std::string> header;
    std::string block;
  };
  const TCase cases[] = {
      {"header and numeric rows", header + "\r\n1\t2\t3\t4 \r\n5\t6\t7\t8 \r\n", {header}, "1\t2\t3\t4\r\n5\t6\t7\t8"},
      {"rows only", "1\t2 \r\n3\t4 \r\n", {}, "1\t2\r\n3\t4"},
      {"header only", header + "\r\n", {header}, ""},
      // A wide line after the first row is a row, not a header.
      {"wide line among rows", "1\t2 \r\n" + header + "\r\n", {}, "1\t2\r\n" + header},
      {"two header lines, LF and empty lines", header + "\n" + header + "\n\n1\t2\t3\t4\n", {header, header},
       "1\t2\t3\t4"},
      {"empty", "", {}, ""},
  };
  for (const auto& c : cases) {
    std::vector<std::string> h;
    std::string block;
    TCardScopeAssembler::SplitRecord(c.text, h, block);
    EXPECT_EQ(h, c.header) << c.name;
    EXPECT_EQ(block, c.block) << c.name;
  }
}

TEST(CardScopeAssembler, DeliversEachRecordOnceAndStartsAfreshAfterIt) {
  TDelivered got;
  TCardScopeAssembler a([&](int code, const std::string& text) { got.emplace_back(code, text); });
  // Blocks as the card's reader decodes them: the header as text, the rows
  // as numeric records.
  TCardBlock header, part, last;
  ASSERT_EQ(ParseCardBlock(EncodeCardBlock(3, {1}, EncodeCardValue('8', 1) + EncodeCardValue('\t', 1) +
                                                       EncodeCardValue('4', 1) + EncodeCardValue('\t', 1) +
                                                       EncodeCardValue('1', 1) + EncodeCardValue('\t', 1) +
                                                       EncodeCardValue('1', 1) + EncodeCardValue('\t', 1) +
                                                       EncodeCardValue('1', 1)),
                           header),
            TCardParse::Ok);
  ASSERT_EQ(ParseCardBlock(EncodeCardBlock(3, {5, 5}, EncodeCardValue(1, 5) + EncodeCardValue(2, 5)), part),
            TCardParse::Ok);
  ASSERT_EQ(ParseCardBlock(EncodeCardBlock(1, {5, 5}, EncodeCardValue(3, 5) + EncodeCardValue(4, 5)), last),
            TCardParse::Ok);
  a.Take(header.Channel, header.Text);
  a.Take(2, "0\t1\t17\t10\t250 \r\n");  // error records are none of its business
  a.Take(4, "report");
  a.Take(part.Channel, part.Text);
  EXPECT_TRUE(got.empty()) << "nothing before the last part";
  a.Take(last.Channel, last.Text);
  const TDelivered first = {{kOsziMessageCode, "8\t4\t1\t1\t1"}, {kOsziBlockCode, "1\t2\r\n3\t4"}};
  EXPECT_EQ(got, first);
  // The next record does not carry anything of the first.
  got.clear();
  a.Take(last.Channel, last.Text);
  EXPECT_EQ(got, (TDelivered{{kOsziBlockCode, "3\t4"}}));
  EXPECT_EQ(a.Records(), 2u);
}

TEST(CardScopeAssembler, AnOverlongRecordIsDroppedWholeAndTheNextOneCounts) {
  TDelivered got;
  TCardScopeAssembler a([&](int code, const std::string& text) { got.emplace_back(code, text); });
  const std::string chunk(TCardScopeAssembler::kMaxRecord / 2 + 1, '1');
  a.Take(3, chunk);
  a.Take(3, chunk);  // beyond the limit: memory is given back at once
  a.Take(3, "1\t2 \r\n");
  a.Take(1, "3\t4 \r\n");
  EXPECT_TRUE(got.empty());
  EXPECT_EQ(a.Dropped(), 1u);
  a.Take(1, "5\t6 \r\n");
  EXPECT_EQ(got, (TDelivered{{kOsziBlockCode, "5\t6"}}));
  // Clear forgets a partial record.
  got.clear();
  a.Take(3, "7\t8 \r\n");
  a.Clear();
  a.Take(1, "9\t9 \r\n");
  EXPECT_EQ(got, (TDelivered{{kOsziBlockCode, "9\t9"}}));
}

}  // namespace
}  // namespace ortax
