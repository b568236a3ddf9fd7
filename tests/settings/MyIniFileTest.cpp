// The INI store's reading, writing and file layout.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "settings/MyIniFile.h"
#include "support/TempDir.h"

using namespace ortax;
using ortax::test::ReadFileBytes;
using ortax::test::TempDir;
using ortax::test::WriteFileBytes;

namespace {

// Each test gets its own temporary folder; Make writes the given bytes unchanged into a file there
// and returns its path, so every store starts from exactly the text shown in the test.
class IniFixture : public ::testing::Test {
 protected:
  std::string Make(const std::string& bytes, const std::string& name = "settings.ini") {
    std::string path = dir.file(name);
    WriteFileBytes(path, bytes);
    return path;
  }
  TempDir dir;
};

// Every file the store or TMyStringList saves begins with these bytes, as the expected contents
// below show: the three-byte UTF-8 mark followed by a lone CR. A later load reads that CR as an
// empty first line.
const char kBom[] = "\xEF\xBB\xBF\r";

}  // namespace

TEST_F(IniFixture, FindsSectionsAndKeysIgnoringCaseAndTrimsKeys) {
  // "Key =5" gives the key Key with the value 5. Blanks around a key are cut, but the value after
  // '=' is kept as written, so Name reads back as " Tisch ".
  auto path = Make("[Achsen]\r\nKey =5\r\n  Name = Tisch \r\n[Other]\r\nKey=7\r\n");
  TMyIniFile ini(path);
  EXPECT_EQ(ini.ReadInteger("Achsen", "Key", -1), 5);
  EXPECT_EQ(ini.ReadInteger("ACHSEN", "key", -1), 5);
  EXPECT_EQ(ini.ReadString("achsen", "NAME", "?"), " Tisch ");  // the value keeps its blanks
  EXPECT_EQ(ini.ReadInteger("other", "KEY", -1), 7);
  EXPECT_EQ(ini.ReadInteger("Missing", "Key", -1), -1);
  EXPECT_TRUE(ini.ValueExists("aChSeN", "kEy"));
  EXPECT_FALSE(ini.ValueExists("Achsen", "Nope"));
  // Lookups alone leave the store unchanged.
  EXPECT_FALSE(ini.Modified());
}

TEST_F(IniFixture, TypedReadersConvertOrFallBackToDefault) {
  auto path = Make(
      "[S]\r\nhex=0x1F\r\nHEX2=0X10\r\nbare=0x\r\nbad=12abc\r\nspaced= 42 \r\nwrap=0xFFFFFFFF\r\n"
      "long=0x123456789\r\nf1=1,5\r\nf2=1.5\r\nf3= -2.25 \r\nfbad=abc\r\n"
      "b1=Ja\r\nb2=ON\r\nb3=highactiv\r\nb4=nein\r\nb5=Aus\r\nb6=lowactive\r\nb7=maybe\r\nempty=\r\n");
  TMyIniFile ini(path);
  // Worked cases: 0x1F is 31, and the prefix may be upper case. 0xFFFFFFFF still fits 32 bits and
  // reads as -1, while 0x123456789 does not fit and gives the default. A bare 0x, trailing letters
  // and an empty value also give the default, and the blanks around 42 are cut.
  struct IntCase {
    const char* key;
    int32_t want;
  } ints[] = {{"hex", 31}, {"hex2", 16}, {"bare", -9}, {"bad", -9}, {"spaced", 42},
              {"wrap", -1}, {"long", -9}, {"empty", -9}, {"missing", -9}};
  for (const auto& c : ints) EXPECT_EQ(ini.ReadInteger("S", c.key, -9), c.want) << c.key;

  // A comma reads as a decimal point, so 1,5 and 1.5 give the same value; text that is no number
  // gives the default.
  struct FloatCase {
    const char* key;
    double want;
  } floats[] = {{"f1", 1.5}, {"f2", 1.5}, {"f3", -2.25}, {"fbad", 9.75}, {"missing", 9.75}};
  for (const auto& c : floats) EXPECT_DOUBLE_EQ(ini.ReadFloat("S", c.key, 9.75), c.want) << c.key;

  // Ja, ON and highactiv read as true, and nein, Aus and lowactive as false, ignoring case. An
  // unknown word like maybe yields the default, which is why b7 is tried with both defaults.
  struct BoolCase {
    const char* key;
    bool def, want;
  } bools[] = {{"b1", false, true}, {"b2", false, true}, {"b3", false, true}, {"b4", true, false},
               {"b5", true, false}, {"b6", true, false}, {"b7", true, true},  {"b7", false, false},
               {"missing", true, true}};
  for (const auto& c : bools) EXPECT_EQ(ini.ReadBool("S", c.key, c.def), c.want) << c.key;
}

