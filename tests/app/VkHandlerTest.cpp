// The application's keyword layer against a recording API with scripted
// replies.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <deque>
#include <filesystem>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "link/VantikConfigFakeApi.h"
#include "app/VkHandler.h"
#include "settings/MyIniFile.h"
#include "support/TempDir.h"

namespace ortax {
namespace {

using Lines = std::vector<std::string>;

// One scripted outcome for a command: the code SendString returns and the text it puts into the
// caller's reply variable.
struct Answer {
  int32_t result = 0;
  std::string reply;
  // A false value imitates a failed read that leaves the reply untouched, so a test can check that
  // the caller's preset reply is not taken for an answer.
  bool touch = true;  // false: the reply variable is left as it was
};

// A recording API whose SendString answers from a script: per command a
// queue of answers (the last one repeats), "" and 0 when none is set.
class ScriptedApi : public test::TRecordingApi {
 public:
  // Keyed by the full command text including its line ending, so "?pos\r" and "?pos\r\n" are
  // separate entries.
  std::map<std::string, std::deque<Answer>> Script;
  Lines Sent;  // the command texts, in order

  // The tests treat this controller type as one with axis states; ReadSysStat and WaitAxesSettled
  // behave differently once a test switches to another type.
  ScriptedApi() {
    ConnectPars.ControllerType = 8;
    // Each command is logged in Sent before the script lookup, so unscripted commands show up in
    // Sent too.
    OnSendString = [this](const std::string& cmd, bool, int32_t, std::string& reply) {
      Sent.push_back(cmd);
      auto it = Script.find(cmd);
      // An unscripted command clears the reply and reports 0, so by default a send succeeds with
      // an empty answer.
      if (it == Script.end() || it->second.empty()) {
        reply.clear();
        return 0;
      }
      Answer a = it->second.front();
      // Only pops while more than one answer is left, so the last answer repeats: with
      // {"0","0","1"} the third and every later call get "1".
      if (it->second.size() > 1) it->second.pop_front();
      if (a.touch) reply = a.reply;
      return a.result;
    };
  }
  // Replaces any earlier script for the command, so a test can change a reply midway. An empty
  // list makes the command answer as if unscripted.
  void Reply(const std::string& cmd, std::vector<Answer> answers) {
    Script[cmd] = std::deque<Answer>(answers.begin(), answers.end());
  }
};

class VkHandlerTest : public ::testing::Test {
 protected:
  // api is declared before vk, so vk is destroyed first and never outlives the API it points at.
  void SetUp() override { vk.SetControl(&api); }
  ScriptedApi api;
  TVkHandler vk;
};

// Query puts a "?" in front of "axis" but leaves "?axis" and "ab" as they are, and appends "\r\n"
// to each. It strips the reply's leading spaces and trailing "\r", so "  1 0 1 1\r" comes back as
// "1 0 1 1".
TEST_F(VkHandlerTest, QueryPutsTheQuestionMarkOnlyWhereItBelongs) {
  api.Reply("?axis\r\n", {{0, "  1 0 1 1\r"}});
  std::string reply;
  EXPECT_EQ(vk.Query(reply, "axis"), 0);
  EXPECT_EQ(reply, "1 0 1 1");
  vk.Query(reply, "?axis");
  vk.Query(reply, "ab");
  EXPECT_EQ(api.Sent, (Lines{"?axis\r\n", "?axis\r\n", "ab\r\n"}));
  // The recording API logs each call with its arguments; Query passes 1 and a 1000 ms timeout
  // after the text.
  EXPECT_EQ(api.CallsOf("SendString").front(), "SendString(\"?axis\r\n\", 1, 1000)");
}

// With RecordOnly set, Send only records the command and returns 0. QueryInt still asks the API,
// and its "?vel" is recorded as well.
TEST_F(VkHandlerTest, RecordOnlyRecordsCommandsButStillAsksQueries) {
  api.Reply("?vel\r\n", {{0, "7"}});
  vk.StartRecording();
  vk.RecordOnly = true;
  EXPECT_EQ(vk.Send("!vel 1 1 1 1\r"), 0);
  EXPECT_EQ(vk.QueryInt("vel"), 7);
  EXPECT_EQ(api.Sent, (Lines{"?vel\r\n"}));
  ASSERT_TRUE(vk.Recording);
  // Recorded lines keep neither the "\r" nor the "\r\n" that goes over the wire.
  EXPECT_EQ(*vk.Recording, (Lines{"!vel 1 1 1 1", "?vel"}));

  test::TempDir dir;
  std::string err;
  ASSERT_TRUE(vk.StopRecording(dir.file("export.txt"), &err)) << err;
  EXPECT_FALSE(vk.Recording);
  TMyStringList back;
  ASSERT_TRUE(back.LoadFromFile(dir.file("export.txt")));
  EXPECT_EQ(back.Strings, (Lines{"!vel 1 1 1 1", "?vel"}));
  // A second stop, with no recording running, fails.
  EXPECT_FALSE(vk.StopRecording(dir.file("again.txt"), &err));
  vk.StartRecording();
  vk.Send("!a");
  // A save into a missing folder fails and fills err, but the recording still ends.
  EXPECT_FALSE(vk.StopRecording(dir.file("none/x.txt"), &err));
  EXPECT_FALSE(err.empty());
  EXPECT_FALSE(vk.Recording);
}

TEST_F(VkHandlerTest, ARecordingSavedOverAnOldExportReplacesItWholeOrNotAtAll) {
  test::TempDir dir;
  const std::string file = dir.file("export.txt");
  test::WriteFileBytes(file, "old export\r\n");
  // A permission other than the default shows whether the rewritten file keeps its old mode.
  ASSERT_EQ(chmod(file.c_str(), 0640), 0);
  vk.RecordOnly = true;
  vk.StartRecording();
  vk.Send("!vel 2 2 2 2");
  // The preset "stale" checks that a successful stop clears err.
  std::string err = "stale";
  ASSERT_TRUE(vk.StopRecording(file, &err)) << err;
  EXPECT_EQ(err, "");
  // The file gets "\r\n" line endings and nothing of the old content.
  EXPECT_EQ(test::ReadFileBytes(file), "!vel 2 2 2 2\r\n");
  struct stat st {};
  ASSERT_EQ(stat(file.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u) << "the export keeps its permissions";
  // A single directory entry means no temporary or backup file is left behind after the
  // replacement.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1) << "nothing left beside it";

  // A folder in place of the file: the save fails, names the file, and the
  // folder is left as it was.
  const std::string folder = dir.file("folder.txt");
  ASSERT_EQ(mkdir(folder.c_str(), 0755), 0);
  vk.StartRecording();
  vk.Send("!a");
  EXPECT_FALSE(vk.StopRecording(folder, &err));
  EXPECT_NE(err.find(folder), std::string::npos) << err;
  EXPECT_TRUE(std::filesystem::is_directory(folder));
  // The export and the folder are the only two entries; the failed save leaves nothing else
  // behind.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 2);
}

// Sent and recorded text is converted the same way: "setlimit" becomes "nosetlimit" and each 0/1
// flag is inverted.
TEST_F(VkHandlerTest, SetLimitIsShownAsInvertedNoSetLimit) {
  vk.StartRecording();
  vk.Send("!setlimit 1 1 0 0");
  EXPECT_EQ(vk.Recording->back(), "!nosetlimit 0 0 1 1");
  EXPECT_EQ(api.Sent.back(), "!nosetlimit 0 0 1 1\r\n");

  api.Reply("?nosetlimit\r\n", {{0, "0 1 1 1\r"}});
  std::string reply;
  // The query is converted too. The reply's flags are inverted back and its "\r" is dropped: "0 1
  // 1 1\r" becomes "1 0 0 0".
  vk.Query(reply, "?setlimit");
  EXPECT_EQ(api.Sent.back(), "?nosetlimit\r\n");
  EXPECT_EQ(reply, "1 0 0 0");

  struct Case {
    const char* in;
    const char* out;
  };
  // Leading whitespace stops the conversion, while a tab or double space between words becomes one
  // space. A word that only begins with "setlimit" is replaced whole, and other commands pass
  // unchanged.
  for (const Case& c : {Case{"!setlimit 1 0 1 1", "!nosetlimit 0 1 0 0"}, Case{"  ?setlimit  x ", "  ?setlimit  x "},
                        Case{"?setlimit x", "?nosetlimit x"}, Case{"!setlimit\t10  1", "!nosetlimit 1 0"},
                        Case{"!vel 1 0", "!vel 1 0"}, Case{"!setlimitx 1", "!nosetlimit 0"}}) {
    EXPECT_EQ(TVkHandler::ConvertSetLimit(c.in), c.out) << c.in;
  }
}

TEST_F(VkHandlerTest, SendReturnsTheCodeOfTheSend) {
  // The code from the API's send is returned unchanged.
  api.Reply("!vel 1 1 1 1\r\n", {{4008, ""}});
  EXPECT_EQ(vk.Send("!vel 1 1 1 1"), 4008);
  EXPECT_EQ(vk.Send("!accel 1 1 1 1"), 0);
  // A line break inside would reach the controller as a second command.
  EXPECT_EQ(vk.Send("!vel 1\r!reset"), 4008);
  EXPECT_EQ(api.Sent.size(), 2u);
  vk.SetControl(nullptr);
  // Without an API object, Send returns 4006 and sends nothing.
  EXPECT_EQ(vk.Send("!vel 1 1 1 1"), 4006);
}

// After a "!valid..." command, Send polls the matching query until the reply reads "1". Two "0"
// replies and then "1\r" make four sent texts.
TEST_F(VkHandlerTest, ValidCommandWaitsForTheConfirmation) {
  api.Reply("?validconfig\r\n", {{0, "0"}, {0, "0"}, {0, "1\r"}});
  EXPECT_EQ(vk.Send("!validconfig"), 0);
  EXPECT_EQ(api.Sent, (Lines{"!validconfig\r\n", "?validconfig\r\n", "?validconfig\r\n", "?validconfig\r\n"}));

  // With an axis letter before the value, the value is dropped.
  api.Sent.clear();
  // With "!validaxis x 1", the poll is "?validaxis x".
  api.Reply("?validaxis x\r\n", {{0, "1"}});
  EXPECT_EQ(vk.Send("!validaxis x 1"), 0);
  EXPECT_EQ(api.Sent, (Lines{"!validaxis x 1\r\n", "?validaxis x\r\n"}));
}

TEST_F(VkHandlerTest, FailedConfirmationQueryIsNotAConfirmation) {
  // The failed queries leave the preset reply "--------" (no "0") alone.
  api.Reply("?validconfig\r\n", {{4007, "", false}, {4007, "", false}, {0, ""}, {0, "1"}});
  EXPECT_EQ(vk.Send("!validconfig"), 0);
  EXPECT_EQ(api.Sent.size(), 5u);

  // Never confirmed: the wait ends at its limit with a read failure.
  vk.ValidWaitMs = 300;
  api.Sent.clear();
  api.Reply("?validconfig\r\n", {{4007, "", false}});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_EQ(vk.Send("!validconfig"), 4007);
  // A generous bound that catches a wait which never ends.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_GE(api.Sent.size(), 3u);

  // An abort ends the wait at once: by the hook, or by an aborted poll.
  vk.ValidWaitMs = 60000;
  api.Sent.clear();
  api.Reply("?validconfig\r\n", {{0, "0"}});
  // The Aborted hook is checked between polls. Here it turns true once three texts were sent, and
  // Send returns 4009 without a fourth.
  vk.Aborted = [&] { return api.Sent.size() >= 3; };
  EXPECT_EQ(vk.Send("!validconfig"), 4009);
  EXPECT_EQ(api.Sent.size(), 3u);
  vk.Aborted = nullptr;
  api.Sent.clear();
  // A poll that itself returns 4009 also ends the wait with that code.
  api.Reply("?validconfig\r\n", {{0, "0"}, {4009, "", false}});
  EXPECT_EQ(vk.Send("!validconfig"), 4009);
  EXPECT_EQ(api.Sent.size(), 3u);
}

TEST_F(VkHandlerTest, ArrayOutputsStayInsideTheCallersArray) {
  api.Reply("?axis\r\n", {{0, "1 1 1 1"}});
  // The 9s show that every element is written, even though four axes are asked for.
  std::array<uint8_t, 2> flags{9, 9};
  // The count of 4 is larger than the array, and only its two elements are written.
  EXPECT_TRUE(vk.GetAxisMask(flags, 4));
  EXPECT_EQ(flags, (std::array<uint8_t, 2>{1, 1}));

  // This keyword is sent with "\r" only. Unparsable words leave their element alone, and a comma
  // is read as a decimal point. "-.-" keeps 42 in place, and "3,25" gives 3.25.
  api.Reply("?pos\r", {{0, " 1.5 -.- 3,25 x 7 8 9"}});
  std::vector<double> v{0, 42};
  EXPECT_EQ(vk.QueryFloats("pos", v, 10), 0);
  EXPECT_EQ(v, (std::vector<double>{1.5, 42}));
  std::vector<double> w(5, -1);
  // A count of 3 reads only the first three words; elements past them keep -1.
  vk.QueryFloats("pos", w, 3);
  EXPECT_EQ(w, (std::vector<double>{1.5, -1, 3.25, -1, -1}));
  EXPECT_EQ(api.Sent.back(), "?pos\r");

  api.Reply("?sysstat\r\n", {{0, "5 15 99 -1"}});
  std::array<uint8_t, 1> one{0};
  // Only the array's one element is written, even though the count is 3.
  EXPECT_TRUE(vk.ReadSysStat(one, 3));
  EXPECT_EQ(one[0], ASS_PowerReady);
  std::array<uint8_t, 6> six{};
  six.fill(7);
  EXPECT_TRUE(vk.ReadSysStat(six, 5));
  // 99 and -1 become ASS_Undef. The reply has four values, so the last two elements keep their 7.
  EXPECT_EQ(six, (std::array<uint8_t, 6>{5, 15, ASS_Undef, ASS_Undef, 7, 7}));
  // Not a current-generation controller: nothing is asked or changed.
  api.ConnectPars.ControllerType = 2;
  six.fill(7);
  EXPECT_FALSE(vk.ReadSysStat(six, 3));
  EXPECT_EQ(six[0], 7);
}

// The "?pa" reply is copied into pa. "?sysstat" is then polled until the reply shows settled axes:
// "15 5 5 5" does not, "5 5 5 5" does.
TEST_F(VkHandlerTest, WaitAxesSettledHasALimit) {
  vk.SettlePollMs = 10;
  api.Reply("?pa\r\n", {{0, "1 1 0 1"}});
  api.Reply("?sysstat\r\n", {{0, "15 5 5 5"}, {0, "5 5 5 5"}});
  std::array<int32_t, 4> pa{};
  EXPECT_TRUE(vk.WaitAxesSettled(pa));
  EXPECT_EQ(pa, (std::array<int32_t, 4>{1, 1, 0, 1}));

  // A state that never settles makes the wait stop at SettleWaitMs with false, and pa is still
  // filled.
  vk.SettleWaitMs = 300;
  api.Reply("?sysstat\r\n", {{0, "5 15 5 5"}});
  const auto start = std::chrono::steady_clock::now();
  EXPECT_FALSE(vk.WaitAxesSettled(pa));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_EQ(pa, (std::array<int32_t, 4>{1, 1, 0, 1}));

  // A failed state query is not taken for settled axes.
  api.Reply("?sysstat\r\n", {{4007, ""}});
  EXPECT_FALSE(vk.WaitAxesSettled(pa));

  // Controllers without axis states settle at once.
  api.ConnectPars.ControllerType = 3;
  EXPECT_TRUE(vk.WaitAxesSettled(pa));
}

// Hours are not capped at 23; 25:30:00.250 is 91800.25 s, about 1.0625029 days.
TEST_F(VkHandlerTest, ControllerTimeAcceptsHoursAboveTwentyThree) {
  double days = 0;
  ASSERT_TRUE(TVkHandler::ParseTimeOfDay("25:30:00.250", days));
  EXPECT_NEAR(days, (25.5 * 3600 + 0.25) / 86400, 1e-12);
  ASSERT_TRUE(TVkHandler::ParseTimeOfDay("07:08:09", days));
  EXPECT_NEAR(days, (7 * 3600 + 8 * 60 + 9) / 86400.0, 1e-12);
  ASSERT_TRUE(TVkHandler::ParseTimeOfDay("100:00:00.5", days));
  EXPECT_NEAR(days, (100 * 3600 + 0.5) / 86400, 1e-12);
  // Rejected: an empty string, a missing field, minutes of 61, seconds of 60, letters, four
  // fraction digits, a sign, and trailing text.
  for (const char* bad : {"", "12", "12:61:00", "12:00:60", "ab:00:00", "12:00:00.1234", "-1:00:00", "12:00:00x"}) {
    EXPECT_FALSE(TVkHandler::ParseTimeOfDay(bad, days)) << bad;
  }

  api.Reply("?rtime\r\n", {{0, "26:00:00.000\r"}});
  // The offset is the current time in days minus the controller's: 26:00:00 counts as 26/24 days,
  // with one second of tolerance.
  const double offset = vk.GetControllerTimeOffset();
  EXPECT_NEAR(offset, TVkHandler::NowAsDays() - 26.0 / 24, 1.0 / 86400);
  // Both an unparsable reply and a failed query give 0.
  api.Reply("?rtime\r\n", {{0, "garbage"}});
  EXPECT_EQ(vk.GetControllerTimeOffset(), 0);
  api.Reply("?rtime\r\n", {{4007, ""}});
  EXPECT_EQ(vk.GetControllerTimeOffset(), 0);
}

TEST_F(VkHandlerTest, NumbersFromReplies) {
  // An empty reply gives 0 for an integer, while a word throws EConvertError. GetTrigger reads the
  // same "?trig" keyword.
  api.Reply("?trig\r\n", {{0, ""}, {0, "2"}, {0, "zwei"}});
  EXPECT_EQ(vk.QueryInt("trig"), 0);
  EXPECT_EQ(vk.GetTrigger(), 2);
  EXPECT_THROW(vk.QueryInt("trig"), EConvertError);
  // For floats, a comma works as the decimal point, but an empty reply throws, unlike QueryInt.
  api.Reply("?pitch x\r\n", {{0, "2,5"}, {0, "4.25"}, {0, ""}});
  EXPECT_EQ(vk.QueryFloat("pitch x"), 2.5);
  EXPECT_EQ(vk.QueryFloat("pitch x"), 4.25);
  EXPECT_THROW(vk.QueryFloat("pitch x"), EConvertError);
  // QueryChar takes the reply's first character, and '\0' when the reply is empty.
  api.Reply("?status\r\n", {{0, "@@--"}, {0, ""}});
  EXPECT_EQ(vk.QueryChar("status"), '@');
  EXPECT_EQ(vk.QueryChar("status"), '\0');
  // Tabs split values, and an unparsable or missing value writes 0, so all four elements are
  // overwritten.
  api.Reply("?pa\r\n", {{0, "1\t\t0 x"}});
  std::array<int32_t, 4> pa{9, 9, 9, 9};
  EXPECT_TRUE(vk.QueryIntVector(pa, "pa"));
  EXPECT_EQ(pa, (std::array<int32_t, 4>{1, 0, 0, 0}));
  // "0 0 1 0" counts as needed, while "0 10 0 0" does not.
  api.Reply("?needautokomm\r\n", {{0, "0 0 1 0"}, {0, "0 10 0 0"}});
  EXPECT_TRUE(vk.NeedAutoKomm());
  EXPECT_FALSE(vk.NeedAutoKomm());
}

// Without an API, every query returns its default and QueryIntVector zeroes its array.
// GetConfigMaxAxis falls back to 4, and no call reaches the API.
TEST_F(VkHandlerTest, WithoutApiObjectNothingIsSentAndDefaultsReturn) {
  vk.SetControl(nullptr);
  EXPECT_EQ(vk.QueryInt("vel"), -1);
  EXPECT_EQ(vk.QueryFloat("vel"), 0);
  EXPECT_EQ(vk.QueryChar("vel"), '\0');
  std::array<int32_t, 4> v{5, 5, 5, 5};
  EXPECT_FALSE(vk.QueryIntVector(v, "pa"));
  EXPECT_EQ(v, (std::array<int32_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(vk.GetConfigMaxAxis(), 4);
  EXPECT_FALSE(vk.IsCurrentGeneration());
  EXPECT_FALSE(vk.SetPowerAmplifierAll(true, false));
  EXPECT_EQ(vk.GetControllerTimeOffset(), 0);
  EXPECT_TRUE(api.Calls.empty());
}

// The controller is only asked while connected and not in RecordOnly mode; otherwise 4 comes back.
// One send in total shows this.
TEST_F(VkHandlerTest, ConfigMaxAxisOnlyWhenConnected) {
  api.Reply("?configmaxaxis\r\n", {{0, "3"}});
  EXPECT_EQ(vk.GetConfigMaxAxis(), 3);
  api.Connected = false;
  EXPECT_EQ(vk.GetConfigMaxAxis(), 4);
  api.Connected = true;
  vk.RecordOnly = true;
  EXPECT_EQ(vk.GetConfigMaxAxis(), 4);
  EXPECT_EQ(api.Sent.size(), 1u);
}

// Switching off sends "!pa y 2", or "!pa y 0" with the last flag set, without asking first.
// Switching on asks "?pa y" first and sends nothing when the stage is on already or its state
// can't be read.
TEST_F(VkHandlerTest, PowerStages) {
  api.Reply("?pa y\r\n", {{0, "1"}});
  EXPECT_TRUE(vk.SetPowerAmplifier(false, 'y', false));
  EXPECT_EQ(api.Sent.back(), "!pa y 2\r\n");
  EXPECT_TRUE(vk.SetPowerAmplifier(false, 'y', true));
  EXPECT_EQ(api.Sent.back(), "!pa y 0\r\n");
  EXPECT_FALSE(vk.SetPowerAmplifier(true, 'y', false));  // already on
  EXPECT_EQ(api.Sent.back(), "?pa y\r\n");
  api.Reply("?pa y\r\n", {{0, "kaputt"}});
  EXPECT_FALSE(vk.SetPowerAmplifier(true, 'y', false));  // state unknown
  EXPECT_EQ(api.Sent.back(), "?pa y\r\n");

  // Switching on skips the inactive axes.
  api.Sent.clear();
  // With 5, only x and z, bits 0 and 2, are queried and switched. Their unscripted empty reply
  // does not read as on, so "!pa ... 1" follows each query.
  api.ActiveAxesAnswer = 5;
  EXPECT_TRUE(vk.SetPowerAmplifierAll(true, false));
  EXPECT_EQ(api.Sent, (Lines{"?pa x\r\n", "!pa x 1\r\n", "?pa z\r\n", "!pa z 1\r\n"}));
}

// The limit summaries cover only the axes "?axis" marks active: with two active axes both are
// false, and with a third both turn true. A reply too short for the axes also counts as not A.
TEST_F(VkHandlerTest, LimitSwitchSummaries) {
  api.Reply("?axis\r\n", {{0, "1 1 0 0"}});
  api.Reply("?statuslimit\r\n", {{0, "AAXADDAD--------"}});
  EXPECT_FALSE(vk.AnyLimitNotA());
  EXPECT_FALSE(vk.AnyLimitNotD());
  api.Reply("?axis\r\n", {{0, "1 1 1 0"}});
  EXPECT_TRUE(vk.AnyLimitNotA());
  EXPECT_TRUE(vk.AnyLimitNotD());
  api.Reply("?statuslimit\r\n", {{0, "AAA"}});
  EXPECT_TRUE(vk.AnyLimitNotA());
}

TEST_F(VkHandlerTest, TriggerAndAxisLetters) {
  // 3 and -1 are refused with -1 and nothing sent.
  EXPECT_EQ(vk.SetTrigger(3), -1);
  EXPECT_EQ(vk.SetTrigger(-1), -1);
  EXPECT_TRUE(api.Sent.empty());
  EXPECT_EQ(vk.SetTrigger(1), 0);
  EXPECT_EQ(api.Sent.back(), "!trig 1\r\n");
  // Indexes 0 to 3 map to letters, ending with "a"; any other index gives "?".
  EXPECT_EQ(TVkHandler::AxisLetter(0), "x");
  EXPECT_EQ(TVkHandler::AxisLetter(3), "a");
  EXPECT_EQ(TVkHandler::AxisLetter(4), "?");
  EXPECT_EQ(TVkHandler::AxisLetter(-1), "?");
}

}  // namespace
}  // namespace ortax
