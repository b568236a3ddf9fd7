// The command-line client as a user runs it: a separate process against the
// controller emulator.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include <unistd.h>

#include "support/EmuProcess.h"
#include "support/TempDir.h"

using ortax::test::EmuProcess;

namespace {

struct TRun {
  int exitCode = -1;
  std::string out;  // standard output and standard error together
};

TRun RunCli(const std::string& args) {
  TRun run;
  std::string cmd = std::string(ORTAX_CLI_PATH) + " " + args + " 2>&1";
  FILE* p = ::popen(cmd.c_str(), "r");
  if (!p) return run;
  std::array<char, 512> buf{};
  size_t n;
  while ((n = std::fread(buf.data(), 1, buf.size(), p)) > 0) run.out.append(buf.data(), n);
  int status = ::pclose(p);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

// Runs the client, interrupts it with SIGINT after `afterMs` and waits (at
// most 20 s) for it to end; exitCode stays -1 when it did not end.
TRun RunCliInterrupted(const std::vector<std::string>& args, int afterMs) {
  TRun run;
  int out[2];
  if (::pipe(out) != 0) return run;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(out[1], 1);
    ::dup2(out[1], 2);
    ::close(out[0]);
    std::vector<char*> argv;
    std::string cli = ORTAX_CLI_PATH;
    argv.push_back(cli.data());
    std::vector<std::string> copy = args;
    for (auto& a : copy) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(cli.c_str(), argv.data());
    ::_exit(127);
  }
  ::close(out[1]);
  std::this_thread::sleep_for(std::chrono::milliseconds(afterMs));
  ::kill(pid, SIGINT);
  int status = 0;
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
  char buf[512];
  ssize_t n;
  while ((n = ::read(out[0], buf, sizeof buf)) > 0) run.out.append(buf, static_cast<size_t>(n));
  ::close(out[0]);
  run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return run;
}

}  // namespace

TEST(OrtaxCli, RunsCommandsInOrderOnOneConnection) {
  EmuProcess emu({"--axes", "3", "--version", "Vers:VK3-CLI 1.0", "--speed", "0", "--cal-time", "0"});
  ortax::test::TempDir dir;
  TRun r = RunCli("--port " + emu.path() + " --log " + dir.file("cli.log") +
                  " version pos moverel 5 2 1 moveabs 1 1 pos send '?vel' --reply");
  EXPECT_EQ(r.exitCode, 0) << r.out;
  EXPECT_EQ(r.out, "Vers:VK3-CLI 1.0\n0 0 0\n1 1 1\n10 10 10\n") << "axes not named keep their position";
  EXPECT_GT(ortax::test::ReadFileBytes(dir.file("cli.log")).size(), 100u) << "the log file was written";
}

TEST(OrtaxCli, ErrorsAreOneLineWithTheResultCode) {
  for (const char* bad : {"x", "nan", "inf", "-Infinity", "1e999"}) {
    TRun usage = RunCli(std::string("--port /dev/null moveabs 1 ") + bad);
    EXPECT_EQ(usage.exitCode, 64) << bad;
    EXPECT_NE(usage.out.find(std::string("\"") + bad + "\" is not a finite number"), std::string::npos) << usage.out;
  }

  TRun noPort = RunCli("--port /nonexistent/tty version");
  EXPECT_EQ(noPort.exitCode, 105) << noPort.out;
  EXPECT_NE(noPort.out.find("4005"), std::string::npos) << noPort.out;
  EXPECT_NE(noPort.out.find("Error opening com port"), std::string::npos) << noPort.out;

  EmuProcess emu({"--axes", "3"});
  TRun refused = RunCli("--port " + emu.path() + " moveabs 1 2 3 4");
  EXPECT_EQ(refused.exitCode, 0) << "a fourth coordinate on three axes is ignored: " << refused.out;

  // The controller's error in one language, in the result line and the detail.
  EmuProcess tcp(ortax::test::EmuFrontEnd::Tcp, {"--axes", "3"});
  TRun unknown = RunCli("--tcp 127.0.0.1:" + std::to_string(tcp.port()) + " send '!bogus'");
  EXPECT_EQ(unknown.exitCode, 4) << unknown.out;
  EXPECT_NE(unknown.out.find("send failed: 4 Unknown command"), std::string::npos) << unknown.out;
  EXPECT_EQ(unknown.out.find("Unbekannt"), std::string::npos) << unknown.out;
}

