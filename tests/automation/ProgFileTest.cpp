// Program files: line ends and encodings as other editors write them, files
// that are no programs, and saving without losing the old file.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "automation/ProgEditing.h"
#include "automation/ProgFile.h"
#include "support/TempDir.h"

namespace ortax {
namespace {

using test::ReadFileBytes;
using test::TempDir;
using test::WriteFileBytes;

// CRLF, LF and CR all end a line. Empty lines inside the file are kept, and a final line end adds
// no empty line. A byte-order mark is removed and reported as its own encoding. The UTF-16LE case
// is built with an explicit length because it contains NUL bytes.
TEST(ProgFile, ReadsEveryLineEndAndEncoding) {
  struct TCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
    TProgEncoding encoding;
  };
  const std::vector<TCase> cases = {
      {"crlf", "Loop 2\r\n\tMoveRel X 1\r\nEndLoop\r\n", {"Loop 2", "\tMoveRel X 1", "EndLoop"}, TProgEncoding::Utf8},
      {"lf and cr", "A\nB\rC", {"A", "B", "C"}, TProgEncoding::Utf8},
      {"empty lines kept", "A\r\n\r\n\r\nB\r\n", {"A", "", "", "B"}, TProgEncoding::Utf8},
      {"utf8 mark", "\xEF\xBB\xBFRem Größe\r\n", {"Rem Größe"}, TProgEncoding::Utf8Mark},
      {"cp1252", "Rem Gr\xF6\xDF" "e\r\n", {"Rem Größe"}, TProgEncoding::Cp1252},
      {"utf16le", std::string("\xFF\xFE" "R\0e\0m\0\r\0\n\0", 12), {"Rem"}, TProgEncoding::Utf16LE},
      {"empty", "", {}, TProgEncoding::Utf8},
  };
  TempDir dir;
  for (const TCase& c : cases) {
    const std::string f = dir.file("p.oxp");
    WriteFileBytes(f, c.bytes);
    // The "old" entry shows that a successful load replaces the editor's lines; an empty file
    // leaves none.
    std::vector<std::string> lines{"old"};
    const TProgFileResult r = LoadProgramFile(f, lines);
    ASSERT_TRUE(r.Ok) << c.name << ": " << r.Error;
    EXPECT_EQ(lines, c.lines) << c.name;
    EXPECT_EQ(r.Encoding, c.encoding) << c.name;
  }
}

// Each bad file must fail with a non-empty error and leave the editor's lines untouched. A last
// line of 4097 characters without a line end already counts as overlong.
TEST(ProgFile, RefusesWhatIsNoProgramAndKeepsTheEditorsLines) {
  TempDir dir;
  const std::vector<std::pair<const char*, std::string>> bad = {
      {"binary", std::string("\x7F" "ELF\x02\x01\x01\0\0\0", 10)},
      {"overlong line", "Rem " + std::string(5000, 'x') + "\r\n"},
      {"overlong last line", std::string(4097, 'y')},
  };
  for (const auto& [name, bytes] : bad) {
    const std::string f = dir.file("bad.oxp");
    WriteFileBytes(f, bytes);
    std::vector<std::string> lines{"MoveRel X 1"};
    const TProgFileResult r = LoadProgramFile(f, lines);
    EXPECT_FALSE(r.Ok) << name;
    EXPECT_FALSE(r.Error.empty()) << name;
    EXPECT_EQ(lines, (std::vector<std::string>{"MoveRel X 1"})) << name;
  }
  std::vector<std::string> lines;
  EXPECT_FALSE(LoadProgramFile(dir.file("missing.oxp"), lines).Ok);
  // A folder path fails like a missing file.
  EXPECT_FALSE(LoadProgramFile(dir.path(), lines).Ok);
}

// Without an encoding the file is written as UTF-8 without a mark. CRLF follows every line,
// including the last.
TEST(ProgFile, SavesCrLfInTheEncodingItWasReadIn) {
  TempDir dir;
  const std::string f = dir.file("p.oxp");
  ASSERT_TRUE(SaveProgramFile(f, {"Rem Größe", "Halt"}).Ok);
  EXPECT_EQ(ReadFileBytes(f), "Rem Größe\r\nHalt\r\n");
  ASSERT_TRUE(SaveProgramFile(f, {"Rem Größe"}, TProgEncoding::Cp1252).Ok);
  EXPECT_EQ(ReadFileBytes(f), "Rem Gr\xF6\xDF" "e\r\n");
  // What the old encoding cannot hold is not lost: the file becomes UTF-8.
  ASSERT_TRUE(SaveProgramFile(f, {"Rem \xE2\x86\x92"}, TProgEncoding::Cp1252).Ok);
  std::vector<std::string> lines;
  ASSERT_TRUE(LoadProgramFile(f, lines).Ok);
  EXPECT_EQ(lines, (std::vector<std::string>{"Rem \xE2\x86\x92"}));
  // A folder that cannot be written: reported, nothing claimed.
  const TProgFileResult r = SaveProgramFile(dir.file("no/such/folder/p.oxp"), {"Halt"});
  EXPECT_FALSE(r.Ok);
  EXPECT_FALSE(r.Error.empty());
}

// An existing .oxp file is returned as the save name. A file of another extension, or one that
// does not exist, returns "" and proposes the name with .oxp. An empty name returns "".
TEST(ProgFile, SaveNameAsksWhenTheFileIsNoProgramFileOrGone) {
  TempDir dir;
  std::string proposal;
  WriteFileBytes(dir.file("a.oxp"), "Halt\r\n");
  EXPECT_EQ(ProgramSaveName(dir.file("a.oxp"), proposal), dir.file("a.oxp"));
  EXPECT_EQ(ProgramSaveName(dir.file("kette.oxc"), proposal), "");
  EXPECT_EQ(proposal, dir.file("kette.oxp"));
  EXPECT_EQ(ProgramSaveName(dir.file("neu.oxp"), proposal), "");
  EXPECT_EQ(proposal, dir.file("neu.oxp"));
  EXPECT_EQ(ProgramSaveName("", proposal), "");
}

// InsertProgramLine returns the index of the new line, one past the given one, and indents it with
// a tab per open Loop. EndLoop takes one level back. Text that is only a blank is refused with -1
// and nothing inserted.
TEST(ProgEditing, InsertedLinesFollowTheLoopLevel) {
  std::vector<std::string> lines{""};
  EXPECT_EQ(InsertProgramLine(lines, 0, "Loop 3 "), 0);  // the empty line is replaced
  EXPECT_EQ(InsertProgramLine(lines, 0, "Loop 2 "), 1);
  EXPECT_EQ(InsertProgramLine(lines, 1, "MoveRel "), 2);
  EXPECT_EQ(InsertProgramLine(lines, 2, "EndLoop "), 3);
  EXPECT_EQ(InsertProgramLine(lines, 3, "Delay "), 4);
  EXPECT_EQ(InsertProgramLine(lines, 4, " "), -1);
  EXPECT_EQ(lines, (std::vector<std::string>{"Loop 3 ", "\tLoop 2 ", "\t\tMoveRel ", "\tEndLoop ", "\tDelay "}));

  // InsertEmptyLine and DeleteLine return false for an index outside the lines and change nothing.
  // The size is still 5 after the insert and delete.
  EXPECT_TRUE(InsertEmptyLine(lines, 1));
  EXPECT_EQ(lines[1], "");
  EXPECT_TRUE(DeleteLine(lines, 1));
  EXPECT_FALSE(DeleteLine(lines, 9));
  EXPECT_FALSE(InsertEmptyLine(lines, -1));
  EXPECT_EQ(lines.size(), 5u);
  // Only the first `count` axes are written, in the shortest number form; the fourth value 9 is
  // dropped.
  EXPECT_EQ(TeachInLine({1.5, -2, 0.125, 9}, 3), "MoveAbs 1.5 -2 0.125");
}

}  // namespace
}  // namespace ortax
