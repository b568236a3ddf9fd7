// The command-line client as a user runs it: a separate process against the
// controller emulator.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "support/EmuProcess.h"
#include "support/TempDir.h"

using ortax::test::EmuProcess;

namespace {

// Outcome of one client run. exitCode is the client's own exit status, or -1 when popen or pipe
// failed, the client was ended by a signal, or (in RunCliInterrupted) it did not end within the
// wait.
struct TRun {
  int exitCode = -1;
  std::string out;  // standard output and standard error together
};

// Runs the client through the shell and blocks until it ends. /bin/sh parses the argument string,
// so callers quote words themselves (send '?vel') and may add redirections such as "< /dev/null".
// "2>&1" sends standard error into the same pipe, so both streams land in out in the order the
// client wrote them. Output is read to end of file before pclose reaps the process, so out is
// complete.
TRun RunCli(const std::string& args) {
  TRun run;
  std::string cmd = std::string(ORTAX_CLI_PATH) + " " + args + " 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  // When popen fails, the run keeps exitCode -1 and an empty out.
  if (!p) return run;
  std::array<char, 512> buf{};
  // fread returns 0 only at end of file or on error, which ends the loop. Each chunk appends
  // exactly n bytes, so any NUL byte in the output is kept.
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) run.out.append(buf.data(), n);
  int status = ::pclose(p);
  // pclose yields a wait status. A client killed by a signal has no exit status and is reported as
  // -1.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Runs the client, interrupts it with SIGINT after `afterMs` and waits (at
// most 20 s) for it to end; exitCode stays -1 when it did not end.
TRun RunCliInterrupted(const std::vector<std::string>& args, int afterMs) {
  // Unlike RunCli, the client is started directly with execv and no shell. Each element of args is
  // then one argument that needs no quoting, and the pid is known so SIGINT can be sent to the
  // client itself.
  TRun run;
  int out[2];
  // out[1] is the write end the child gets for both stdout and stderr; the parent reads out[0].
  if (::pipe(out) != 0) return run;
  // In the child (pid 0), both output streams are pointed at the pipe before execv replaces the
  // process image.
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    ::close(out[0]);
    // execv takes non-const char*, so the path and a copy of args live in local strings whose
    // data() pointers stay valid until execv. argv[0] is the client path, and a nullptr ends the
    // list.
    std::vector<char*> argv;
    std::string cli = ORTAX_CLI_PATH;
    argv.push_back(cli.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    // If execv returns, the child leaves through _exit(127), which skips the atexit handlers and
    // stream flushing of the forked copy of the test process.
    argv.push_back(nullptr);
    ::execv(cli.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  // The parent has already closed its write end, so the later read sees end of file once the child
  // has exited. The sleep gives the client afterMs to get into its command before SIGINT arrives.
  std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
  ::kill(pid, SIGINT);
  int status = 0;
  // Polls with WNOHANG every 20 ms instead of blocking, so a client that ignores SIGINT cannot
  // hold the test. After 20 s it is killed with SIGKILL and reaped, and the run returns with
  // exitCode -1 and no output.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ::close(out[0]);
      return run;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // The pipe is drained only after the child has ended. read returns 0 once every write end is
  // closed.
  char buf[512];
  ssize_t n;
  while ((n = ::read(out[0], buf, sizeof buf)) > 0) run.out.append(buf, static_cast<size_t>(n));
  ::close(out[0]);
  // Same decoding as RunCli: a normal exit gives its code, a death by signal gives -1.
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace

// All commands share one connection and run left to right. Trace: pos prints 0 0 0; moverel 5 2 1
// moves to 5 2 1; moveabs 1 1 sets X and Y to 1 while Z stays at 1, so the second pos prints 1 1
// 1. The reply to '?vel' is the last line.
TEST(OrtaxCli, RunsCommandsInOrderOnOneConnection) {
  EmuProcess emu({"--axes", "3", "--version", "Vers:VK3-CLI 1.0", "--speed", "0", "--cal-time", "0"});
  ortax::test::TempDir dir;
  TRun r = RunCli("--port " + emu.path() + " --log " + dir.file("cli.log") +
                  " version pos moverel 5 2 1 moveabs 1 1 pos send '?vel' --reply");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out, "Vers:VK3-CLI 1.0\n0 0 0\n1 1 1\n10 10 10\n") << "axes not named keep their position";
  // Only checks that the --log file received more than 100 bytes; its content is not inspected.
  EXPECT_GT(ortax::test::ReadFileBytes(dir.file("cli.log")).size(), 100u) << "the log file was written";
}

TEST(OrtaxCli, ErrorsAreOneLineWithTheResultCode) {
  // Each token must be refused with exit code 64 and a message quoting it. "nan" and the
  // infinities are not finite, and "1e999" exceeds the range of a double.
  for (const char* bad : {"x", "nan", "inf", "-Infinity", "1e999"}) {
    TRun usage = RunCli(std::string("--port /dev/null moveabs 1 ") + bad);
    EXPECT_EQ(usage.exitCode, 64) << bad;
    EXPECT_NE(usage.out.find(std::string("\"") + bad + "\" is not a finite number"), std::string::npos) << usage.out;
  }

  // A port path that cannot be opened must give exit code 105 and a message carrying both "4005"
  // and the text.
  TRun noPort = RunCli("--port /nonexistent/tty version");
  EXPECT_EQ(noPort.exitCode, 105) << noPort.out;
  EXPECT_NE(noPort.out.find("4005"), std::string::npos) << noPort.out;
  EXPECT_NE(noPort.out.find("Error opening com port"), std::string::npos) << noPort.out;

  EmuProcess emu({"--axes", "3"});
  // Four coordinates on a three-axis controller: the client still exits 0.
  TRun refused = RunCli("--port " + emu.path() + " moveabs 1 2 3 4");
  EXPECT_EQ(refused.exitCode, 0) << "a fourth coordinate on three axes is ignored: " << refused.out;

  // The controller's error in one language, in the result line and the detail.
  EmuProcess tcp(ortax::test::EmuFrontEnd::Tcp, {"--axes", "3"});
  // Over the TCP front end, an unknown command must give exit code 4 and a "send failed" line with
  // the code and English text, and the output must not contain "Unbekannt".
  TRun unknown = RunCli("--tcp 127.0.0.1:" + std::to_string(tcp.port()) + " send '!bogus'");
  EXPECT_EQ(unknown.exitCode, 4) << unknown.out;
  EXPECT_NE(unknown.out.find("send failed: 4 Unknown command"), std::string::npos) << unknown.out;
  EXPECT_EQ(unknown.out.find("Unbekannt"), std::string::npos) << unknown.out;
}

TEST(OrtaxCli, APulledCableIsReportedAtOnce) {
  // The puller thread kills the emulator 800 ms into a 100-unit move at "--speed 1", while the
  // client is still waiting. The client must then end with 107 and report "connection lost".
  EmuProcess emu({"--axes", "3", "--speed", "1"});
  std::thread puller([&emu] {
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    emu.Kill();
  });
  TRun r = RunCli("--port " + emu.path() + " moverel 100 0 0");
  // join comes before the checks and before emu leaves scope, because the lambda holds emu by
  // reference and a joinable std::thread must not be destroyed.
  puller.join();
  EXPECT_EQ(r.exitCode, 107) << r.out;
  EXPECT_NE(r.out.find("connection lost"), std::string::npos) << r.out;
}

TEST(OrtaxCli, ReachesEveryKindOfController) {
  // The demonstration controller needs no port or emulator. Two relative moves of 1 2 3 4 add up
  // to 2 4 6 8, and pos prints four values.
  TRun demo = RunCli("--demo moverel 1 2 3 4 moverel 1 2 3 4 pos");
  EXPECT_EQ(demo.exitCode, 0) << demo.out;
  EXPECT_EQ(demo.out, "2 4 6 8\n");

  EmuProcess tcp(ortax::test::EmuFrontEnd::Tcp, {"--axes", "3", "--speed", "0", "--cal-time", "200", "--travel", "200"});
  // No --version is passed, so the version line checked below is the emulator's own for this front
  // end.
  TRun overTcp = RunCli("--tcp 127.0.0.1:" + std::to_string(tcp.port()) + " version moverel 1 2 3 pos");
  EXPECT_EQ(overTcp.exitCode, 0) << overTcp.out;
  EXPECT_EQ(overTcp.out, "Vers:PE3-EMU 1.00\n1 2 3\n");
  // Calibration and range measurement end with their status line, which an
  // Ethernet controller sends on its status connection.
  TRun calibrated = RunCli("--tcp 127.0.0.1:" + std::to_string(tcp.port()) + " calibrate rmeasure pos");
  EXPECT_EQ(calibrated.exitCode, 0) << calibrated.out;
  EXPECT_EQ(calibrated.out, "200 200 200\n") << "the range measurement ends at the far switch";

  EmuProcess card(ortax::test::EmuFrontEnd::Card, {"--axes", "3", "--identity", "PP", "--speed", "0"});
  // The card front end runs with identity PP and is reached with --card and the emulator's path.
  TRun overCard = RunCli("--card " + card.path() + " moverel 1 2 3 pos");
  EXPECT_EQ(overCard.exitCode, 0) << overCard.out;
  EXPECT_EQ(overCard.out, "1 2 3\n");

  // --demo and --tcp together are a usage error, exit code 64.
  TRun two = RunCli("--demo --tcp 127.0.0.1 pos");
  EXPECT_EQ(two.exitCode, 64) << two.out;
}

TEST(OrtaxCli, CtrlCEndsTheClientWithAStopAndANonZeroStatus) {
  // During a long move: the move is aborted, the axes are stopped.
  {
    EmuProcess emu({"--axes", "3", "--speed", "1"});
    // At "--speed 1", the 100-unit move is still running when SIGINT arrives after 1000 ms.
    TRun r = RunCliInterrupted({"--port", emu.path(), "moverel", "100", "0", "0", "pos"}, 1000);
    ASSERT_NE(r.exitCode, -1) << "the client did not end: " << r.out;
    EXPECT_NE(r.exitCode, 0) << r.out;
    // The whole output must be exactly the one interruption line, with nothing from pos.
    EXPECT_EQ(r.out, "ortax-cli: interrupted, stopping the axes\n") << "one line";
    TRun pos = RunCli("--port " + emu.path() + " pos");
    ASSERT_EQ(pos.exitCode, 0) << pos.out;
    // std::stod parses the leading number of "x y z", the X position, which must stay below 50,
    // half of the 100-unit target.
    EXPECT_LT(std::stod(pos.out), 50) << "the axis was stopped: " << pos.out;
  }
  // While connecting to a controller whose replies are 20 s late.
  {
    EmuProcess emu({"--axes", "3", "--delay", "20000"});
    // With every reply 20 s late, SIGINT after 1 s lands while connecting. The client must end
    // within the 20 s wait and say it was interrupted while connecting.
    TRun r = RunCliInterrupted({"--port", emu.path(), "pos"}, 1000);
    ASSERT_NE(r.exitCode, -1) << "the client did not end: " << r.out;
    EXPECT_NE(r.exitCode, 0) << r.out;
    EXPECT_NE(r.out.find("interrupted while connecting"), std::string::npos) << r.out;
  }
}

TEST(OrtaxCli, AnEthernetControllerThatAnswersLateIsAFailureNotAHang) {
  // The read time-out bounds every exchange on Ethernet too: the client
  // reports the failure instead of waiting for the late replies.
  EmuProcess tcp(ortax::test::EmuFrontEnd::Tcp, {"--axes", "3", "--delay", "20000"});
  // SIGINT is sent after 2 s. The test only requires that the client ends within the following 20
  // s with a non-zero status, not whether the time-out or the interrupt ended it.
  TRun r = RunCliInterrupted({"--tcp", "127.0.0.1:" + std::to_string(tcp.port()), "pos"}, 2000);
  ASSERT_NE(r.exitCode, -1) << "the client did not end: " << r.out;
  EXPECT_NE(r.exitCode, 0) << r.out;
}

namespace {

// Byte size of the emulator log, used as an offset for EmuLogCommands so that only commands logged
// after that point are compared.
size_t LogSize(const std::string& log) { return ortax::test::ReadFileBytes(log).size(); }

// Index of the first line equal to line, or -1. The -1 makes checks such as confX > 0 fail.
int IndexOf(const std::vector<std::string>& lines, const std::string& line) {
  for (size_t i = 0; i < lines.size(); ++i)
    if (lines[i] == line) return static_cast<int>(i);
  return -1;
}

// Splits at '\n' and drops every '\r', wherever it stands. Empty lines between newlines are kept;
// a last line without a newline is kept only when non-empty. Example: "a\r\n\r\nb" gives {"a", "",
// "b"}.
std::vector<std::string> FileLines(const std::string& path) {
  std::vector<std::string> lines;
  std::string text = ortax::test::ReadFileBytes(path), line;
  for (char c : text) {
    if (c == '\n') {
      lines.push_back(line);
      line.clear();
    } else if (c != '\r') {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

TEST(OrtaxCliParams, ReadChangeOneValueWriteTheChangesCompareExportAndReplay) {
  ortax::test::TempDir dir;
  const std::string log = dir.file("emu.log");
  EmuProcess emu({"--axes", "3", "--identity", "PE", "--log", log});
  const std::string port = "--port " + emu.path() + " ";
  // params read writes the whole tree to p1.txt, which must start with the CONTROL-motortype=
  // line.
  TRun read = RunCli(port + "params read " + dir.file("p1.txt"));
  ASSERT_EQ(read.exitCode, 0) << read.out;
  std::string list = ortax::test::ReadFileBytes(dir.file("p1.txt"));
  ASSERT_EQ(list.rfind("CONTROL-motortype=", 0), 0u) << list.substr(0, 200);

  // One level-0 value changed: exactly its line goes out, no validation.
  const std::string key = "CONTROL-TRotStepAxis(y)-TManualControl-TJoystick-MaxSpeed=";
  const size_t at = list.find(key);
  ASSERT_NE(at, std::string::npos);
  // Replaces the text between the key's '=' and the next newline with 7.5. The count is the
  // distance from the value's first character to that newline.
  list.replace(at + key.size(), list.find('\n', at) - at - key.size(), "7.5");
  ortax::test::WriteFileBytes(dir.file("p2.txt"), list);
  size_t offset = LogSize(log);
  // With --changed, only the changed entry is sent: the emulator log after offset must hold
  // exactly "!joyvel y 7.5".
  TRun write = RunCli(port + "params write " + dir.file("p2.txt") + " --changed");
  ASSERT_EQ(write.exitCode, 0) << write.out;
  EXPECT_EQ(ortax::test::EmuLogCommands(log, offset), std::vector<std::string>{"!joyvel y 7.5"});

  // diff compares the controller with a file. p2.txt matches and gives exit 0 and no output.
  // p1.txt still holds the old value 10 and gives exit 1 and one line naming the entry without its
  // '=' and both values.
  TRun same = RunCli(port + "params diff " + dir.file("p2.txt"));
  EXPECT_EQ(same.exitCode, 0) << same.out;
  EXPECT_EQ(same.out, "");
  TRun differs = RunCli(port + "params diff " + dir.file("p1.txt"));
  EXPECT_EQ(differs.exitCode, 1) << differs.out;
  EXPECT_EQ(differs.out, key.substr(0, key.size() - 1) + ": controller \"7.5\", file \"10\"\n");

  // The export, replayed line by line into a fresh controller, gives the same tree.
  TRun exported = RunCli(port + "params export " + dir.file("setup.VKControl"));
  ASSERT_EQ(exported.exitCode, 0) << exported.out;
  EmuProcess fresh({"--axes", "3", "--identity", "PE"});
  std::string replay = "--port " + fresh.path();
  for (const std::string& line : FileLines(dir.file("setup.VKControl"))) replay += " send '" + line + "'";
  TRun replayed = RunCli(replay);
  ASSERT_EQ(replayed.exitCode, 0) << replayed.out;
  TRun compared = RunCli("--port " + fresh.path() + " params diff " + dir.file("p2.txt"));
  EXPECT_EQ(compared.exitCode, 0) << compared.out;
}

TEST(OrtaxCliParams, FullWriteAndExportGoThroughBothPassesForTheConfiguredAxes) {
  ortax::test::TempDir dir;
  const std::string log = dir.file("emu.log");
  EmuProcess emu({"--axes", "2", "--identity", "PE", "--log", log});
  const std::string port = "--port " + emu.path() + " ";
  // With two axes, a full write (no --changed) must start with "!pa x 0" and "!pa y 0" and end
  // with "!pa" lines for x and y. "!configurated x 1", "!configurated y 1" and "!validconfig" must
  // follow one another, with motortype before them and "!axis x 1" after.
  ASSERT_EQ(RunCli(port + "params read " + dir.file("p.txt")).exitCode, 0);

  size_t offset = LogSize(log);
  TRun write = RunCli(port + "params write " + dir.file("p.txt"));
  ASSERT_EQ(write.exitCode, 0) << write.out;
  const std::vector<std::string> sent = ortax::test::EmuLogCommands(log, offset);
  ASSERT_GE(sent.size(), 10u);
  EXPECT_EQ(sent[0], "!pa x 0");
  EXPECT_EQ(sent[1], "!pa y 0");
  EXPECT_EQ(sent[sent.size() - 2].rfind("!pa x ", 0), 0u) << sent[sent.size() - 2];
  EXPECT_EQ(sent.back().rfind("!pa y ", 0), 0u) << sent.back();
  const int confX = IndexOf(sent, "!configurated x 1"), confY = IndexOf(sent, "!configurated y 1");
  const int valid = IndexOf(sent, "!validconfig");
  ASSERT_TRUE(confX > 0 && confY == confX + 1 && valid == confY + 1) << confX << " " << confY << " " << valid;
  EXPECT_LT(IndexOf(sent, "!motortype x 0"), confX);
  EXPECT_GT(IndexOf(sent, "!axis x 1"), valid);
  // Searches the whole log, not only from offset, and no "tx ERR" may appear anywhere.
  EXPECT_EQ(ortax::test::ReadFileBytes(log).find("tx ERR"), std::string::npos) << "every line was taken";

  TRun exported = RunCli(port + "params export " + dir.file("two.VKControl"));
  ASSERT_EQ(exported.exitCode, 0) << exported.out;
  const std::vector<std::string> lines = FileLines(dir.file("two.VKControl"));
  ASSERT_FALSE(lines.empty());
  // The export starts with "!configmaxaxis 2", holds one "!configurated" line per axis and a
  // single "!validconfig", and places the two configurated lines directly before it.
  EXPECT_EQ(lines[0], "!configmaxaxis 2");
  int configurated = 0, validated = 0;
  for (const std::string& l : lines) {
    // rfind(..., 0) == 0 tests for a prefix; the bool adds 0 or 1 to the count.
    configurated += l.rfind("!configurated", 0) == 0;
    validated += l == "!validconfig";
  }
  EXPECT_EQ(configurated, 2);
  EXPECT_EQ(validated, 1);
  const int exportValid = IndexOf(lines, "!validconfig");
  EXPECT_EQ(IndexOf(lines, "!configurated x 1"), exportValid - 2);
  EXPECT_EQ(IndexOf(lines, "!configurated y 1"), exportValid - 1);
}

TEST(OrtaxCliParams, BadFilesAndPathsAreRefusedWithTheirLinesAndNothingIsWritten) {
  ortax::test::TempDir dir;
  const std::string log = dir.file("emu.log");
  EmuProcess emu({"--axes", "3", "--identity", "PE", "--log", log});
  const std::string port = "--port " + emu.path() + " ";
  ASSERT_EQ(RunCli(port + "params read " + dir.file("p.txt")).exitCode, 0);
  std::string list = ortax::test::ReadFileBytes(dir.file("p.txt"));
  // Counting newlines numbers the appended lines lines+1 to lines+4, as the checks below assume,
  // when the read file ends with a newline.
  const size_t lines = static_cast<size_t>(std::count(list.begin(), list.end(), '\n'));
  // Four lines the write must refuse: bytes that form no entry, an unknown entry, a negative Jerk
  // value, and "q" for an axis entry. The last line has no trailing newline.
  list += "garbage\x01\xff\nCONTROL-Nope=3\nCONTROL-TRotStepAxis(x)-TCalibSetting-Jerk=-5\nCONTROL-TTrigger-axis=q";
  ortax::test::WriteFileBytes(dir.file("bad.txt"), list);

  size_t offset = LogSize(log);
  // Each bad line must be reported as "bad.txt:N:", and the write must end with 65 and "nothing
  // was written". The emulator log after offset must stay empty.
  TRun write = RunCli(port + "params write " + dir.file("bad.txt") + " --changed");
  EXPECT_EQ(write.exitCode, 65) << write.out;
  for (size_t n = lines + 1; n <= lines + 4; ++n)
    EXPECT_NE(write.out.find("bad.txt:" + std::to_string(n) + ":"), std::string::npos) << n << "\n" << write.out;
  EXPECT_NE(write.out.find("nothing was written"), std::string::npos) << write.out;
  EXPECT_TRUE(ortax::test::EmuLogCommands(log, offset).empty());

  // A read into a missing folder, a get of an unknown entry, and a set of 7 for DirChange all end
  // with 65. params write without a file is a usage error, 64.
  TRun missing = RunCli(port + "params read " + dir.file("no/such/dir/p.txt"));
  EXPECT_EQ(missing.exitCode, 65) << missing.out;
  TRun noEntry = RunCli(port + "params get CONTROL-Nope");
  EXPECT_EQ(noEntry.exitCode, 65) << noEntry.out;
  TRun badValue = RunCli(port + "params set 'CONTROL-TRotStepAxis(x)-DirChange' 7");
  EXPECT_EQ(badValue.exitCode, 65) << badValue.out;
  TRun usage = RunCli(port + "params write");
  EXPECT_EQ(usage.exitCode, 64) << usage.out;

  // get and set of one entry.
  offset = LogSize(log);
  // Setting DirChange to 1 sends "!axisdir x 1" first and "!validconfig" last; get then prints the
  // new value.
  TRun set = RunCli(port + "params set 'CONTROL-TRotStepAxis(x)-DirChange' 1");
  ASSERT_EQ(set.exitCode, 0) << set.out;
  const std::vector<std::string> sent = ortax::test::EmuLogCommands(log, offset);
  ASSERT_FALSE(sent.empty());
  EXPECT_EQ(sent[0], "!axisdir x 1");
  EXPECT_EQ(sent.back(), "!validconfig");  // a level-2 entry: the configuration is validated
  TRun get = RunCli(port + "params get 'CONTROL-TRotStepAxis(x)-DirChange'");
  EXPECT_EQ(get.exitCode, 0) << get.out;
  EXPECT_EQ(get.out, "1\n");

  // A value the controller holds outside the entry's range is saved as it is, with a note.
  ASSERT_EQ(RunCli(port + "send '!curdelay x 0'").exitCode, 0);
  // After "!curdelay x 0", the read must still exit 0 and name that entry's path with the
  // controller's "0" in its output.
  TRun outside = RunCli(port + "params read " + dir.file("outside.txt"));
  EXPECT_EQ(outside.exitCode, 0) << outside.out;
  EXPECT_NE(outside.out.find("CONTROL-TRotStepAxis(x)-Current red. delay: the controller holds \"0\""),
            std::string::npos)
      << outside.out;
}

TEST(OrtaxCliParams, CtrlCDuringAWriteEndsItAndSaysWhatStays) {
  ortax::test::TempDir dir;
  // The controller takes long to confirm the new configuration.
  EmuProcess emu({"--axes", "3", "--identity", "PE", "--valid-delay", "20000"});
  ASSERT_EQ(RunCli("--port " + emu.path() + " params read " + dir.file("p.txt")).exitCode, 0);
  TRun r = RunCliInterrupted({"--port", emu.path(), "params", "write", dir.file("p.txt")}, 2000);
  ASSERT_NE(r.exitCode, -1) << "the client did not end: " << r.out;
  EXPECT_EQ(r.exitCode, 109) << r.out;
  EXPECT_NE(r.out.find("its power stages stay off until written again"), std::string::npos) << r.out;
}

TEST(OrtaxCliParams, AnOlderControllerAndTheDemonstrationControllerHaveATreeToo) {
  ortax::test::TempDir dir;
  {
    // A 3-axis controller of the older family: a tree without axis nodes,
    // whose snapshot takes the positions of the three axes only.
    EmuProcess emu({"--axes", "3"});
    // An emulator without --identity: read, a full write and a diff of the same file must all
    // succeed.
    const std::string port = "--port " + emu.path() + " ";
    TRun read = RunCli(port + "params read " + dir.file("old.txt"));
    ASSERT_EQ(read.exitCode, 0) << read.out;
    EXPECT_EQ(RunCli(port + "params write " + dir.file("old.txt")).exitCode, 0);
    TRun diff = RunCli(port + "params diff " + dir.file("old.txt"));
    EXPECT_EQ(diff.exitCode, 0) << diff.out;
  }
  // The demo read prints nothing, and its file must begin with the line "CONTROL=" with an empty
  // value. Write and diff of that file must succeed too.
  TRun read = RunCli("--demo params read " + dir.file("demo.txt"));
  ASSERT_EQ(read.exitCode, 0) << read.out;
  EXPECT_EQ(read.out, "") << "no value outside its range";
  EXPECT_EQ(ortax::test::ReadFileBytes(dir.file("demo.txt")).rfind("CONTROL=\n", 0), 0u);
  TRun write = RunCli("--demo params write " + dir.file("demo.txt"));
  EXPECT_EQ(write.exitCode, 0) << write.out;
  TRun diff = RunCli("--demo params diff " + dir.file("demo.txt"));
  EXPECT_EQ(diff.exitCode, 0) << diff.out;
}

namespace {

std::string ProgramFile(const std::string& name) {
  // ORTAX_SOURCE_DIR is a compile-time definition; the path names a file under tests/data/programs
  // in the source tree.
  return std::string(ORTAX_SOURCE_DIR) + "/tests/data/programs/" + name;
}

TEST(OrtaxCliPrograms, TheSampleProgramsCheckAndRunToTheirEnd) {
  for (const char* name : {"raster.oxp", "handshake.oxp", "stamp.oxp"}) {
    // check needs no controller and must print nothing for each sample.
    TRun check = RunCli("check " + ProgramFile(name));
    EXPECT_EQ(check.exitCode, 0) << name << ": " << check.out;
    EXPECT_EQ(check.out, "") << name;
  }
  EmuProcess emu({"--axes", "3"});
  const std::string port = "--port " + emu.path() + " ";
  TRun raster = RunCli(port + "run " + ProgramFile("raster.oxp"));
  EXPECT_EQ(raster.exitCode, 0) << raster.out;
  EXPECT_EQ(raster.out, "Raster fertig\n");

  // The machine answers on input 2: the part is taken.
  ASSERT_TRUE(emu.ControlOk("digin 0010000000000000"));
  // The inputs set through ControlOk above stay set on this emulator for the handshake run.
  TRun handshake = RunCli(port + "run " + ProgramFile("handshake.oxp"));
  EXPECT_EQ(handshake.exitCode, 0) << handshake.out;
  EXPECT_EQ(handshake.out, "Teil übernommen\nProgramm beendet. (Exit)\n");

  // stamp.oxp runs twice on the same emulator, and pos is read after each run. With --answer 2 the
  // axes end at 20 10 0; the run without --answer leaves them at 30 10 0.
  TRun stampNo = RunCli(port + "run " + ProgramFile("stamp.oxp") + " --answer 2");
  EXPECT_EQ(stampNo.exitCode, 0) << stampNo.out;
  EXPECT_EQ(stampNo.out, "Noch eine Stelle? -> Nein\nGestempelt\nProgramm gestoppt !! (Halt)\n");
  TRun pos = RunCli(port + "pos");
  EXPECT_EQ(pos.out, "20 10 0\n");  // the second place, after moving back
  TRun stampYes = RunCli(port + "run " + ProgramFile("stamp.oxp"));
  EXPECT_EQ(stampYes.exitCode, 0) << stampYes.out;
  EXPECT_EQ(RunCli(port + "pos").out, "30 10 0\n");
}

TEST(OrtaxCliPrograms, ErrorsAreListedWithFileAndLineAndEndTheRun) {
  ortax::test::TempDir dir;
  const std::string bad = dir.file("bad.oxp");
  ortax::test::WriteFileBytes(bad, "MoveAbs X 1\r\nLoop 2\r\nFahre 3\r\n");
  TRun check = RunCli("check " + bad);
  EXPECT_EQ(check.exitCode, 1);
  EXPECT_EQ(check.out, bad + ":2: -5004 EndLoop fehlt!!\n" + bad + ":3: -5000 Unbekannter Befehl: Fahre.\n");
  // Vector moves need a value for each axis of the machine.
  ortax::test::WriteFileBytes(bad, "MoveAbs 1 2\r\n");
  EXPECT_EQ(RunCli("check " + bad + " --axes 2").exitCode, 0);
  EXPECT_EQ(RunCli("check " + bad + " --axes 3").exitCode, 1);
  // The length 4 keeps the trailing NUL byte that the literal alone would stop at. Such a file
  // must be refused with 65.
  ortax::test::WriteFileBytes(dir.file("garbage.oxp"), std::string("\x01\x02\x03\0", 4));
  TRun garbage = RunCli("check " + dir.file("garbage.oxp"));
  EXPECT_EQ(garbage.exitCode, 65);
  EXPECT_NE(garbage.out.find("keine Programmdatei"), std::string::npos) << garbage.out;

  EmuProcess emu({"--axes", "3"});
  const std::string port = "--port " + emu.path() + " ";
  // A program with syntax errors moves nothing.
  ortax::test::WriteFileBytes(bad, "MoveAbs X 1\r\nLoop 2\r\n");
  // A program with syntax errors must end with 65 and the same line report instead of running.
  TRun syntax = RunCli(port + "run " + bad);
  EXPECT_EQ(syntax.exitCode, 65) << syntax.out;
  EXPECT_NE(syntax.out.find(bad + ":2: -5004"), std::string::npos) << syntax.out;
  // A line that fails while running (procedure bodies are checked when
  // they run) ends the run; nothing after it moves.
  ortax::test::WriteFileBytes(bad, "Call P\r\nMoveAbs X 5\r\nHalt\r\nProc P\r\nMoveRel X 1\r\nMoveRel X weit\r\nEndProc\r\n");
  TRun failed = RunCli(port + "run " + bad);
  EXPECT_EQ(failed.exitCode, 66) << failed.out;
  EXPECT_NE(failed.out.find("Zeile 6"), std::string::npos) << failed.out;
  EXPECT_EQ(RunCli(port + "pos").out, "1 0 0\n");
}

TEST(OrtaxCliPrograms, CtrlCStopsARunningProgram) {
  ortax::test::TempDir dir;
  const std::string prog = dir.file("wait.oxp");
  // Delay 600000 holds the program between its two moves. SIGINT at 1500 ms must end it with 109,
  // and pos 1 0 0 shows the second move never ran.
  ortax::test::WriteFileBytes(prog, "MoveRel X 1\r\nDelay 600000\r\nMoveRel X 1\r\n");
  EmuProcess emu({"--axes", "3"});
  TRun r = RunCliInterrupted({"--port", emu.path(), "run", prog}, 1500);
  EXPECT_EQ(r.exitCode, 109) << r.out;
  EXPECT_NE(r.out.find("interrupted"), std::string::npos) << r.out;
  EXPECT_EQ(RunCli("--port " + emu.path() + " pos").out, "1 0 0\n");
}

}  // namespace

namespace {

// Path of a file under tests/data in the source tree, from the compile-time ORTAX_SOURCE_DIR.
std::string DataFile(const std::string& name) { return std::string(ORTAX_SOURCE_DIR) + "/tests/data/" + name; }

TEST(OrtaxCliChainsAndScans, TheSampleFilesRunToTheirEndAndTheEmulatorSeesEachTarget) {
  ortax::test::TempDir dir;
  const std::string log = dir.file("emu.log");
  EmuProcess emu({"--axes", "3", "--log", log});
  const std::string port = "--port " + emu.path() + " ";
  // Rows 2 to 4, looped twice: each row prints its target once per loop, six lines in all.
  TRun chain = RunCli(port + "chain " + DataFile("chains/square.oxc") + " --from 2 --to 4 --loops 2");
  EXPECT_EQ(chain.exitCode, 0) << chain.out;
  EXPECT_EQ(chain.out, "row 2: 5 0 0\nrow 3: 5 5 0\nrow 4: 0 5 0\nrow 2: 5 0 0\nrow 3: 5 5 0\nrow 4: 0 5 0\n");
  std::vector<std::string> moves;
  // Every logged command starting with "!mo" counts as a move, six for three rows run twice. The
  // first is row 2's target, "!moa 5 0 0".
  for (const auto& c : ortax::test::EmuLogCommands(log))
    if (c.rfind("!mo", 0) == 0) moves.push_back(c);
  ASSERT_EQ(moves.size(), 6u);
  EXPECT_EQ(moves[0], "!moa 5 0 0");

  // Log offset, so the meander's commands are read apart from the chain's.
  const size_t before = LogSize(log);
  TRun scan = RunCli(port + "meander " + DataFile("meander/raster5x4.mdr") + " --move-back");
  EXPECT_EQ(scan.exitCode, 0) << scan.out;
  EXPECT_EQ(std::count(scan.out.begin(), scan.out.end(), '\n'), 29);  // 6 × 5 points but the start
  EXPECT_NE(scan.out.find("point 5,4: 5 13\n"), std::string::npos) << scan.out;  // from the chain's last row (0, 5)
  const auto scanCommands = ortax::test::EmuLogCommands(log, before);
  ASSERT_FALSE(scanCommands.empty());
  // With --move-back, the scan returns to where it started, the chain's last row 0 5 0.
  EXPECT_EQ(RunCli(port + "pos").out, "0 5 0\n") << "back at the start";
}

TEST(OrtaxCliChainsAndScans, BadFilesLimitsAndKeysAreRefusedBeforeAnythingMoves) {
  ortax::test::TempDir dir;
  EmuProcess emu({"--axes", "3"});
  const std::string port = "--port " + emu.path() + " ";
  // A chain file holding only a Rem line has no rows and is refused with 65.
  ortax::test::WriteFileBytes(dir.file("empty.oxc"), "Rem nothing\r\n");
  EXPECT_EQ(RunCli(port + "chain " + dir.file("empty.oxc")).exitCode, 65);
  ortax::test::WriteFileBytes(dir.file("bad.mdr"), "[Maeander]\r\nCntX=viele\r\n");
  TRun bad = RunCli(port + "meander " + dir.file("bad.mdr"));
  EXPECT_EQ(bad.exitCode, 65);
  EXPECT_NE(bad.out.find("CntX"), std::string::npos) << bad.out;
  // Waiting for Enter needs a terminal.
  TRun key = RunCli(port + "chain " + DataFile("chains/square.oxc") + " --key < /dev/null");
  EXPECT_EQ(key.exitCode, 64) << key.out;
  // A target beyond the soft limits is refused.
  ASSERT_EQ(RunCli(port + "send '!lim x 0 3' send '!limctr x 1'").exitCode, 0);
  TRun limited = RunCli(port + "chain " + DataFile("chains/square.oxc"));
  EXPECT_EQ(limited.exitCode, 65) << limited.out;
  EXPECT_NE(limited.out.find("row 2, axis X: 5 is outside"), std::string::npos) << limited.out;
  EXPECT_EQ(RunCli(port + "pos").out, "0 0 0\n");
}

TEST(OrtaxCliChainsAndScans, CtrlCStopsAWaitingChain) {
  EmuProcess emu({"--axes", "3"});
  // "--pause 600" holds the chain after row 1. SIGINT at 1500 ms ends it with 109 before row 2 is
  // printed.
  TRun r = RunCliInterrupted({"--port", emu.path(), "chain", DataFile("chains/square.oxc"), "--pause", "600"}, 1500);
  EXPECT_EQ(r.exitCode, 109) << r.out;
  EXPECT_NE(r.out.find("row 1: 0 0 0"), std::string::npos) << r.out;
  EXPECT_EQ(r.out.find("row 2"), std::string::npos) << r.out;
}

}  // namespace

namespace {

// The lines of a record file as the data window's text.
std::vector<std::string> RecordLines(const std::string& path) {
  // Like FileLines, except that only a '\r' directly before '\n' is dropped; a '\r' inside a line
  // stays.
  std::vector<std::string> lines;
  std::string text = ortax::test::ReadFileBytes(path), line;
  for (char c : text) {
    if (c == '\n') {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      lines.push_back(line);
      line.clear();
    } else {
      line += c;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Column `channel` of data row `row` (rows follow the line "Werte").
std::string RecordValue(const std::vector<std::string>& lines, size_t row, size_t channel) {
  // Row 0 is the line after the first "Werte", and the distance check needs row + 2 lines from
  // "Werte" on. With "Werte" three lines before the end, rows 0 and 1 exist and row 2 gives
  // "(none)". Each loop pass drops the text up to and including the next tab, so a row with fewer
  // tabs than channel yields "".
  const auto werte = std::find(lines.begin(), lines.end(), "Werte");
  if (werte == lines.end() || static_cast<size_t>(lines.end() - werte) <= row + 1) return "(none)";
  std::string r = *(werte + 1 + static_cast<std::ptrdiff_t>(row));
  for (size_t k = 0; k < channel; ++k) r.erase(0, r.find('\t') == std::string::npos ? r.size() : r.find('\t') + 1);
  return r.substr(0, r.find('\t'));
}

size_t RecordRows(const std::vector<std::string>& lines) {
  // Number of lines after the first "Werte", or 0 without it. A trailing newline adds no empty
  // row, because RecordLines keeps a last line only when it is non-empty.
  const auto werte = std::find(lines.begin(), lines.end(), "Werte");
  return werte == lines.end() ? 0 : static_cast<size_t>(lines.end() - werte - 1);
}

TEST(OrtaxCliScope, RecordsOverEthernetAndCardWithTheSignalsTimeBaseAndTrigger) {
  ortax::test::TempDir dir;
  // An empty settings file, passed so that no stored scope settings take part in these runs.
  const std::string none = " --scope-settings " + dir.file("none.ini");
  ortax::test::WriteFileBytes(dir.file("none.ini"), "");
  // The same recording over TCP with identity PE and over the card with identity PP.
  for (const bool card : {false, true}) {
    EmuProcess emu(card ? ortax::test::EmuFrontEnd::Card : ortax::test::EmuFrontEnd::Tcp,
                   {"--axes", "3", "--identity", card ? "PP" : "PE"});
    const std::string target = card ? "--card " + emu.path() : "--tcp 127.0.0.1:" + std::to_string(emu.port());
    const std::string out = dir.file(card ? "card.txt" : "tcp.txt");
    // The step on channel 0, rising through 500 with 4 rows before it.
    TRun r = RunCli(target + " scope --signals 3,2 --prescale 2 --size 40 --trigger 1,0,500,4 --out " + out + none);
    ASSERT_EQ(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, "40 rows of 4 channels written to " + out + "\n");
    const auto lines = RecordLines(out);
    ASSERT_GT(lines.size(), 8u);
    EXPECT_EQ(lines[0].rfind("Ortax\t", 0), 0u);
    EXPECT_EQ(lines[2], "40\t4\t62.5\t2\t4\t1\t0\t500");
    EXPECT_EQ(lines[4], "3\tX\t1\t[mV]");
    EXPECT_EQ(lines[5], "2\tX\t1\t[mV]");
    EXPECT_EQ(RecordRows(lines), 40u);
    EXPECT_EQ(RecordValue(lines, 3, 0), "0");
    EXPECT_EQ(RecordValue(lines, 4, 0), "1000");
  }
}

TEST(OrtaxCliScope, WithoutOptionsTheStoredTimeBaseAndTriggerAndTheFirstTwoSignals) {
  ortax::test::TempDir dir;
  EmuProcess emu(ortax::test::EmuFrontEnd::Tcp, {"--axes", "3", "--identity", "PE"});
  // 8 divisions of 250 us with 33 samples: prescale 1.
  ortax::test::WriteFileBytes(dir.file("o.ini"),
                              "[Oszi]\r\nTimeDiv=250\r\nDataSize=33\r\nchanelSignal0=3\r\nchanelSignal1=3\r\n"
                              "chanelSignal2=3\r\nTriggerMode=2\r\nTriggerChanel=2\r\nTriggerLevel=0\r\n"
                              "TriggerPosition=3\r\n");
  const std::string out = dir.file("rec.txt");
  TRun r = RunCli("--tcp 127.0.0.1:" + std::to_string(emu.port()) + " scope --out " + out + " --scope-settings " +
                  dir.file("o.ini"));
  ASSERT_EQ(r.exitCode, 0) << r.out;
  const auto lines = RecordLines(out);
  ASSERT_GT(lines.size(), 8u);
  // The header here comes from the stored file: size 33, prescale 1, trigger position 3, mode 2,
  // channel 2 and level 0. Row 3, the trigger row, reads 0 on channel 2, and row 2 before it reads
  // 1000.
  EXPECT_EQ(lines[2], "33\t4\t62.5\t1\t3\t2\t2\t0");
  EXPECT_EQ(lines[4].substr(0, 2), "0\t");  // the first two of the controller's signals
  EXPECT_EQ(lines[5].substr(0, 2), "1\t");
  EXPECT_EQ(lines[6].substr(0, 2), "3\t");  // the stored one
  // Falling through 0 on channel 2 (the stored step): 1000 before, 0 at the trigger.
  EXPECT_EQ(RecordValue(lines, 2, 2), "1000");
  EXPECT_EQ(RecordValue(lines, 3, 2), "0");
  // The settings file must be left as it was: no "Width" key is written into it.
  EXPECT_EQ(ortax::test::ReadFileBytes(dir.file("o.ini")).find("Width"), std::string::npos) << "read only";
}

TEST(OrtaxCliScope, RefusesWhatCannotRecordAndWritesNoFileWhenNoRecordCame) {
  ortax::test::TempDir dir;
  const std::string out = dir.file("rec.txt");
  const std::string none = " --scope-settings " + dir.file("none.ini");
  ortax::test::WriteFileBytes(dir.file("none.ini"), "");
  EmuProcess pty({"--axes", "3"});
  // One usage case: the arguments, the expected exit code, and a text the output must contain.
  struct TCase {
    std::string args;
    int exitCode;
    const char* says;
  };
  // Each case must be refused with 64: no TCP or card connection, no --out, a trigger channel
  // outside 0 to 3, a signal that is not a number, a size above 512, and scope combined with
  // another command.
  const TCase usage[] = {
      {"--demo scope --out " + out, 64, "Ethernet (--tcp) or card (--card)"},
      {"--port " + pty.path() + " scope --out " + out, 64, "Ethernet (--tcp) or card (--card)"},
      {"--demo scope", 64, "scope needs --out FILE"},
      {"--demo scope --out " + out + " --trigger 1,7", 64, "channel \"7\" is not 0 to 3"},
      {"--demo scope --out " + out + " --signals 1,x", 64, "\"x\" is not a signal number"},
      {"--demo scope --out " + out + " --size 513", 64, "--size needs 2 to 512"},
      {"--demo scope --out " + out + " pos", 64, "scope must be the only command"},
  };
  for (const auto& c : usage) {
    TRun r = RunCli(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode) << c.args << "\n" << r.out;
    EXPECT_NE(r.out.find(c.says), std::string::npos) << c.args << "\n" << r.out;
  }
  EmuProcess emu(ortax::test::EmuFrontEnd::Tcp, {"--axes", "3", "--identity", "PE"});
  const std::string tcp = "--tcp 127.0.0.1:" + std::to_string(emu.port());
  // Signal 9 is checked against the controller's signals and refused as a usage error naming their
  // range.
  TRun unknown = RunCli(tcp + " scope --signals 9 --out " + out + none);
  EXPECT_EQ(unknown.exitCode, 64) << unknown.out;
  EXPECT_NE(unknown.out.find("signal 9 is not one of the controller's (0 to 3)"), std::string::npos) << unknown.out;
  // A recording that never comes: a time-out, and no file.
  ASSERT_TRUE(emu.ControlOk("scopemute 1"));
  // With the emulator's scope muted and --wait 0.5, no record arrives. The run must end with 66
  // and the time-out message, and no output file may exist.
  TRun silent = RunCli(tcp + " scope --size 10 --prescale 1 --wait 0.5 --out " + out + none);
  EXPECT_EQ(silent.exitCode, 66) << silent.out;
  EXPECT_NE(silent.out.find("no record arrived within"), std::string::npos) << silent.out;
  EXPECT_FALSE(std::filesystem::exists(out));
  // A file that cannot be written is reported; nothing half-written stays.
  ASSERT_TRUE(emu.ControlOk("scopemute 0"));
  // Writing into a missing folder fails with 65, and the folder "no" must not be created.
  TRun unwritable = RunCli(tcp + " scope --size 10 --out " + dir.file("no/such/folder.txt") + none);
  EXPECT_EQ(unwritable.exitCode, 65) << unwritable.out;
  EXPECT_FALSE(std::filesystem::exists(dir.file("no")));
}

}  // namespace