TEST(OrtaxCli, APulledCableIsReportedAtOnce) {
  EmuProcess emu({"--axes", "3", "--speed", "1"});
  std::thread puller([&emu] {
    std::this_thread::sleep_for(std::chrono::milliseconds(800));
    emu.Kill();
  });
  TRun r = RunCli("--port " + emu.path() + " moverel 100 0 0");
  puller.join();
  EXPECT_EQ(r.exitCode, 107) << r.out;
  EXPECT_NE(r.out.find("connection lost"), std::string::npos) << r.out;
}

TEST(OrtaxCli, ReachesEveryKindOfController) {
  TRun demo = RunCli("--demo moverel 1 2 3 4 moverel 1 2 3 4 pos");
  EXPECT_EQ(demo.exitCode, 0) << demo.out;
  EXPECT_EQ(demo.out, "2 4 6 8\n");

  EmuProcess tcp(ortax::test::EmuFrontEnd::Tcp, {"--axes", "3", "--speed", "0", "--cal-time", "200", "--travel", "200"});
  TRun overTcp = RunCli("--tcp 127.0.0.1:" + std::to_string(tcp.port()) + " version moverel 1 2 3 pos");
  EXPECT_EQ(overTcp.exitCode, 0) << overTcp.out;
  EXPECT_EQ(overTcp.out, "Vers:PE3-EMU 1.00\n1 2 3\n");
  // Calibration and range measurement end with their status line, which an
  // Ethernet controller sends on its status connection.
  TRun calibrated = RunCli("--tcp 127.0.0.1:" + std::to_string(tcp.port()) + " calibrate rmeasure pos");
  EXPECT_EQ(calibrated.exitCode, 0) << calibrated.out;
  EXPECT_EQ(calibrated.out, "200 200 200\n") << "the range measurement ends at the far switch";

  EmuProcess card(ortax::test::EmuFrontEnd::Card, {"--axes", "3", "--identity", "PP", "--speed", "0"});
  TRun overCard = RunCli("--card " + card.path() + " moverel 1 2 3 pos");
  EXPECT_EQ(overCard.exitCode, 0) << overCard.out;
  EXPECT_EQ(overCard.out, "1 2 3\n");

  TRun two = RunCli("--demo --tcp 127.0.0.1 pos");
  EXPECT_EQ(two.exitCode, 64) << two.out;
}

TEST(OrtaxCli, CtrlCEndsTheClientWithAStopAndANonZeroStatus) {
  // During a long move: the move is aborted, the axes are stopped.
  {
    EmuProcess emu({"--axes", "3", "--speed", "1"});
    TRun r = RunCliInterrupted({"--port", emu.path(), "moverel", "100", "0", "0", "pos"}, 1000);
    ASSERT_NE(r.exitCode, -1) << "the client did not end: " << r.out;
    EXPECT_NE(r.exitCode, 0) << r.out;
    EXPECT_EQ(r.out, "ortax-cli: interrupted, stopping the axes\n") << "one line";
    TRun pos = RunCli("--port " + emu.path() + " pos");
    ASSERT_EQ(pos.exitCode, 0) << pos.out;
    EXPECT_LT(std::stod(pos.out), 50) << "the axis was stopped: " << pos.out;
  }
  // While connecting to a controller whose replies are 20 s late.
  {
    EmuProcess emu({"--axes", "3", "--delay", "20000"});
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
  TRun r = RunCliInterrupted({"--tcp", "127.0.0.1:" + std::to_string(tcp.port()), "pos"}, 2000);
  ASSERT_NE(r.exitCode, -1) << "the client did not end: " << r.out;
  EXPECT_NE(r.exitCode, 0) << r.out;
}
