// The INI store reads files in the encoding they carry and writes them back
// in it, so umlauts and the degree sign survive a rewrite.
#include <gtest/gtest.h>

#include <string>

#include "settings/MyIniFile.h"
#include "settings/TextCodec.h"
#include "support/TempDir.h"

using namespace ortax;
using ortax::test::ReadFileBytes;
using ortax::test::TempDir;
using ortax::test::WriteFileBytes;

namespace {

// The same settings text in each form a file may have.
const std::string kText = "[Achse]\r\nEinheit=\xC2\xB0" "C\r\nName=M\xC3\xBC" "ller\r\n";  // UTF-8
const std::string kAdded = "Neu=\xE2\x82\xAC 5\r\n";                                   // euro sign

// Holds the bytes on disk before the test, the encoding the store should detect, and the exact
// bytes expected after saving.
struct EncodingCase {
  const char* name;
  std::string fileBytes;
  uint8_t encoding;
  std::string savedBytes;  // after writing Neu=<euro> 5
};

std::vector<EncodingCase> Cases() {
  // A UTF-8 file without a mark is expected to gain the mark when it is saved; the other forms
  // keep their own form.
  const std::string bom("\xEF\xBB\xBF", 3), cr("\r");
  const std::string all = kText + kAdded;
  return {
      {"utf8 with mark", bom + kText, kEncUtf8, bom + cr + all},
      {"utf8 without mark", kText, kEncUtf8, bom + cr + all},
      {"utf16 le", std::string("\xFF\xFE", 2) + Utf8ToUtf16(kText, false), kEncUtf16LE,
       std::string("\xFF\xFE", 2) + Utf8ToUtf16(all, false)},
      {"utf16 be", std::string("\xFE\xFF", 2) + Utf8ToUtf16(kText, true), kEncUtf16BE,
       std::string("\xFE\xFF", 2) + Utf8ToUtf16(all, true)},
      {"windows-1252", Utf8ToCp1252(kText), kEncNoMark, Utf8ToCp1252(all)},
  };
}

}  // namespace

TEST(MyIniFileEncoding, EachEncodingIsReadAndWrittenBackInItsOwnForm) {
  for (const auto& c : Cases()) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    auto path = dir.file("enc.ini");
    WriteFileBytes(path, c.fileBytes);
    {
      TMyIniFile ini(path);
      EXPECT_EQ(ini.Encoding(), c.encoding);
      // Section and key names are matched without regard to case.
      EXPECT_EQ(ini.ReadString("achse", "einheit", ""), "\xC2\xB0" "C");
      EXPECT_EQ(ini.ReadString("Achse", "Name", ""), "M\xC3\xBCller");
      ini.WriteString("Achse", "Neu", "\xE2\x82\xAC 5");
      ASSERT_TRUE(ini.UpdateFile()) << ini.LastError();
    }
    // The exact bytes are compared after the store has been destroyed at the end of the block.
    EXPECT_EQ(ReadFileBytes(path), c.savedBytes);
    TMyIniFile back(path);
    // A second store reading the saved file must get back the UTF-8 texts.
    EXPECT_EQ(back.ReadString("Achse", "Neu", ""), "\xE2\x82\xAC 5");
    EXPECT_EQ(back.ReadString("Achse", "Einheit", ""), "\xC2\xB0" "C");
  }
}

TEST(MyIniFileEncoding, Cp1252FileTakingAnUnrepresentableTextBecomesUtf8WithMark) {
  TempDir dir;
  auto path = dir.file("enc.ini");
  WriteFileBytes(path, Utf8ToCp1252(kText));
  TMyIniFile ini(path);
  ASSERT_EQ(ini.Encoding(), kEncNoMark);
  // This character has no Windows-1252 form, so the save switches the file to UTF-8 with a mark,
  // and Encoding reports that afterwards.
  ini.WriteString("Achse", "Omega", "\xCE\xA9");  // no Windows-1252 form
  ASSERT_TRUE(ini.UpdateFile());
  EXPECT_EQ(ini.Encoding(), kEncUtf8);
  EXPECT_EQ(ReadFileBytes(path), std::string("\xEF\xBB\xBF\r", 4) + kText + "Omega=\xCE\xA9\r\n");
}

TEST(MyIniFileEncoding, NewFileIsWrittenAs8BitTextWithoutMark) {
  TempDir dir;
  auto path = dir.file("new.ini");
  {
    TMyIniFile ini(path);
    // There is no UpdateFile call, so this write reaches the disk only when the store is destroyed
    // at the end of the block.
    ini.WriteString("S", "Grad", "\xC2\xB0");
  }
  // The new file has no mark, and the UTF-8 text is stored as a single 8-bit byte.
  EXPECT_EQ(ReadFileBytes(path), "[S]\r\nGrad=\xB0\r\n");
  TMyIniFile back(path);
  EXPECT_EQ(back.ReadString("S", "Grad", ""), "\xC2\xB0");
}

TEST(MyIniFileEncoding, BrokenBytesInAMarkedFileAreKeptReadable) {
  TempDir dir;
  auto path = dir.file("b.ini");
  // A UTF-8 file whose last character was cut, and one stray byte.
  WriteFileBytes(path, std::string("\xEF\xBB\xBF[S]\r\nk=a\xFC" "b\r\nend=\xE2\x82"));
  TMyIniFile ini(path);
  EXPECT_EQ(ini.Encoding(), kEncUtf8);
  EXPECT_EQ(ini.ReadString("S", "k", ""), "a\xC3\xBC" "b") << "a stray byte reads as Windows-1252";
  // The cut-off last character still reads as valid UTF-8, whatever replaces it.
  EXPECT_TRUE(IsValidUtf8(ini.ReadString("S", "end", "")));
}

TEST(MyIniFileEncoding, TruncatedUtf16KeepsWhatIsComplete) {
  TempDir dir;
  auto path = dir.file("t.ini");
  std::string bytes = std::string("\xFF\xFE", 2) + Utf8ToUtf16("[S]\r\nk=v\r\nx=12", false);
  bytes.pop_back();  // half a character
  WriteFileBytes(path, bytes);
  TMyIniFile ini(path);
  EXPECT_EQ(ini.Encoding(), kEncUtf16LE);
  EXPECT_EQ(ini.ReadString("S", "k", ""), "v");
  // The removed byte cuts the final "2" in half, so only the complete "1" is kept.
  EXPECT_EQ(ini.ReadString("S", "x", ""), "1");
}

TEST(MyIniFileEncoding, BinaryGarbageAndNulBytesSurviveARewriteUnchanged) {
  TempDir dir;
  auto path = dir.file("g.ini");
  std::string garbage;
  // Every byte value except CR and LF, NUL included, goes into one value line.
  for (int i = 0; i < 256; ++i) {
    if (i != '\r' && i != '\n') garbage += static_cast<char>(i);
  }
  WriteFileBytes(path, "[S]\r\nblob=" + garbage + "\r\n");
  {
    TMyIniFile ini(path);
    EXPECT_EQ(ini.Encoding(), kEncNoMark);
    ini.WriteString("S", "added", "1");
    ASSERT_TRUE(ini.UpdateFile()) << ini.LastError();
  }
  // The garbage value is written back unchanged, with the new key added after it.
  EXPECT_EQ(ReadFileBytes(path), "[S]\r\nblob=" + garbage + "\r\nadded=1\r\n");
}