TEST_F(IniFixture, EmptyValueIsNotTheDefaultAndReadTextUnescapes) {
  auto path = Make(
      "[T]\r\nempty=\r\n1=Zeile1\\nZeile2\r\n2=\\65\r\n3=\\300\r\n4=a~9b~~c\r\n5=x\\\\y\\T\r\n"
      "6=ends\\\r\n7=\\176C\r\n8=\\N~\r\n");
  TMyIniFile ini(path);
  EXPECT_EQ(ini.ReadString("T", "empty", "def"), "");
  EXPECT_EQ(ini.ReadText("T", "missing"), "???");
  EXPECT_EQ(ini.ReadText("T", "empty"), "");
  struct Case {
    int id;
    const char* want;
  } cases[] = {{1, "Zeile1\r\nZeile2"}, {2, "A"},   {3, "\\300"},         {4, "a\tb\r\nc"},
               {5, "x\\y\t"},          {6, "ends\\"}, {7, "\xC2\xB0" "C"}, {8, "\r\n~"}};
  for (const auto& c : cases) EXPECT_EQ(ini.ReadTextById("T", c.id), c.want) << c.id;
}

TEST_F(IniFixture, WriteStringDeletesOnEmptyAndCountsOnlyRealChanges) {
  auto path = Make("[S]\r\na=1\r\nb=2\r\n\r\n");
  TMyIniFile ini(path);
  // Sections and keys match ignoring case, and writing the value a key already has does not count
  // as a change. Neither does an empty value for a key or section that does not exist.
  ini.WriteString("s", "A", "1");
  EXPECT_FALSE(ini.Modified()) << "same value again is no change";
  ini.WriteString("Missing", "k", "");
  EXPECT_FALSE(ini.Modified()) << "deleting from a missing section is no change";
  ini.WriteString("S", "gone", "");
  EXPECT_FALSE(ini.Modified());

  // An empty value deletes the key, after which reads give the default.
  ini.WriteString("S", "a", "");
  EXPECT_TRUE(ini.Modified());
  EXPECT_FALSE(ini.ValueExists("S", "a"));
  EXPECT_EQ(ini.ReadString("S", "a", "def"), "def");

  // Traced result: a is dropped, the new key c goes after the section's trailing blank line, and
  // the new section is appended at the end. Saving clears Modified.
  ini.WriteString("S", "c", "3");
  ini.WriteString("New", "x", "y");
  ASSERT_TRUE(ini.UpdateFile());
  EXPECT_FALSE(ini.Modified());
  EXPECT_EQ(ReadFileBytes(path), std::string(kBom) + "[S]\r\nb=2\r\n\r\nc=3\r\n[New]\r\nx=y\r\n");
}

