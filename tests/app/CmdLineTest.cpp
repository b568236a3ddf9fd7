// The command line of the "Zusätze" page: read flag and time-out by text,
// refused texts, and the history with its file section.
#include <gtest/gtest.h>

#include "app/CmdLine.h"
#include "settings/MyIniFile.h"
#include "support/TempDir.h"

namespace ortax {
namespace {

// The text is trimmed of blanks, tabs, CR and LF. An empty result is not sent. Command is the
// trimmed text plus a CR. The answer is read for queries and for the four move commands when they
// have an argument. Only those moves get the long timeout; the check is case-sensitive, and a
// plain sent text like "a" reads nothing.
TEST(CmdLine, ReadAnswerAndTimeoutFollowTheText) {
  struct Case {
    const char* text;
    bool send;
    const char* trimmed;
    bool read;
    int32_t timeout;
  };
  const Case cases[] = {
      {"", false, "", false, 1000},
      {" \t\r\n", false, "", false, 1000},
      {"  ?ver \r\n", true, "?ver", true, 1000},
      {"!moa 1 2 3", true, "!moa 1 2 3", true, 60000},
      {"!moav 1 2", true, "!moav 1 2", true, 60000},
      {"!mor 1", true, "!mor 1", true, 60000},
      {"!morv 1", true, "!morv 1", true, 60000},
      {"!moa", true, "!moa", false, 1000},  // not the move command with arguments
      {"!MOA 1", true, "!MOA 1", false, 1000},
      {"!vel 5", true, "!vel 5", false, 1000},
      {"a", true, "a", false, 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const TCmdLineRequest r = ClassifyCommandLine(c.text, 1000, 60000);
    EXPECT_EQ(r.Send, c.send);
    EXPECT_EQ(r.Text, c.trimmed);
    EXPECT_EQ(r.ReadAnswer, c.read);
    EXPECT_EQ(r.TimeoutMs, c.timeout);
    EXPECT_EQ(r.Error, "");
    EXPECT_EQ(r.Command, c.send ? std::string(c.trimmed) + "\r" : "");
  }
}

TEST(CmdLine, TextsTheLinkCannotCarryWholeAreRefused) {
  // 254 characters and the CR fit the 255 the API keeps.
  const std::string longest = "!" + std::string(kCmdLineMax - 1, 'x');
  const TCmdLineRequest fits = ClassifyCommandLine(longest, 1000, 2000);
  EXPECT_TRUE(fits.Send);
  EXPECT_EQ(fits.Command.size(), 255u);

  // Surrounding blanks are trimmed before the length check, so the text is one character over the
  // limit.
  const TCmdLineRequest over = ClassifyCommandLine("  " + longest + "y  ", 1000, 2000);
  EXPECT_FALSE(over.Send);
  EXPECT_EQ(over.Command, "");
  EXPECT_EQ(over.Text, longest + "y");  // kept for the operator to shorten
  EXPECT_NE(over.Error.find("255"), std::string::npos) << over.Error;  // says how long it is
  EXPECT_NE(over.Error.find("254"), std::string::npos) << over.Error;  // and the limit

  // A CR inside the text would give the controller two commands, so the line is refused.
  const TCmdLineRequest split = ClassifyCommandLine("?pos\r!moa 1 1", 1000, 2000);
  EXPECT_FALSE(split.Send);
  EXPECT_NE(split.Error, "");
}

TEST(CmdLine, HistoryKeepsTheNewestDistinctEntries) {
  TCmdHistory h;
  // Add puts the newest entry first, ignores an empty text, and moves a repeat to the front
  // instead of keeping two.
  for (const char* t : {"?ver", "!vel 5", "?pos", "!vel 5", ""}) h.Add(t);
  EXPECT_EQ(h.Items(), (std::vector<std::string>{"!vel 5", "?pos", "?ver"}));
  for (int i = 0; i < 60; ++i) h.Add("?c" + std::to_string(i));
  // Of the 63 distinct entries, only the newest kMaxKept survive: ?c59 down to ?c9 are 51 entries,
  // so the first three and ?c0 to ?c8 are dropped.
  ASSERT_EQ(h.Items().size(), TCmdHistory::kMaxKept);
  EXPECT_EQ(h.Items().front(), "?c59");
  EXPECT_EQ(h.Items().back(), "?c9");
}

TEST(CmdLine, HistoryRoundTripsThroughItsSection) {
  test::TempDir dir;
  const std::string file = dir.file("o.ini");
  {
    TMyIniFile ini(file);
    // An old file: gaps and repeats skipped, the first 51 kept.
    ini.WriteString(TCmdHistory::kSection, "0", "?first");
    ini.WriteString(TCmdHistory::kSection, "1", "?first");
    ini.WriteString(TCmdHistory::kSection, "2", "!a=b c");
    for (int i = 5; i < 400; ++i) ini.WriteString(TCmdHistory::kSection, std::to_string(i), "?e" + std::to_string(i));
    ini.WriteString("Options", "Other", "1");
    ASSERT_TRUE(ini.UpdateFile());
  }
  TMyIniFile ini(file);
  TCmdHistory h;
  h.Load(ini);
  // Load keeps entries in key order and skips missing keys and repeats: "?first", "!a=b c", then
  // "?e5" to "?e53", 51 in all.
  ASSERT_EQ(h.Items().size(), TCmdHistory::kMaxKept);
  EXPECT_EQ(h.Items()[0], "?first");
  EXPECT_EQ(h.Items()[1], "!a=b c");
  EXPECT_EQ(h.Items()[2], "?e5");
  EXPECT_EQ(h.Items().back(), "?e53");

  h.Clear();
  h.Add("?one");
  h.Add("?two");
  // Save rewrites the whole section with the newest entry at key 0. It removes the old keys and
  // leaves other sections alone.
  h.Save(ini);
  ASSERT_TRUE(ini.UpdateFile());
  TMyIniFile again(file);
  std::vector<std::string> keys;
  again.ReadSection(TCmdHistory::kSection, keys);
  EXPECT_EQ(keys, (std::vector<std::string>{"0", "1"}));  // the old entries are gone
  EXPECT_EQ(again.ReadString("Options", "Other", ""), "1");
  TCmdHistory back;
  back.Load(again);
  EXPECT_EQ(back.Items(), (std::vector<std::string>{"?two", "?one"}));

  // Keys "0" to "299" are read, no more.
  TMyIniFile sparse(dir.file("sparse.ini"));
  sparse.WriteString(TCmdHistory::kSection, "299", "?last");
  sparse.WriteString(TCmdHistory::kSection, "300", "?beyond");
  // Load replaces the previous items; key 300 lies beyond the keys read.
  back.Load(sparse);
  EXPECT_EQ(back.Items(), (std::vector<std::string>{"?last"}));
}

}  // namespace
}  // namespace ortax
