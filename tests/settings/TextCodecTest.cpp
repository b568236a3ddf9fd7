// Marks, repairs and cuts of the text codec (the round trips of the
// encodings themselves are in NumbersTest.cpp).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/TextCodec.h"

using namespace ortax;

// A mark counts only when all its bytes are present, so two of the three UTF-8 mark bytes give
// None. The last check confirms that MarkBytes returns exactly the prefix found, which is empty
// for None.
TEST(TextCodecMarks, EachMarkIsRecognisedOnlyWhenComplete) {
  struct Case {
    std::string bytes;
    TTextMark mark;
  };
  const std::vector<Case> cases = {
      {"\xEF\xBB\xBF[S]", TTextMark::Utf8},  {"\xEF\xBB\xBF", TTextMark::Utf8},
      {"\xFE\xFF\x00[", TTextMark::Utf16BE}, {"\xFF\xFE[\x00", TTextMark::Utf16LE},
      {"\xEF\xBB", TTextMark::None},         {"\xFF", TTextMark::None},
      {"", TTextMark::None},                 {"[S]\r\n", TTextMark::None},
      {"\xBB\xBF", TTextMark::None},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.bytes));
    EXPECT_EQ(TextMarkOf(c.bytes), c.mark);
    EXPECT_EQ(c.bytes.substr(0, MarkBytes(c.mark).size()), MarkBytes(c.mark));
  }
  EXPECT_EQ(MarkBytes(TTextMark::None), "");
  EXPECT_EQ(MarkBytes(TTextMark::Utf16LE), std::string("\xFF\xFE"));
}

TEST(TextCodecUtf8, CutsNeverSplitACharacterAndRepairsAlwaysGiveValidText) {
  const std::string text = "a\xC3\xA4\xE2\x82\xAC";  // "a", "ä" (2 bytes), "€" (3 bytes)
  // CutUtf8(text, n) keeps at most n bytes and drops any character that would not fit whole. For
  // example, n = 2 gives only a because the two-byte character ends at 3, and n = 5 stops before
  // the three-byte one that ends at 6.
  const std::vector<std::string> cuts = {"", "a", "a", "a\xC3\xA4", "a\xC3\xA4", "a\xC3\xA4", text, text};
  for (size_t n = 0; n < cuts.size(); ++n) EXPECT_EQ(CutUtf8(text, n), cuts[n]) << n;

  struct Repair {
    std::string in, out;
  };
  const std::vector<Repair> repairs = {
      {"plain \xC3\xA4", "plain \xC3\xA4"},
      {"ok\xE4x", "ok\xC3\xA4x"},                 // a Windows-1252 "ä" among UTF-8
      {"end\xE2\x82", "end\xC3\xA2\xE2\x80\x9A"},  // a cut sequence: each byte by itself
      {"\xED\xA0\x80", "\xC3\xAD\xC2\xA0\xE2\x82\xAC"},  // a surrogate is no character
  };
  // Every repair must come out as valid UTF-8, whatever the input. As the case comments show,
  // bytes that form no valid sequence are taken one by one as Windows-1252.
  for (const Repair& r : repairs) {
    EXPECT_EQ(RepairUtf8(r.in), r.out) << testing::PrintToString(r.in);
    EXPECT_TRUE(IsValidUtf8(RepairUtf8(r.in)));
  }
  // A lead byte gives its sequence length. Continuation bytes 0x80 to 0xBF, and bytes that cannot
  // start any sequence, give 0.
  const std::vector<std::pair<unsigned char, size_t>> lengths = {
      {'a', 1}, {0xC3, 2}, {0xE2, 3}, {0xF0, 4}, {0x80, 0}, {0xBF, 0}, {0xF8, 0}, {0xFF, 0}};
  for (auto [lead, len] : lengths) EXPECT_EQ(Utf8SequenceLength(lead), len) << int(lead);
}

TEST(TextCodecUtf16, HostOrderUnitsGiveTheSameTextAsTheirBytes) {
  const std::u16string units = u"A\u00e4\u20ac\U0001F600";
  std::string le;
  for (char16_t u : units) le += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
  // The char16_t units are in host order, yet they must convert exactly like the same units
  // written low byte first.
  EXPECT_EQ(Utf16ToUtf8(units), Utf16ToUtf8(le, false));
  EXPECT_EQ(Utf16ToUtf8(units), "A\xC3\xA4\xE2\x82\xAC\xF0\x9F\x98\x80");
  // The unpaired unit is replaced by three bytes, and the x after it is kept.
  EXPECT_EQ(Utf16ToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"), "\xEF\xBF\xBDx") << "a lone surrogate";
}

TEST(TextCodecUtf16, EverySurrogateMustHaveItsPartnerExceptAtACutEnd) {
  struct Case {
    std::u16string units;
    bool valid;
  };
  // Each case is checked in both byte orders. A high surrogate as the very last unit passes, since
  // a file may end inside a pair. A high surrogate followed by anything but a low one fails, and
  // so does a low one on its own.
  const std::vector<Case> cases = {
      {u"[S]\r\nk=\u00e4\U0001F600", true},
      {u"", true},
      {std::u16string(u"ab") + char16_t(0xD800), true},  // the file ends inside the pair
      {std::u16string(u"a") + char16_t(0xD800) + u"b", false},
      {std::u16string(u"a") + char16_t(0xDC00) + u"b", false},
      {std::u16string(1, char16_t(0xDFFF)), false},
      {std::u16string(1, char16_t(0xD800)) + char16_t(0xD800) + char16_t(0xDC00), false},
  };
  for (const Case& c : cases) {
    for (bool be : {false, true}) {
      std::string bytes;
      for (char16_t u : c.units) {
        const char hi = static_cast<char>(u >> 8), lo = static_cast<char>(u & 0xFF);
        bytes += be ? std::string{hi, lo} : std::string{lo, hi};
      }
      SCOPED_TRACE(testing::PrintToString(bytes) + (be ? " BE" : " LE"));
      EXPECT_EQ(IsValidUtf16(bytes, be), c.valid);
      EXPECT_EQ(IsValidUtf16(bytes + "x", be), c.valid) << "an odd last byte is not looked at";
    }
  }
}