TEST_F(IniFixture, CommentsUnknownLinesAndLeadingLinesSurviveARewrite) {
  auto path = Make(
      "\r\n; leading comment\r\n\r\nloose line\r\n[Main]\r\n; a comment = not a key\r\n"
      "!raw command\r\n\r\nKey = 1\r\n  [Second] trailing\r\nx=1\r\n");
  // The lines before the first header belong to no section, so on rewrite they get a header of
  // their own and lose their first blank line. Comments, !-lines and loose text stay where they
  // were. "Key = 1" comes back as "Key= 1" because only the key is trimmed, and the indented
  // header with trailing text is written as plain [Second].
  TMyIniFile ini(path);
  std::vector<std::string> keys;
  // A line starting with ';' is no key even when it holds '=', so Main yields only Key.
  ini.ReadSection("Main", keys);
  EXPECT_EQ(keys, std::vector<std::string>({"Key"}));
  ini.WriteString("Second", "x", "2");
  ASSERT_TRUE(ini.UpdateFile());
  EXPECT_EQ(ReadFileBytes(path), std::string(kBom) +
                                     "[\"Leading comments must be written like this\"]\r\n"
                                     "; leading comment\r\n\r\nloose line\r\n"
                                     "[Main]\r\n; a comment = not a key\r\n!raw command\r\n\r\nKey= 1\r\n"
                                     "[Second]\r\nx=2\r\n");
  // Read again, the leading lines stay in their section.
  TMyIniFile again(path);
  std::vector<std::string> lines;
  again.ReadSectionLines(TMyIniFile::kLeadingSection, lines);
  EXPECT_EQ(lines, std::vector<std::string>({"; leading comment", "", "loose line"}));
}

TEST_F(IniFixture, LineEndingsCrLfLfAndLoneCrReadAlike) {
  // The same text is read with CRLF, LF and lone-CR ends. Each doubled end must give exactly one
  // blank line, and the last line has no end at all.
  for (const char* eol : {"\r\n", "\n", "\r"}) {
    std::string e = eol;
    auto path = Make("[A]" + e + "k1=v1" + e + e + "k2=v2" + e + "[B]" + e + "k=b");
    TMyIniFile ini(path);
    EXPECT_EQ(ini.ReadString("A", "k1", ""), "v1");
    EXPECT_EQ(ini.ReadString("A", "k2", ""), "v2");
    EXPECT_EQ(ini.ReadString("B", "k", ""), "b") << "last line without a line end";
    std::vector<std::string> lines;
    ini.ReadSectionLines("A", lines);
    EXPECT_EQ(lines, std::vector<std::string>({"k1=v1", "", "k2=v2"}));
  }
}

TEST_F(IniFixture, SectionListsAndWriteSection) {
  auto path = Make("[L]\r\nb=2\r\n;c=3\r\nfree text\r\ne=\r\na=1\r\n[Keep]\r\nz=0\r\n");
  TMyIniFile ini(path);
  std::vector<std::string> out = {"stale"};
  // ReadSection clears the output first, so "stale" is gone. It lists every key, including e whose
  // value is empty, and skips the ';' line and the free text. ReadSectionValues also leaves out
  // e's empty value, giving 2 and 1.
  ini.ReadSection("L", out);
  EXPECT_EQ(out, std::vector<std::string>({"b", "e", "a"}));
  ini.ReadSectionValues("L", out);
  EXPECT_EQ(out, std::vector<std::string>({"2", "1"}));
  ini.ReadSection("Missing", out);
  EXPECT_TRUE(out.empty());

  // After WriteSection the section holds the given lines with the blank one moved to the end. It
  // also takes the new spelling l and is placed after Keep.
  ini.WriteSection("l", {"x=9", "", "y=8"}, false, true);
  EXPECT_TRUE(ini.Modified());
  ini.ReadSectionLines("L", out);
  EXPECT_EQ(out, std::vector<std::string>({"x=9", "y=8", ""}));
  std::vector<std::string> names;
  ini.ReadSections(names);
  EXPECT_EQ(names, std::vector<std::string>({"Keep", "l"})) << "replaced section goes to the end";

  // An empty line list removes the section, and a given line that holds CRLF is stored as two
  // lines.
  ini.WriteSection("Keep", {}, false, false);
  EXPECT_FALSE(ini.SectionExists("Keep"));
  ini.WriteSection("Multi", {"a=1\r\nb=2"}, false, false);
  EXPECT_EQ(ini.ReadString("Multi", "b", ""), "2") << "a line with a break becomes two lines";
}

