// The command-line client as a user runs it: a separate process against the
// controller emulator.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <cstdio>
#include <string>
#include <thread>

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
  TRun usage = RunCli("--port /dev/null moveabs 1 x");
  EXPECT_EQ(usage.exitCode, 64);
  EXPECT_NE(usage.out.find("\"x\" is not a number"), std::string::npos) << usage.out;

  TRun noPort = RunCli("--port /nonexistent/tty version");
  EXPECT_EQ(noPort.exitCode, 105) << noPort.out;
  EXPECT_NE(noPort.out.find("4005"), std::string::npos) << noPort.out;
  EXPECT_NE(noPort.out.find("Error opening com port"), std::string::npos) << noPort.out;

  EmuProcess emu({"--axes", "3"});
  TRun refused = RunCli("--port " + emu.path() + " moveabs 1 2 3 4");
  EXPECT_EQ(refused.exitCode, 0) << "a fourth coordinate on three axes is ignored: " << refused.out;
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

  EmuProcess tcp(ortax::test::EmuFrontEnd::Tcp, {"--axes", "3", "--speed", "0"});
  TRun overTcp = RunCli("--tcp 127.0.0.1:" + std::to_string(tcp.port()) + " version moverel 1 2 3 pos");
  EXPECT_EQ(overTcp.exitCode, 0) << overTcp.out;
  EXPECT_EQ(overTcp.out, "Vers:PE3-EMU 1.00\n1 2 3\n");

  EmuProcess card(ortax::test::EmuFrontEnd::Card, {"--axes", "3", "--identity", "PP", "--speed", "0"});
  TRun overCard = RunCli("--card " + card.path() + " moverel 1 2 3 pos");
  EXPECT_EQ(overCard.exitCode, 0) << overCard.out;
  EXPECT_EQ(overCard.out, "1 2 3\n");

  TRun two = RunCli("--demo --tcp 127.0.0.1 pos");
  EXPECT_EQ(two.exitCode, 64) << two.out;
}
