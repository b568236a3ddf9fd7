// The card's block format and stream cutting, without any device.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "transport/CardBlock.h"

namespace ortax {
namespace {

// Shorthand for the card's value encoding: value written as one field of the given item size, the
// same sizes the block headers declare.
std::string V(std::uint64_t value, int size) { return EncodeCardValue(value, size); }

// One decode case: the item sizes declared in the header, the raw data bytes that follow it, and
// the text the block must decode to.
struct DecodeCase {
  const char* name;
  std::vector<std::uint16_t> items;
  std::string data;
  std::string text;
};

TEST(CardBlockDecode, ItemsDecodeToTheDesignedTexts) {
  // The flag is ORed into an item size to mark a float; the size-5 float case below combines the
  // two.
  const std::uint16_t F = kCardFloatFlag;
  std::uint32_t bitsOf1p5 = 0x3FC00000;  // 1.5f
  // Numeric records become lines with TAB between fields and a blank plus CR LF at the end;
  // character records join with no separators, as the expected texts show.
  const std::vector<DecodeCase> cases = {
      {"five 5-byte integers are one line with a blank at its end", {5, 5, 5, 5, 5},
       V(0, 5) + V(1, 5) + V(17, 5) + V(10, 5) + V(250, 5), "0\t1\t17\t10\t250 \r\n"},
      {"each data byte carries its upper seven bits", {2, 1}, std::string("\x02\x02", 2) + V('x', 1),
       std::string("\x81", 1) + "x"},
      {"size 3 is a signed 16-bit value", {3, 3}, V(0xFFFF, 3) + V(300, 3), "-1\t300 \r\n"},
      {"size 5 integer is signed 32 bits", {5}, V(0xFFFFFFFEu, 5), "-2 \r\n"},
      {"size 5 with the float flag is a single float", {static_cast<std::uint16_t>(5 | F)}, V(bitsOf1p5, 5),
       "1.5 \r\n"},
      {"size 10 gives 0, sizes 4 and 6..9 give empty fields", {10, 4, 6, 3},
       std::string(10, '\x10') + std::string(4, '\x10') + std::string(6, '\x10') + V(7, 3), "0\t\t\t7 \r\n"},
      {"several numeric records become several lines", {3}, V(1, 3) + V(2, 3) + V(3, 3), "1 \r\n2 \r\n3 \r\n"},
      {"character records join into one text", {1, 1, 1}, V('a', 1) + V('b', 1) + V('c', 1) + V('d', 1) +
       V('e', 1) + V('f', 1), "abcdef"},
      {"a number in a text record keeps its TAB", {3, 1}, V(5, 3) + V('z', 1), "5\tz"},
      {"bytes that do not fill a record are ignored", {3}, V(9, 3) + "\x02\x02", "9 \r\n"},
  };
  for (const auto& c : cases) {
    // Every case is wrapped on channel 2, so the decoded channel is checked along with the text.
    const std::string wire = EncodeCardBlock(2, c.items, c.data);
    TCardBlock block;
    ASSERT_EQ(ParseCardBlock(wire, block), TCardParse::Ok) << c.name;
    EXPECT_EQ(block.Channel, 2) << c.name;
    EXPECT_EQ(block.Text, c.text) << c.name;
  }
}

TEST(CardBlockDecode, HeaderStopsReadingSizesAfterTheFirstCharacterItem) {
  // Items: 3, 1, then (implicitly) 1, 1: one size-3 field and one size-1
  // field are on the wire, no more.
  const std::string wire = EncodeCardBlock(4, {3, 1, 1, 1}, V(1, 3) + V('a', 1) + V('b', 1) + V('c', 1));
  // ParseCardHeader reads the header alone; Items still lists all four declared sizes, although
  // only two size fields were on the wire.
  TCardBlockHeader h;
  ASSERT_EQ(ParseCardHeader(wire, h), TCardParse::Ok);
  EXPECT_EQ(h.ItemCount, 4);
  EXPECT_EQ(h.Items, (std::vector<std::uint16_t>{3, 1, 1, 1}));
  // ENQ byte, four hex digits each for channel and item count, four per size actually sent (two
  // here), then two eight-digit fields, the second being the block length that the malformed cases
  // rewrite.
  EXPECT_EQ(h.HeaderLength, 1u + 4 + 4 + 2 * 4 + 8 + 8);
  // Lower-case hex digits are read as well.
  std::string lower = EncodeCardBlock(0xab, {3}, V(1, 3));
  // Lowering every byte also lowers the header's hex digits; channel 0xab then shows that
  // lower-case digits decode to the same value.
  for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  TCardBlock block;
  ASSERT_EQ(ParseCardBlock(lower, block), TCardParse::Ok);
  EXPECT_EQ(block.Channel, 0xab);
}

TEST(CardBlockDecode, MalformedBlocksAreRefusedWithTheirReason) {
  const std::string good = EncodeCardBlock(1, {3}, V(1, 3));
  // Overwrites the eight digits after the ENQ, channel, item count, one item size and the
  // eight-digit data length, that is the block length, with len in upper-case hex.
  auto withLength = [](std::string b, std::uint32_t len) {
    char buf[9];
    std::snprintf(buf, sizeof buf, "%08X", len);
    b.replace(1 + 4 + 4 + 4 + 8, 8, buf);
    return b;
  };
  struct Bad {
    const char* name;
    std::string bytes;
    TCardParse why;
  };
  std::string notHex = good;
  // Index 2 lies in the four channel digits right after the ENQ byte.
  notHex[2] = 'g';
  // The hand-built headers stop where the parser must already refuse; counts 0 and 256 and sizes 0
  // and 11 are refused, and a DC3 where a hex digit is due is reported as NotHex, not as a short
  // block.
  const std::vector<Bad> cases = {
      {"block length one too large", withLength(good, static_cast<std::uint32_t>(good.size() + 1)),
       TCardParse::BadLength},
      {"block length one too small", withLength(good, static_cast<std::uint32_t>(good.size() - 1)),
       TCardParse::BadLength},
      {"item count 0", std::string("\x05") + "00010000" + "0003" + "00000000" + "0000001E" + "\x13",
       TCardParse::BadItemCount},
      {"item count 256", std::string("\x05") + "00010100" + "0003", TCardParse::BadItemCount},
      {"item size 0", std::string("\x05") + "000100010000" + "00000000" + "0000001E\x13", TCardParse::BadItemSize},
      {"item size 11", std::string("\x05") + "00010001000B", TCardParse::BadItemSize},
      {"not a hex digit", notHex, TCardParse::NotHex},
      {"DC3 inside the header", std::string("\x05") + "0001000100\x13", TCardParse::NotHex},
      {"data shorter than declared", good.substr(0, good.size() - 2) + "\x13", TCardParse::BadLength},
      {"data length past 4 GiB in total", std::string("\x05") + "000100010003FFFFFFFF" + "0000001D\x13",
       TCardParse::BadLength},
  };
  for (const auto& c : cases) {
    TCardBlock block;
    EXPECT_EQ(ParseCardBlock(c.bytes, block), c.why) << c.name;
  }
  // A consistent header that declares more than allowed.
  TCardBlockHeader h;
  // The third argument caps the declared block length; one byte under this block's own length
  // gives TooLong rather than a format fault.
  EXPECT_EQ(ParseCardHeader(good, h, good.size() - 1), TCardParse::TooLong);
}

// ---------------------------------------------------------------------------

struct Collected {
  std::vector<std::string> lines;
  std::vector<TCardBlock> blocks;
  std::vector<TCardStreamParser::TDrop> drops;
  std::size_t droppedBytes = 0;
  // The callbacks capture this and append into it, so the Collected must outlive every Take that
  // uses the returned sink.
  TCardStreamParser::TSink Sink() {
    TCardStreamParser::TSink s;
    s.OnLine = [this](const std::string& l) { lines.push_back(l); };
    s.OnBlock = [this](const TCardBlock& b) { blocks.push_back(b); };
    // Only the drop kind and byte count are kept; the parse reason is ignored here.
    s.OnDrop = [this](TCardStreamParser::TDrop d, TCardParse, std::size_t n) {
      drops.push_back(d);
      droppedBytes += n;
    };
    return s;
  }
};

TEST(CardStream, BlocksInTheMiddleOfLinesInEveryChunkingGiveTheSameResult) {
  const std::string b1 = EncodeCardBlock(1, {3, 3}, V(1, 3) + V(2, 3));
  const std::string b3 = EncodeCardBlock(3, {1}, V('h', 1) + V('i', 1));
  // b1 sits between two lines and b3 inside the second line, which must still come out whole as
  // "1234\r" with the block removed.
  const std::string stream = "?pos\r" + b1 + "12" + b3 + "34\r@@@@\r";
  // Every chunk size from one byte to the whole stream, so each cut falls at least once inside a
  // marker, a header, the data and a line.
  for (std::size_t chunk = 1; chunk <= stream.size(); ++chunk) {
    TCardStreamParser p;
    Collected c;
    const auto sink = c.Sink();
    for (std::size_t i = 0; i < stream.size(); i += chunk) {
      p.Take(stream.data() + i, std::min(chunk, stream.size() - i), sink);
    }
    ASSERT_EQ(c.lines, (std::vector<std::string>{"?pos\r", "1234\r", "@@@@\r"})) << chunk;
    ASSERT_EQ(c.blocks.size(), 2u) << chunk;
    EXPECT_EQ(c.blocks[0].Channel, 1);
    EXPECT_EQ(c.blocks[0].Text, "1\t2 \r\n");
    EXPECT_EQ(c.blocks[1].Text, "hi");
    EXPECT_TRUE(c.drops.empty());
    // Nothing may stay buffered after the final CR, whatever the cutting.
    EXPECT_EQ(p.PendingText(), 0u);
    EXPECT_EQ(p.PendingBlock(), 0u);
  }
}

TEST(CardStream, FaultsAreDroppedAndTheTextAroundThemKept) {
  const std::string good = EncodeCardBlock(2, {3}, V(7, 3));
  std::string offByOne = good;
  offByOne[1 + 4 + 4 + 4 + 8 + 7] += 1;  // last digit of the block length
  struct Case {
    const char* name;
    std::string stream;
    std::vector<std::string> lines;
    std::size_t blocks;
    TCardStreamParser::TDrop drop;
  };
  using D = TCardStreamParser::TDrop;
  // Each case expects the lines around the fault intact and checks the first drop kind; in the
  // cutting case the abandoned 20-byte start is dropped and the complete copy after it is the one
  // block.
  const std::vector<Case> cases = {
      {"stray DC3", "ab\x13" "c\r", {"abc\r"}, 0, D::StrayDC3},
      {"stray ENQ before text", "x\x05" "ok\r", {"xok\r"}, 0, D::BadBlock},
      {"ENQ..DC3 shorter than its header", "a\r\x05" "0001\x13" "b\r", {"a\r", "b\r"}, 0, D::BadBlock},
      {"block length off by one", "before\r" + offByOne + "after\r", {"before\r", "after\r"}, 0, D::BadBlock},
      {"new ENQ cuts off a block", "a\r" + good.substr(0, 20) + good + "b\r", {"a\r", "b\r"}, 1, D::BadBlock},
      {"block running past its length", "a\r" + good.substr(0, good.size() - 1) + "\x10\x10\x10\x13" + "b\r",
       {"a\r", "b\r"}, 0, D::BadBlock},
  };
  for (const auto& c : cases) {
    TCardStreamParser p;
    Collected got;
    p.Take(c.stream.data(), c.stream.size(), got.Sink());
    EXPECT_EQ(got.lines, c.lines) << c.name;
    EXPECT_EQ(got.blocks.size(), c.blocks) << c.name;
    ASSERT_FALSE(got.drops.empty()) << c.name;
    EXPECT_EQ(got.drops.front(), c.drop) << c.name;
    // No fault may leave block bytes pending.
    EXPECT_EQ(p.PendingBlock(), 0u) << c.name;
  }
}

TEST(CardStream, PendingTextAndBlockBytesStayBounded) {
  // Bounds of 64 pending text bytes and 256 pending block bytes, small enough to cross with short
  // input.
  TCardStreamParser p(64, 256);
  Collected c;
  const auto sink = c.Sink();
  const std::string garbage(10000, 'x');
  p.Take(garbage.data(), garbage.size(), sink);
  EXPECT_LE(p.PendingText(), 64u);
  // The leading CR ends the overflowed line without delivering it.
  p.Take("\rnext\r", 6, sink);
  EXPECT_EQ(c.lines, (std::vector<std::string>{"next\r"}));  // the overlong tail never poses as a line

  // A block that declares more than the bound is dropped at its header, and
  // its bytes are not kept.
  const std::string big = EncodeCardBlock(1, {3}, std::string(3 * 200, '\x02'));
  p.Take(big.data(), big.size(), sink);
  EXPECT_EQ(p.PendingBlock(), 0u);
  EXPECT_TRUE(c.blocks.empty());
  // Text after the dropped block still parses, so the parser is back in step.
  p.Take("z\r", 2, sink);
  EXPECT_EQ(c.lines.back(), "z\r");
}

TEST(CardStream, RandomBytesNeverBreakTheParser) {
  std::mt19937 rng(12345);
  const std::string good = EncodeCardBlock(1, {3, 5}, V(1, 3) + V(2, 5));
  // Both markers, CR, hex digits of either case and ordinary bytes, so random runs often look like
  // partial headers.
  const char alphabet[] = {'\x05', '\x13', '\r', '0', '1', 'A', 'f', '\x02', 'z', '\x10'};
  for (int round = 0; round < 300; ++round) {
    std::string s;
    const int n = static_cast<int>(rng() % 400);
    for (int i = 0; i < n; ++i) {
      // About one token in fifty is a whole valid block.
      if (rng() % 50 == 0) {
        s += good;
      } else {
        s += alphabet[rng() % sizeof alphabet];
      }
    }
    TCardStreamParser p(32, 128);
    Collected c;
    const auto sink = c.Sink();
    for (std::size_t i = 0; i < s.size();) {
      // Chunks of 1 to 13 bytes, cut wherever the generator says.
      const std::size_t len = std::min<std::size_t>(1 + rng() % 13, s.size() - i);
      p.Take(s.data() + i, len, sink);
      i += len;
    }
    for (const auto& l : c.lines) {
      ASSERT_EQ(l.back(), '\r');
      // 33 is the 32-byte text bound plus the closing CR.
      ASSERT_LE(l.size(), 33u);
    }
    // Only the inserted valid block may ever decode, so every delivered block carries its text.
    for (const auto& b : c.blocks) ASSERT_EQ(b.Text, "1\t2 \r\n");
    ASSERT_LE(p.PendingText(), 32u);
    ASSERT_LE(p.PendingBlock(), 128u);
  }
}

}  // namespace
}  // namespace ortax