TEST_F(IniFixture, WriteDefaultWritesOnlyMissingKeys) {
  auto path = Make("[S]\r\nthere=5\r\n");
  TMyIniFile ini(path);
  // A true last argument writes the default only where the key is missing. The existing 5 is
  // returned with the store left unmodified, while n is added as 12, a bool as 1 and a float with
  // four decimals.
  EXPECT_EQ(ini.ReadInteger("S", "there", 1, true), 5);
  EXPECT_FALSE(ini.Modified());
  EXPECT_EQ(ini.ReadInteger("S", "n", 12, true), 12);
  EXPECT_TRUE(ini.ValueExists("S", "n"));
  EXPECT_EQ(ini.ReadString("S", "n", ""), "12");
  EXPECT_TRUE(ini.ReadBool("S", "b", true, true));
  EXPECT_EQ(ini.ReadString("S", "b", ""), "1");
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "f", 1.5, true), 1.5);
  EXPECT_EQ(ini.ReadString("S", "f", ""), "1.5000");
  // A default that four decimals would change keeps its value.
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "small", 1e-5, true), 1e-5);
  // This read passes 0 and no write flag, so 1e-5 can only come from what the previous read
  // stored.
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "small", 0), 1e-5);
  EXPECT_DOUBLE_EQ(ini.ReadFloat("S", "missing", 1.23456789), 1.23456789);
}

TEST_F(IniFixture, NumbersAreWrittenWithAPointWhateverTheLocale) {
  // An empty name gives a store without a file, used here only for its text in memory. Traced:
  // four decimals turn 1.23456789 into 1.2346, and the 8 does not cut 123456.7900. An array gets
  // five decimals and a ';' after every item, the last included, and WriteInt64 keeps a value
  // beyond 32 bits.
  TMyIniFile ini("");
  ini.WriteFloat("N", "a", 1.23456789, 8, 4);
  ini.WriteFloat("N", "b", -0.5, 15, 2);
  ini.WriteFloat("N", "c", 123456.789, 8, 4);
  ini.WriteFloatArray("N", "arr", {1, 2.5, -0.125});
  ini.WriteInt64("N", "big", 9000000000LL);
  ini.WriteInteger("N", "neg", -17);
  ini.WriteBool("N", "t", true);
  EXPECT_EQ(ini.ReadString("N", "a", ""), "1.2346");
  EXPECT_EQ(ini.ReadString("N", "b", ""), "-0.50");
  EXPECT_EQ(ini.ReadString("N", "c", ""), "123456.7900");
  EXPECT_EQ(ini.ReadString("N", "arr", ""), "1.00000;2.50000;-0.12500;");
  EXPECT_EQ(ini.ReadString("N", "big", ""), "9000000000");
  EXPECT_EQ(ini.ReadString("N", "neg", ""), "-17");
  EXPECT_EQ(ini.ReadString("N", "t", ""), "1");
  EXPECT_TRUE(ini.UpdateFile()) << "a store without a name is never saved";
}

TEST_F(IniFixture, LineBreaksInsideWrittenTextCannotSplitTheFile) {
  // The first store writes text holding CRLF, a lone LF and a header-like line, and has saved it
  // by the time it leaves scope. The second load must not see an Evil section, and both breaks
  // come back as CRLF.
  auto path = dir.file("s.ini");
  {
    TMyIniFile ini(path);
    ini.WriteString("S", "k", "one\r\n[Evil]\nx=1");
    EXPECT_EQ(ini.ReadText("S", "k"), "one\r\n[Evil]\r\nx=1");
  }
  TMyIniFile again(path);
  EXPECT_FALSE(again.SectionExists("Evil"));
  EXPECT_EQ(again.ReadText("S", "k"), "one\r\n[Evil]\r\nx=1");
}

