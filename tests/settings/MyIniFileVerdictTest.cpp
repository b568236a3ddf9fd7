// Which files can be read as settings: every file the program ships and
// every form a real settings file takes passes, damaged lines and all; bytes
// that are plainly no settings text (random bytes, zeros, broken UTF-16,
// prose without one settings line) are told apart, and the store says so.
#include <gtest/gtest.h>

#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "settings/MyIniFile.h"
#include "settings/TextCodec.h"
#include "support/TempDir.h"

using namespace ortax;
using ortax::test::ReadFileBytes;
using ortax::test::TempDir;
using ortax::test::WriteFileBytes;

namespace {

// The seed fixes the generator, so with the same standard library a failing seed gives the same
// bytes again.
std::string RandomBytes(unsigned seed, size_t n) {
  std::mt19937 gen(seed);
  std::uniform_int_distribution<int> byte(0, 255);
  std::string out;
  for (size_t i = 0; i < n; ++i) out += static_cast<char>(byte(gen));
  return out;
}

// Builds UTF-16 behind the FF FE mark, storing each unit low byte first.
std::string Utf16LE(const std::u16string& units) {
  std::string out("\xFF\xFE", 2);
  for (char16_t u : units) out += {static_cast<char>(u & 0xFF), static_cast<char>(u >> 8)};
  return out;
}

}  // namespace

TEST(SettingsText, ShippedSettingsLanguageAndApiTextFilesPass) {
  // Every regular file in the source tree's data folder must be judged Ok, except the
  // tab-separated firmware list. The count check makes an emptied folder fail instead of passing
  // with nothing tested.
  const std::filesystem::path data = std::filesystem::path(ORTAX_SOURCE_DIR) / "data";
  int checked = 0;
  for (const auto& e : std::filesystem::directory_iterator(data)) {
    const std::string name = e.path().filename().string();
    // The files the program opens as INI files (the firmware list is a
    // plain tab-separated list).
    if (!e.is_regular_file() || name == "SupportedFirmwareVersions.txt") continue;
    SCOPED_TRACE(name);
    EXPECT_EQ(JudgeSettingsText(ReadFileBytes(e.path().string())), TSettingsText::Ok);
    ++checked;
  }
  EXPECT_GE(checked, 7);
}

TEST(SettingsText, RealFilesInEveryFormPassDamageAndAll) {
  // This holds 254 bytes, every value but CR and LF, so a single value can carry any other byte,
  // NUL included, and still pass.
  std::string allBytes;  // every byte but the line breaks, as a value
  for (int i = 0; i < 256; ++i) {
    if (i != '\r' && i != '\n') allBytes += static_cast<char>(i);
  }
  const std::string text = "[Achse]\r\nEinheit=\xC2\xB0" "C\r\n; comment\r\n\r\nName=M\xC3\xBC" "ller\r\n";
  // The cases that must pass include no text, a lone mark, and each encoding with or without a
  // mark. Others are UTF-16 cut after the first half of a pair (18 bytes keep the mark, seven
  // units and the high surrogate), a file of comments only, a DOS end mark, trailing NULs, and one
  // key with no line end.
  const std::vector<std::pair<const char*, std::string>> cases = {
      {"empty", ""},
      {"mark only", "\xEF\xBB\xBF"},
      {"utf8", text},
      {"utf8 with mark", "\xEF\xBB\xBF" + text},
      {"windows-1252", Utf8ToCp1252(text)},
      {"utf16 le", std::string("\xFF\xFE", 2) + Utf8ToUtf16(text, false)},
      {"utf16 be", std::string("\xFE\xFF", 2) + Utf8ToUtf16(text, true)},
      {"utf16 cut in a pair", Utf16LE(u"[S]\r\nk=\U0001F600").substr(0, 18)},
      {"comments and blank lines only", "; nothing set yet\n\n# another\n"},
      {"lines before the first section", "written by hand\n[S]\nk=v\n"},
      {"a value holding every byte", "[S]\r\nblob=" + allBytes + "\r\n"},
      {"a DOS end-of-file mark", text + "\x1A"},
      {"a few NUL bytes after the text", text + std::string(8, '\0')},
      {"a command list", "[Init]\n!vel x 10\n!acc x 1\n"},
      {"one key", "k=v"},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(JudgeSettingsText(bytes), TSettingsText::Ok);
  }
}

