// The firmware version check: ordering of version texts, the outcomes and
// texts for a list of released versions, and reading the list.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "app/FirmwareCheck.h"
#include "support/TempDir.h"

namespace ortax {
namespace {

TEST(FirmwareCheck, VersionPartsCompareAsNumbersElseAsTextIgnoringCase) {
  struct Case {
    const char* a;
    const char* b;
    bool comparable;
    int order;
  };
  const Case cases[] = {
      {"1.10.1", "1.9.1", true, 1},               // 10 after 9, although "10" < "9" as text
      {"01.02.00120", "1.2.120", true, 0},        // leading zeros do not matter
      {"01.02.0012a", "01.02.0012B", true, -1},   // text parts ignore case
      {"01.02.00001-emu\r", " 01.02.00001-emu", true, 0},  // line end and blanks ignored
      {"01.02.00001-emu", "01.02.00002-abcde", true, -1},  // only the first 11 characters count
      {"01.02", "01.02.00001", false, 0},
      {"1.2.3.4.5", "1.2.3", false, 0},
      {"", "1.2.3", false, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " vs " + c.b);
    int order = 42;
    ASSERT_EQ(CompareFirmwareVersions(c.a, c.b, order), c.comparable);
    if (c.comparable) {
      EXPECT_EQ(order, c.order);
    }
  }
  EXPECT_TRUE(ProgramVersionsEqual("6.0.8.0", "6.00.08.0"));
  EXPECT_TRUE(ProgramVersionsEqual("6.0.8.A", "6.0.8.a"));
  EXPECT_FALSE(ProgramVersionsEqual("6.10.0.0", "6.1.0.0"));
  EXPECT_FALSE(ProgramVersionsEqual("6.0.8", "6.0.8"));  // exactly four parts
  EXPECT_FALSE(ProgramVersionsEqual("99999999999999999999.0.0.1", "99999999999999999998.0.0.1"));
  EXPECT_TRUE(FirmwareVersionsEqual("not a version", "NOT A VERSION\r"));
}

TEST(FirmwareCheck, OutcomesAndTexts) {
  const std::vector<std::string> list = {
      "6.0.8\t1.0.0",  // three parts: never anyone's program version
      "6.0.7.0\t1.8.100",
      "6.0.8.0\t1.9.100",
      "a line without a tab",
      "6.0.9.0\t1.9.200",
      "6.0.10.0\t1.10.0",
  };
  const std::string older = kFirmwareOlderText;
  const std::string releasedFor = kFirmwareReleasedForText;
  const std::string nearest = kFirmwareNearestText;
  struct Case {
    const char* program;
    const char* firmware;
    TFirmwareOutcome outcome;
    std::vector<std::string> messages;
  };
  const Case cases[] = {
      {"7.0.0.0", "1.9.100", TFirmwareOutcome::None, {}},
      {"6.0.8", "1.0.0", TFirmwareOutcome::None, {}},
      {"6.0.8.0", "1.9.100\r", TFirmwareOutcome::Equal, {}},
      {"6.0.08.0", "1.09.100", TFirmwareOutcome::Equal, {}},
      {"6.0.10.0", "1.10.0", TFirmwareOutcome::Equal, {}},
      // 10 after 9 (as text "10" would come first).
      {"6.0.8.0", "1.10.5", TFirmwareOutcome::Newer, {kFirmwareNewerText}},
      // Released for another program version (the first such line).
      {"6.0.8.0", "1.8.100", TFirmwareOutcome::Older, {older, releasedFor + "6.0.7.0"}},
      {"6.0.10.0", "1.9.100", TFirmwareOutcome::Older, {older, releasedFor + "6.0.8.0"}},
      // Released for none: the nearest older line from the end of the list.
      {"6.0.10.0", "1.9.150", TFirmwareOutcome::Older, {older, nearest + "6.0.8.0"}},
      {"6.0.8.0", "1.9.99", TFirmwareOutcome::Older, {older, nearest + "6.0.7.0"}},
      // Nothing to order it by: told as older, nothing nearer.
      {"6.0.8.0", "weird", TFirmwareOutcome::NotComparable, {older}},
      {"6.0.8.0", "", TFirmwareOutcome::NotComparable, {older}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.program) + " / " + c.firmware);
    const TFirmwareCheckResult r = CheckFirmwareVersion(list, c.program, c.firmware);
    EXPECT_EQ(r.Outcome, c.outcome);
    EXPECT_EQ(r.Messages, c.messages);
  }
  EXPECT_EQ(CheckFirmwareVersion({}, "6.0.8.0", "1.2.3").Outcome, TFirmwareOutcome::None);
}

TEST(FirmwareCheck, ListFileIsReadFromTheProgramFolder) {
  test::TempDir dir;
  EXPECT_EQ(SupportedFirmwareVersionsPath(dir.path()), dir.file(kSupportedFirmwareFile));
  EXPECT_EQ(SupportedFirmwareVersionsPath(dir.path() + "/"), dir.file(kSupportedFirmwareFile));

  // Missing: no list, no error, no check.
  TFirmwareList missing = LoadSupportedFirmwareVersions(dir.file(kSupportedFirmwareFile));
  EXPECT_TRUE(missing.Lines.empty());
  EXPECT_EQ(missing.Error, "");

  // A file with mark and CR LF line ends.
  test::WriteFileBytes(dir.file(kSupportedFirmwareFile), "\xEF\xBB\xBF" "6.0.8.0\t1.2.3-x\r\n6.0.9.0\t1.2.4-x\r\n");
  TFirmwareList list = LoadSupportedFirmwareVersions(SupportedFirmwareVersionsPath(dir.path()));
  EXPECT_EQ(list.Error, "");
  EXPECT_EQ(list.Lines, (std::vector<std::string>{"6.0.8.0\t1.2.3-x", "6.0.9.0\t1.2.4-x"}));
  EXPECT_EQ(CheckFirmwareVersion(list.Lines, "6.0.8.0", "1.2.3-x\r").Outcome, TFirmwareOutcome::Equal);

  // Present but unreadable: said so, no lines.
  ASSERT_EQ(::mkdir(dir.file("folder").c_str(), 0700), 0);
  TFirmwareList bad = LoadSupportedFirmwareVersions(dir.file("folder"));
  EXPECT_TRUE(bad.Lines.empty());
  EXPECT_NE(bad.Error, "");
}

TEST(FirmwareCheck, ShippedListReleasesTheEmulatorsFirmwareForThisRelease) {
  const TFirmwareList list =
      LoadSupportedFirmwareVersions(SupportedFirmwareVersionsPath(std::string(ORTAX_SOURCE_DIR) + "/data"));
  ASSERT_EQ(list.Error, "");
  ASSERT_FALSE(list.Lines.empty());
  // The controller emulator answers "?iver" with this text and a CR.
  EXPECT_EQ(CheckFirmwareVersion(list.Lines, "6.0.8.0", "01.00.00001-emu\r").Outcome, TFirmwareOutcome::Equal);
}

}  // namespace
}  // namespace ortax
