// The controller emulator, driven as the program drives a controller: over
// its pseudo-terminal with plain reads and writes.
#include "support/EmuProcess.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"
#include "tools/EmuPtyClient.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <optional>
#include <poll.h>
#include <random>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>
#include <vector>

namespace ortax::test {
namespace {

struct Case {
  const char* send;
  const char* expect;
};

TEST(EmuTest, AnswersQueriesOfAFreshController) {
  // The --det value comes back unchanged from ?det.
  EmuProcess emu({"--det", "10241"});
  PtyClient c(emu.path());
  ASSERT_TRUE(c.ok());
  const Case cases[] = {
      {"?ver", "Vers:VK3-EMU 1.00"},
      {"?det", "10241"},
      {"?iver", "01.00.00001-emu"},
      {"?readsn", "EMU00001"},
      {"?err", "0"},
      {"?pos", "0 0 0"},
      {"?pos z", "0"},
      {"?vel", "10 10 10"},
      {"?axis", "1 1 1"},
      {"?dim", "2 2 2"},
      {"?lim x", "0 200"},
      {"?swact y", "1 1 1"},
      {"?limctr z", "0"},
      {"?nosetlimit x", "0"},
      {"?autostatus", "0"},
      {"?statusaxis", "@@@-."},
      {"?statuslimit", "--------000-000-"},
      {"?status", "OK"},
      {"?joy", "0"},
      {"?digin", "0000000000000000"},
      {"?diginext", "0000000000000000"},
      {"?anain c 7", "0"},
      {"?snsc", "0"},
      {"?triga", "x"},
      {"?trigd", "1"},
      {"?oszitrigmode", "0 0"},
      {"?oszichansigsel", "0[x] 0[x] 0[x] 0[x]"},
      {"?oszichanscale 2", "$3FF0000000000000"},
      {"?readsw", "000000000"},
      {"?securitystatus", "0"},
      {"?nosuch", "ERR 4"},
  };
  // Each query gets exactly one reply line, and the streamed message names the query that failed.
  for (const auto& tc : cases) EXPECT_EQ(c.Query(tc.send), tc.expect) << tc.send;
}

TEST(EmuTest, KeepsWhatSettersSet) {
  EmuProcess emu;
  PtyClient c(emu.path());
  ASSERT_TRUE(c.ok());
  // Applied in order; a setter that answered would shift every later reply.
  const Case cases[] = {
      {"!vel 10 2.5 3", "?vel|10 2.5 3"},
      {"!vel y 7", "?vel|10 7 3"},
      {"!accel 1,5 2", "?accel|1.5 2 0.1"},
      {"!pitch 4 4 0.5", "?pitch|4 4 0.5"},
      {"!dim 9 2 2", "?dim|9 2 2"},
      {"!cur 1.2 1.3 1.4", "?cur y|1.3"},
      {"!axis 1 0 1", "?axis|1 0 1"},
      {"!lim y -5 50.5", "?lim y|-5 50.5"},
      {"!limctr z 1", "?limctr z|1"},
      {"!swpol x 1 0 1", "?swpol x|1 0 1"},
      {"!encperiod y 0.25", "?encperiod y|0.25"},
      {"!delay 25", "?delay|25"},
      {"!sns 1", "?sns|1"},
      {"!snsl 1", "?snsl|1"},
      {"!trig 1", "?trig|1"},
      {"!triga z", "?triga|z"},
      {"!trigm 2", "?trigm|2"},
      {"!trigd 0.125", "?trigd|0.125"},
      {"!ctrfm 1", "?ctrfm|1"},
      {"!twi 0.01 0.02 0.03", "?twi|0.01 0.02 0.03"},
      {"!joyspeed 2 3.5", "?joyspeed 2|3.5"},
      {"!vlevel 1 4", "?vlevel 1|4"},
      {"!digout 1010000000000000", "?digout|1010000000000000"},
      {"!digout 15 1", "?digout|1010000000000001"},
      {"!digout *0100000000000010", "?digout|0100000000000010"},
      {"!edigout 3 1", "?edigout|0001000000000000"},
      {"!anaout c 1 55", "?anaout c 1|55"},
      {"!oszitrigmode 2 1", "?oszitrigmode|2 1"},
      {"!oszichansigsel 1 12 z", "?oszichansigsel|0[x] 12[z] 0[x] 0[x]"},
      {"!oszitriglevel $3FF0000000000000", "?oszitriglevel|$3FF0000000000000"},
      {"!oszitriglevel 42", "?oszitriglevel|42"},
      {"!pos 1.5 -2 3", "?pos|1.5 -2 3"},
      {"!pos y 4", "?pos|1.5 4 3"},
      {"!clearpos x", "?pos x|0"},
      {"!autostatus 1", "?autostatus|1"},
  };
  // The expectation splits at '|' into the query and its reply. For example, "!vel y 7" changes
  // only Y, "!accel 1,5 2" reads the comma as a decimal point and leaves Z at 0.1, and "!digout 15
  // 1" sets only the last character.
  for (const auto& tc : cases) {
    const std::string expect = tc.expect;
    const auto bar = expect.find('|');
    c.Send(tc.send);
    EXPECT_EQ(c.Query(expect.substr(0, bar)), expect.substr(bar + 1)) << tc.send;
  }
  // Error 0 after the whole table means none of the setters was rejected.
  EXPECT_EQ(c.Query("?err"), "0");
}

TEST(EmuTest, WrongCommandSetsItsErrorNumberThenZero) {
  EmuProcess emu;
  PtyClient c(emu.path());
  ASSERT_TRUE(c.ok());
  // send is a std::string so that the case with an embedded NUL byte keeps all its bytes.
  struct ErrCase {
    std::string send;
    const char* error;
  };
  const ErrCase cases[] = {
      {"!nosuch 1", "4"},
      {"!", "4"},
      {"vel 1", "7"},
      {"!vel a 5", "1"},         // the fourth axis is missing
      {"?pos a", "1"},
      {"!vel 1 2 3 4", "6"},     // four values on three axes
      {"!lim x 1", "6"},
      {"!vel x abc", "5"},
      {"!autostatus 7", "5"},
      {"!sns 2", "5"},
      {"!digout 16 1", "5"},
      {"!" + std::string(300, 'x'), "3"},
      {std::string("\x80\x01") + std::string(1, '\0') + "!ver", "7"},
  };
  for (const auto& tc : cases) {
    c.Send(tc.send);
    // Only queries produce a reply line, so setters go straight to the ?err check.
    if (tc.send.front() == '?') {
      EXPECT_EQ(c.ReadLine().value_or(""), std::string("ERR ") + tc.error) << tc.send;
    }
    // The first ?err reports the number and the second reads 0, so reading the error clears it.
    EXPECT_EQ(c.Query("?err"), tc.error) << tc.send;
    EXPECT_EQ(c.Query("?err"), "0") << tc.send;
  }
}

TEST(EmuTest, StatusLinesCarryFourAxisLetters) {
  // Axes beyond the configured count show "-". For example, two axes give "@@--.".
  const Case cases[] = {{"1", "@---."}, {"2", "@@--."}, {"3", "@@@-."}, {"4", "@@@@."}};
  for (const auto& tc : cases) {
    EmuProcess emu({"--axes", tc.send, "--speed", "1000"});
    PtyClient c(emu.path());
    ASSERT_TRUE(c.ok());
    c.Send("!autostatus 1");
    c.Send("!moa 5");
    // ReadRaw stops at the first CR and returns every byte received, so this checks that the
    // status line came alone, with nothing before or after it.
    const std::string raw = c.ReadRaw(5000, '\r');
    EXPECT_EQ(raw, std::string(tc.expect) + "\r") << tc.send << " axes";
    EXPECT_TRUE(IsStatusLine(raw)) << raw;
    EXPECT_EQ(c.Query("?pos x"), "5");
    EXPECT_EQ(c.Query("?statusaxis"), tc.expect);
  }
}

TEST(EmuTest, MovesReportTheirEndOnlyWithAutostatus) {
  EmuProcess emu({"--speed", "0"});
  PtyClient c(emu.path());
  ASSERT_TRUE(c.ok());
  c.Send("!moa 1 2 3");                 // autostatus 0: no line
  EXPECT_EQ(c.Query("?pos"), "1 2 3");
  c.Send("!autostatus 1");
  c.Send("!mor 1 1 1");
  EXPECT_EQ(c.ReadLine().value_or(""), "@@@-.");
  c.Send("!mor z -0.5");
  EXPECT_EQ(c.ReadLine().value_or(""), "@@@-.");
  // Each axis moved by 1 from 1 2 3, and Z then moved by a further -0.5, giving 2 3 3.5.
  EXPECT_EQ(c.Query("?pos"), "2 3 3.5");
  c.Send("a");                          // stop: one status line while autostatus is on
  EXPECT_EQ(c.ReadLine().value_or(""), "@@@-.");
  // Outside the travel range with limit control on: no move, "F" and error 32.
  c.Send("!limctr y 1");
  c.Send("!moa 0 500 0");
  EXPECT_EQ(c.ReadLine().value_or(""), "@F@-.");
  EXPECT_EQ(c.Query("?err"), "32");
  // The refused move leaves every axis where it was.
  EXPECT_EQ(c.Query("?pos"), "2 3 3.5");
  // Joystick on: moves are refused with "J".
  c.Send("!joy 1");
  c.Send("!moa 0 0 0");
  EXPECT_EQ(c.ReadLine().value_or(""), "JJJ-.");
  EXPECT_EQ(c.Query("?err"), "11");
  c.Send("!joy 0");
  EXPECT_EQ(c.ReadLine().value_or(""), "@@@-.");
  // Digital joystick off: the vector form is silent, "!speed 0" reports.
  c.Send("!speed 0 0 0 0");
  c.Send("!speed 0");
  EXPECT_EQ(c.ReadLine().value_or(""), "@@@-.");
  EXPECT_EQ(c.Query("?err"), "0");
}

TEST(EmuTest, CalibrationAndRangeMeasureConfirmAndSetState) {
  // The calibration and range measurement below end at once, so their status lines can be read
  // immediately.
  EmuProcess emu({"--travel", "150", "--cal-time", "0"});
  PtyClient c(emu.path());
  ASSERT_TRUE(c.ok());
  c.Send("!autostatus 1");
  c.Send("!pos 7 8 9");
  c.Send("!cal");
  EXPECT_EQ(c.ReadLine().value_or(""), "AAA-.");
  EXPECT_EQ(c.Query("?pos"), "0 0 0");
  c.Send("!rm y");
  EXPECT_EQ(c.ReadLine().value_or(""), "ADA-.");
  EXPECT_EQ(c.Query("?pos y"), "150");
  EXPECT_EQ(c.Query("?lim y"), "0 150");
  // Y alone gets "D" in the second group, while the calibration letters stay in the first.
  EXPECT_EQ(c.Query("?statuslimit"), "AAA--D--000-000-");
}

TEST(EmuTest, ConfigurationBlockEndsWithEnd) {
  EmuProcess emu;
  PtyClient c(emu.path());
  ASSERT_TRUE(c.ok());
  c.Send("?readconfig");
  std::vector<int> bytes;
  // The configuration block spans several reply lines, each holding comma-separated byte values.
  // Reading stops once the last three bytes collected are 'E', 'N' and 'D'.
  for (int line = 0; line < 20; ++line) {
    auto l = c.ReadLine();
    ASSERT_TRUE(l.has_value());
    std::size_t pos = 0;
    while (pos <= l->size()) {
      const auto comma = l->find(',', pos);
      // When no comma follows, substr takes the rest of the line. For example, "3,1,2" yields 3, 1
      // and 2.
      bytes.push_back(std::stoi(l->substr(pos, comma - pos)));
      if (comma == std::string::npos) break;
      pos = comma + 1;
    }
    if (bytes.size() >= 3 && bytes[bytes.size() - 3] == 'E' && bytes[bytes.size() - 2] == 'N' &&
        bytes.back() == 'D')
      break;
  }
  ASSERT_GE(bytes.size(), 4u);
  EXPECT_EQ(bytes.front(), 3);  // axis count
  EXPECT_EQ(bytes.back(), 'D');
  EXPECT_EQ(c.Query("?err"), "0");  // nothing left over
}

TEST(EmuTest, AcceptsCrLfAndAnswersAfterReopen) {
  EmuProcess emu;
  {
    PtyClient c(emu.path());
    ASSERT_TRUE(c.ok());
    // CR LF line ends are accepted, and the LF does not produce an extra reply.
    c.SendRaw("!vel 3 3 3\r\n?vel\r\n");
    EXPECT_EQ(c.ReadLine().value_or(""), "3 3 3");
  }
  // The emulator keeps running after the first client closes, and it keeps the velocity that
  // client set.
  PtyClient again(emu.path());
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(again.Query("?vel"), "3 3 3");
}

TEST(EmuTest, SurvivesBinaryAndOverlongInput) {
  EmuProcess emu;
  PtyClient c(emu.path());
  ASSERT_TRUE(c.ok());
  // The fixed seed makes the junk the same on every run.
  std::mt19937 rng(7);
  std::string junk;
  for (int i = 0; i < 20000; ++i) junk += static_cast<char>(rng() & 0xFF);
  junk += std::string(5000, '?');  // one very long query line
  c.SendRaw(junk);
  // A lone CR ends the overlong query line.
  c.Send("");
  c.Send("?readsn");
  bool answered = false;
  // The junk can produce error replies first, so lines are skipped until the serial number
  // appears.
  for (int i = 0; i < 2000 && !answered; ++i) {
    auto line = c.ReadLine(10000);
    if (!line) break;
    answered = *line == "EMU00001";
  }
  EXPECT_TRUE(answered);
  EXPECT_EQ(c.Query("?ver"), "Vers:VK3-EMU 1.00");
  EXPECT_TRUE(emu.running());
}

TEST(EmuTest, ControlLinesInjectFaults) {
  EmuProcess emu;
  PtyClient c(emu.path());
  ASSERT_TRUE(c.ok());

  ASSERT_TRUE(emu.ControlOk("drop 1"));
  c.Send("?ver");
  // The dropped reply leaves nothing to read within 300 ms, and the next query is answered
  // normally.
  EXPECT_EQ(c.ReadRaw(300), "");
  EXPECT_EQ(c.Query("?det"), "0");

  ASSERT_TRUE(emu.ControlOk("garbage 1"));
  c.Send("?det");
  // The reply arrives after extra bytes but still ends in CR.
  EXPECT_EQ(c.ReadRaw(5000, '\r'), "\xFE\x15#~\x7F" "0\r");

  ASSERT_TRUE(emu.ControlOk("nocr 1"));
  c.Send("?det");
  c.Send("?readsn");
  // One reply lost its CR, so it ran into the next: "0" followed by "EMU00001".
  EXPECT_EQ(c.ReadLine().value_or(""), "0EMU00001");

  ASSERT_TRUE(emu.ControlOk("delay 1500"));
  c.Send("?det");
  // The delayed reply is absent after 300 ms but arrives within 10 s.
  EXPECT_EQ(c.ReadRaw(300), "");                  // not before its time
  EXPECT_EQ(c.ReadLine(10000).value_or(""), "0");  // but then
  ASSERT_TRUE(emu.ControlOk("delay 0"));

  ASSERT_TRUE(emu.ControlOk("send @@@-."));       // an unasked line
  EXPECT_EQ(c.ReadLine().value_or(""), "@@@-.");
  ASSERT_TRUE(emu.ControlOk("digin 0100000000000001"));
  EXPECT_EQ(c.Query("?digin"), "0100000000000001");
  ASSERT_TRUE(emu.ControlOk("anain 6 321"));
  EXPECT_EQ(c.Query("?anain c 6"), "321");
  ASSERT_TRUE(emu.ControlOk("error 12"));
  EXPECT_EQ(c.Query("?err"), "12");

  // Both an unknown control word and a bad argument give an error reply.
  EXPECT_EQ(emu.Control("frobnicate").rfind("error", 0), 0u);
  EXPECT_EQ(emu.Control("drop x").rfind("error", 0), 0u);
}

TEST(EmuTest, EveryNthFaultsFromTheCommandLine) {
  EmuProcess emu({"--drop-every", "2", "--no-cr-every", "3"});
  PtyClient c(emu.path());
  ASSERT_TRUE(c.ok());
  c.Send("?det");  // 1: sent
  c.Send("?det");  // 2: dropped
  c.Send("?det");  // 3: without CR
  c.Send("?det");  // 4: dropped
  c.Send("?det");  // 5: sent
  // Replies 2 and 4 are dropped and reply 3 lacks its CR. Reply 1 reads "0", replies 3 and 5 join
  // into "00", and nothing remains after that.
  EXPECT_EQ(c.ReadLine().value_or(""), "0");
  EXPECT_EQ(c.ReadLine().value_or(""), "00");
  EXPECT_EQ(c.ReadRaw(300), "");
}

void ExpectHungUp(PtyClient& c) {
  pollfd p{c.fd(), POLLIN, 0};
  // The poll must report the one descriptor within 10 s, whether it shows hangup, error or
  // readable data.
  ASSERT_EQ(poll(&p, 1, 10000), 1);
  EXPECT_NE(p.revents & (POLLHUP | POLLERR | POLLIN), 0);
  char b;
  const ssize_t n = read(c.fd(), &b, 1);
  // Once the other side of the device is closed, a read on this side gives end of file or EIO.
  EXPECT_TRUE(n == 0 || (n < 0 && errno == EIO)) << "read gave " << n;
}

TEST(EmuTest, HangupClosesTheDeviceAndEnds) {
  EmuProcess emu;
  PtyClient c(emu.path());
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c.Query("?det"), "0");
  // The hangup control closes the device, and the emulator then exits with status 0.
  ASSERT_TRUE(emu.ControlOk("hangup"));
  ExpectHungUp(c);
  EXPECT_EQ(emu.WaitExit(), 0);
}

TEST(EmuTest, KilledEmulatorHangsUpToo) {
  EmuProcess emu;
  PtyClient c(emu.path());
  ASSERT_TRUE(c.ok());
  emu.Kill();
  EXPECT_FALSE(emu.running());
  ExpectHungUp(c);
  EXPECT_EQ(emu.Control("quit"), "");  // gone: no answer, no crash
}

TEST(EmuTest, QuitEndsCleanly) {
  EmuProcess emu;
  ASSERT_TRUE(emu.ControlOk("quit"));
  EXPECT_EQ(emu.WaitExit(), 0);
}

TEST(EmuTest, LinkPointsAtTheDeviceWhileItRuns) {
  TempDir dir;
  const std::string link = dir.file("vantik0");
  {
    EmuProcess emu({"--link", link});
    char buf[256] = {};
    // readlink does not write a terminating NUL. The buffer is therefore zeroed and one byte is
    // kept free for it.
    ASSERT_GT(readlink(link.c_str(), buf, sizeof buf - 1), 0);
    EXPECT_EQ(std::string(buf), emu.path());
    PtyClient c(link);
    ASSERT_TRUE(c.ok());
    EXPECT_EQ(c.Query("?ver"), "Vers:VK3-EMU 1.00");
  }
  struct stat st {};
  // lstat fails once the emulator has ended, because the link was removed with it.
  EXPECT_NE(lstat(link.c_str(), &st), 0) << "link left behind";
}

int RunEmulator(const std::string& args, std::string& output) {
  // 2>&1 sends the emulator's error output into the captured text as well. The arguments pass
  // through the shell unquoted.
  const std::string cmd = std::string(ORTAX_EMU_PATH) + " " + args + " 2>&1";
  FILE* p = popen(cmd.c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) output.append(buf, n);
  const int status = pclose(p);
  // The result is -1 if popen fails or the emulator did not exit normally, for example when it was
  // killed by a signal.
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(EmuTest, HelpAndBadOptions) {
  std::string out;
  EXPECT_EQ(RunEmulator("--help", out), 0);
  EXPECT_NE(out.find("--drop-every"), std::string::npos);
  EXPECT_NE(out.find("hangup"), std::string::npos);
  for (const char* word : {"--speed", "--cal-time", "--old-protocol", "--rtime-hours", "--valid-delay", "--settle",
                           "sendstatus", "statusbefore", "caltime", "calfail", "limit L", "joymanual", "poti",
                           "estop", "axisstate", "rtime HOURS", "validdelay", "settle MS", "security", "pt100res TEXT",
                           "stopstatus TEXT", "switch L min|max", "motorvolt", "?digoutext"}) {
    EXPECT_NE(out.find(word), std::string::npos) << word;
  }
  // The keywords of the controller's parameter tree and its special commands.
  for (const char* word : {"enctwoemphasispos", "komm_enctype", "minextload", "speedcontn", "triga_two",
                           "trigsource_two", "digoutlinktosignal", "invertdigoutsignal", "anaoutpreset", "axismap",
                           "motorpolepairres"}) {
    // The leading space makes each keyword match on its own and not only inside a longer word.
    EXPECT_NE(out.find(std::string(" ") + word), std::string::npos) << word;
  }
  out.clear();
  // Exit status 2 marks both a bad option value and an unknown option.
  EXPECT_EQ(RunEmulator("--axes 5 --pty", out), 2);
  out.clear();
  EXPECT_EQ(RunEmulator("--bogus", out), 2);
}

TEST(EmuTest, HelpTellsTheJoystickAndTheSoftwareLimits) {
  std::string out;
  EXPECT_EQ(RunEmulator("--help", out), 0);
  for (const char* words : {"Analogue joystick", "\"!joy n\"", "\"!limctr l n\"", "\"?lim l\""})
    EXPECT_NE(out.find(words), std::string::npos) << words;
}

// "?validconfig" answers "0" until the confirmation time after
// "!validconfig" has passed, then "1"; the log holds every line received and
// sent as soon as the reply is out.
TEST(EmuTest, ValidConfigConfirmsAfterItsDelayAndTheLogShowsEveryLine) {
  TempDir dir;
  const std::string log = dir.file("emu.log");
  EmuProcess emu({"--valid-delay", "2000", "--log", log});
  PtyClient c(emu.path());
  ASSERT_TRUE(c.ok());
  c.Send("!validconfig");
  EXPECT_EQ(c.Query("?validconfig"), "0");
  // The confirmation takes 2 s, so the query is repeated until it reads 1, for at most 20 s.
  EXPECT_TRUE(WaitUntil([&] { return c.Query("?validconfig") == "1"; }, 20000));

  // Each log line: the time in ten columns, then the direction and the line.
  std::vector<std::string> lines;
  const std::string text = ReadFileBytes(log);
  for (std::size_t pos = 0; pos < text.size();) {
    const auto end = text.find('\n', pos);
    ASSERT_NE(end, std::string::npos) << "a log line without its end";
    ASSERT_GT(end - pos, 11u);
    // Skipping 11 characters removes the ten time columns and one separator, leaving text such as
    // "rx !validconfig". The earlier ASSERT makes sure some text follows.
    lines.push_back(text.substr(pos + 11, end - pos - 11));
    pos = end + 1;
  }
  ASSERT_GE(lines.size(), 5u);
  // The setter produced no reply, so the first entry is the received line with no "tx" after it.
  // Received queries and sent replies then alternate in pairs.
  EXPECT_EQ(lines[0], "rx !validconfig");
  for (std::size_t i = 1; i + 1 < lines.size(); i += 2) {
    EXPECT_EQ(lines[i], "rx ?validconfig") << i;
    EXPECT_TRUE(lines[i + 1] == "tx 0\\r" || lines[i + 1] == "tx 1\\r") << lines[i + 1];
  }
  // The first reply is 0 and the last is 1, and a sent CR is logged as the two characters "\r".
  EXPECT_EQ(lines[2], "tx 0\\r");
  EXPECT_EQ(lines.back(), "tx 1\\r");
}

TEST(EmuTest, ProbeClientPrintsReplies) {
  EmuProcess emu({"--axes", "2"});
  std::string out;
  // Single quotes keep each command a single shell argument and stop the shell from expanding '?'.
  // A two-axis emulator reports VK2 in its version, and each reply is printed after "< ".
  EXPECT_EQ(RunEmulator("--probe " + emu.path() + " '?ver' '!vel 1 2' '?vel'", out), 0);
  EXPECT_NE(out.find("< Vers:VK2-EMU 1.00"), std::string::npos) << out;
  EXPECT_NE(out.find("< 1 2"), std::string::npos) << out;
}

TEST(EmuTest, ResetRestoresSavedParameters) {
  EmuProcess emu;
  PtyClient c(emu.path());
  ASSERT_TRUE(c.ok());
  c.Send("!vel 1 1 1");
  c.Send("!save");
  // !save answers with a status line even though autostatus was never switched on.
  EXPECT_EQ(c.ReadLine().value_or(""), "@@@-.");
  c.Send("!vel 2 2 2");
  c.Send("!pos 5 5 5");
  c.Send("reset");
  // The reset restores the saved 1 1 1, not the later 2 2 2, and sets the positions back to 0.
  EXPECT_EQ(c.Query("?vel"), "1 1 1");
  EXPECT_EQ(c.Query("?pos"), "0 0 0");
}

// The inputs of the program's inputs and outputs page come from control
// lines and stay across a reset (they are the outside world); the outputs
// 16..31 are switched by their own numbers and read back one by one.
TEST(EmuTest, InputsAndOutputsOfTheIOPage) {
  EmuProcess emu;
  PtyClient c(emu.path());
  ASSERT_TRUE(c.ok());
  const Case controls[] = {
      {"switch x min 1", "?readsw|100000000"},
      {"switch y max 1", "?readsw|1000000001"},  // longer when a switch needs it
      {"switch a max 1", "?readsw|100000000101"},
      {"switch x min 0", "?readsw|000000000101"},
      {"stopstatus 1", "?stopstatus|1"},
      {"stopstatus kaputt", "?stopstatus|kaputt"},
      {"pt100res 108.53 Ohm", "?pt100res|108.53 Ohm"},
      {"pt100 418", "?anain c 10|418"},
      {"motorvolt 2048", "?anain c 5|2048"},
  };
  for (const auto& tc : controls) {
    const std::string expect = tc.expect;
    const auto bar = expect.find('|');
    ASSERT_TRUE(emu.ControlOk(tc.send)) << tc.send;
    EXPECT_EQ(c.Query(expect.substr(0, bar)), expect.substr(bar + 1)) << tc.send;
  }
  // Each of these is rejected: an unknown axis, a side other than min or max, a value other than 0
  // or 1, a non-numeric value, and a missing value.
  for (const char* bad : {"switch q min 1", "switch x mid 1", "switch x min 2", "pt100 abc", "motorvolt"}) {
    EXPECT_EQ(emu.Control(bad).rfind("error", 0), 0u) << bad;
  }

  const Case outputs[] = {
      {"!digoutext 16 1", "?digoutext 16|1"},
      {"!digoutext 31 1", "?edigout|1000000000000001"},
      {"!digoutext 16 0", "?digoutext|0000000000000001"},
      {"!digout 3 1", "?digout 3|1"},
      {"!digout 3 0", "?digout 3|0"},
  };
  // Output 16 is the first character and 31 the last of the 16-character ?edigout and ?digoutext
  // replies, as the second and third rows show.
  for (const auto& tc : outputs) {
    const std::string expect = tc.expect;
    const auto bar = expect.find('|');
    c.Send(tc.send);
    EXPECT_EQ(c.Query(expect.substr(0, bar)), expect.substr(bar + 1)) << tc.send;
  }
  EXPECT_EQ(c.Query("?err"), "0");
  // Only 16 to 31 and the values 0 and 1 are accepted, and anything else leaves error 5.
  for (const char* bad : {"!digoutext 15 1", "!digoutext 32 0", "!digoutext 20 2"}) {
    c.Send(bad);
    EXPECT_EQ(c.Query("?err"), "5") << bad;
  }
  EXPECT_EQ(c.Query("?digout 16"), "ERR 5");
  c.Send("!anaout c 1 42");
  // The outputs report shows what is now switched on: digout 3 is back off, only output 31 remains
  // on in edigout, and analogue output 1 holds 42.
  EXPECT_EQ(emu.Control("outputs"),
            "ok outputs digout 0000000000000000 edigout 0000000000000001 anaout 0 42 0 0");

  c.Send("reset");
  // The inputs set by control lines keep their values across the reset.
  EXPECT_EQ(c.Query("?readsw"), "000000000101");
  EXPECT_EQ(c.Query("?stopstatus"), "kaputt");
  EXPECT_EQ(c.Query("?anain c 10"), "418");
}

}  // namespace
}  // namespace ortax::test