TEST(SettingsText, BytesThatAreNoSettingsTextAreToldApart) {
  // 4096 random bytes from each of 50 seeds must be Binary. With a UTF-8 mark or a valid header in
  // front, the verdict only has to differ from Ok.
  for (unsigned seed = 1; seed <= 50; ++seed) {
    SCOPED_TRACE(seed);
    const std::string garbage = RandomBytes(seed, 4096);
    EXPECT_EQ(JudgeSettingsText(garbage), TSettingsText::Binary);
    EXPECT_NE(JudgeSettingsText("\xEF\xBB\xBF" + garbage), TSettingsText::Ok);
    EXPECT_NE(JudgeSettingsText("[Vantik]\r\n" + garbage), TSettingsText::Ok) << "a header does not save it";
  }
  // A few NULs after text pass, but 4096 after one valid line make the verdict Binary. After an FF
  // FE mark, random bytes count as broken UTF-16, and readable lines of which none is a settings
  // line give NoSettingsLines.
  const std::vector<std::pair<const char*, std::pair<std::string, TSettingsText>>> cases = {
      {"zeros after a power loss", {std::string(4096, '\0'), TSettingsText::Binary}},
      {"a settings line drowned in zeros", {"[S]\nk=v\n" + std::string(4096, '\0'), TSettingsText::Binary}},
      {"control characters only", {"\x01\x02\x03\x04", TSettingsText::Binary}},
      {"utf16 with a lone surrogate",
       {Utf16LE(std::u16string(u"[S]\r\nk=") + char16_t(0xDC01) + u"\r\n"), TSettingsText::InvalidUtf16}},
      {"random utf16", {"\xFF\xFE" + RandomBytes(7, 4096), TSettingsText::InvalidUtf16}},
      {"prose", {"Dear operator,\nthis is a letter\nwithout one setting in it.\n", TSettingsText::NoSettingsLines}},
  };
  for (const auto& [name, c] : cases) {
    SCOPED_TRACE(name);
    EXPECT_EQ(JudgeSettingsText(c.first), c.second);
  }
}

TEST(SettingsText, TheStoreTellsTheVerdictAndStillKeepsWhatItRead) {
  TempDir dir;
  const std::string path = dir.file("s.ini");
  // The store loads random bytes without an error and only reports the verdict. Destroying it
  // unchanged leaves the file's bytes as they were.
  const std::string garbage = RandomBytes(3, 4096);
  WriteFileBytes(path, garbage);
  {
    TMyIniFile ini(path);
    EXPECT_EQ(ini.TextVerdict(), TSettingsText::Binary);
    EXPECT_EQ(ini.LastError(), "") << "the store takes any contents; its users decide";
  }
  EXPECT_EQ(ReadFileBytes(path), garbage) << "nothing changed, nothing saved";

  // Reload reads the file again and recomputes the verdict, here from Ok to Binary after the file
  // is overwritten with zeros. A file that does not exist counts as Ok.
  WriteFileBytes(path, "[S]\r\nk=v\r\n");
  TMyIniFile ini(path);
  EXPECT_EQ(ini.TextVerdict(), TSettingsText::Ok);
  WriteFileBytes(path, std::string(64, '\0'));
  ASSERT_TRUE(ini.Reload());
  EXPECT_EQ(ini.TextVerdict(), TSettingsText::Binary);
  EXPECT_EQ(TMyIniFile(dir.file("missing.ini")).TextVerdict(), TSettingsText::Ok);
}