TEST_F(IniFixture, BackupSuffixRefusesEmptyAndTheFilesOwnExtension) {
  // The default backup name puts _bak before the extension, so cfg.ini gives cfg_bak.ini. An empty
  // suffix, or one equal to the file's own extension in any case, is ignored and leaves _bak.ini.
  TMyIniFile ini(dir.file("cfg.ini"));
  EXPECT_EQ(ini.BackupFileName(), dir.file("cfg_bak.ini"));
  ini.SetBackupSuffix("");
  ini.SetBackupSuffix(".INI");
  EXPECT_EQ(ini.BackupSuffix(), "_bak.ini");
  ini.SetBackupSuffix("_old.ini");
  EXPECT_EQ(ini.BackupFileName(), dir.file("cfg_old.ini"));
}

TEST_F(IniFixture, OneShotReadsLeaveTheFileAlone) {
  // The one-shot readers take yes as true, match names ignoring case and return the default for a
  // missing file. The file keeps its LF ends and gets no mark, so nothing was written back.
  auto path = Make("[S]\nflag=yes\nname=Tisch\n");
  EXPECT_TRUE(ReadIniBool(path, "S", "flag", false));
  EXPECT_FALSE(ReadIniBool(path, "S", "other", false));
  EXPECT_EQ(ReadIniString(path, "s", "NAME", ""), "Tisch");
  EXPECT_EQ(ReadIniString(dir.file("none.ini"), "s", "name", "def"), "def");
  EXPECT_EQ(ReadFileBytes(path), "[S]\nflag=yes\nname=Tisch\n");
}

// --- TMyStringList -----------------------------------------------------------

TEST(MyStringList, IndexOfUsesTheHintAndFallsBackToAFullSearch) {
  // The hint LastIndex starts at -1, and a hit moves it to that index. Item13 is found by looking
  // up to ten places past the hint 4, Item0 lies before the hint and needs a full search, and a
  // miss sets the hint back to -1.
  TMyStringList l;
  for (int i = 0; i < 50; ++i) l.Add("Item" + std::to_string(i));
  EXPECT_EQ(l.LastIndex, -1);
  EXPECT_EQ(l.IndexOf("item3"), 3);
  EXPECT_EQ(l.IndexOf("ITEM4"), 4);
  EXPECT_EQ(l.IndexOf("Item13"), 13) << "within ten after the hint";
  EXPECT_EQ(l.IndexOf("Item0"), 0) << "behind the hint: full search";
  EXPECT_EQ(l.IndexOf("nope"), -1);
  EXPECT_EQ(l.LastIndex, -1);
  // Out-of-range indexes are ignored, so the count stays 50 until a real delete shifts the items
  // down.
  l.Delete(99);
  l.Delete(-1);
  EXPECT_EQ(l.Count(), 50);
  l.Delete(0);
  EXPECT_EQ(l[0], "Item1");
}

TEST(MyStringList, SaveWritesUtf8MarkAndLoadFindsIt) {
  TempDir dir;
  TMyStringList l;
  l.Add("Grad \xC2\xB0");
  l.Add("");
  l.Add("end");
  std::string err;
  // Each line is saved with CRLF after the mark and its CR, and loading recognises UTF-8 from the
  // mark. A failed load reports an error text that names the file.
  ASSERT_TRUE(l.SaveToFile(dir.file("l.txt"), &err)) << err;
  EXPECT_EQ(ReadFileBytes(dir.file("l.txt")), std::string(kBom) + "Grad \xC2\xB0\r\n\r\nend\r\n");
  TMyStringList back;
  ASSERT_TRUE(back.LoadFromFile(dir.file("l.txt")));
  EXPECT_EQ(back.Encoding, kEncUtf8);
  EXPECT_EQ(back.Strings, std::vector<std::string>({"", "Grad \xC2\xB0", "", "end"}))
      << "the CR after the mark reads as an empty first line";
  EXPECT_FALSE(back.LoadFromFile(dir.file("missing.txt"), &err));
  EXPECT_NE(err.find("missing.txt"), std::string::npos);
}
