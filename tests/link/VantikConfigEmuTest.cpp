// The configuration sent by the API object reaches the controller emulator
// as the expected command lines.
#include <gtest/gtest.h>

#include <string>

#include "support/WaitUntil.h"
#include "link/VKComm.h"
#include "link/VantikConfig.h"
#include "support/EmuProcess.h"
#include "support/TempDir.h"

namespace ortax {
namespace {

using test::EmuProcess;
using test::TempDir;

// The emulator's log lines of received commands, their texts only.
std::string Received(const std::string& logFile) {
  // Keeps only the log lines that contain " rx " and appends the text after that 4-character
  // marker plus a newline, so a line "... rx !vel 5" adds "!vel 5\n". Lines without the marker are
  // dropped.
  std::string text = test::ReadFileBytes(logFile), out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // A last line with no closing newline is still read up to the end of the text.
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(pos, end - pos);
    size_t rx = line.find(" rx ");
    if (rx != std::string::npos) out += line.substr(rx + 4) + "\n";
    pos = end + 1;
  }
  return out;
}

TEST(VantikConfigEmu, InitCommandsFromTheSettingsFileReachTheController) {
  TempDir dir;
  const std::string log = dir.file("emu.log");
  EmuProcess emu({"--log", log});
  const std::string settings = dir.file("Vantik4.ini");
  // The longest line the check lets through must also pass the transport.
  const std::string longest = "!x " + std::string(kMaxInitCommandLength - 3, 'y');
  test::WriteFileBytes(settings,
                       "[Vantik]\r\nInterfaceType=1\r\nBaudRate=115200\r\nComName=" + emu.path() +
                           "\r\n!autostatus 3\r\n!vel 5 5 5 5\r\n" + longest + "\r\n!accel 1 1 1 1\r\n");
  TVantikControl api;
  ASSERT_EQ(api.LoadSettings(settings), 0);
  ASSERT_EQ(api.ConnectSimple(), 0);
  EXPECT_EQ(api.SendInitCommands(), 0);
  // "!accel 1 1 1 1" is written last in the file, so once it shows up in the log the earlier lines
  // can be checked.
  EXPECT_TRUE(test::WaitUntil([&] { return Received(log).find("!accel 1 1 1 1") != std::string::npos; }, 10000));
  const std::string rx = Received(log);
  const size_t a = rx.find("!autostatus 3"), v = rx.find("!vel 5 5 5 5"), c = rx.find("!accel 1 1 1 1");
  ASSERT_NE(a, std::string::npos) << rx;
  ASSERT_NE(v, std::string::npos) << rx;
  // Order is checked through positions in the received text, so the lines must reach the
  // controller in file order.
  EXPECT_LT(a, v);
  EXPECT_LT(v, c);
  EXPECT_NE(rx.find(longest), std::string::npos) << rx;
  api.Disconnect();
}

TEST(VantikConfigEmu, FullConfigurationReachesTheController) {
  TempDir dir;
  const std::string log = dir.file("emu.log");
  EmuProcess emu({"--log", log});
  TVantikControl api;
  TConnectPars p;
  api.GetConnectPars(p);
  p.InterfaceType = kIfaceSerial;
  p.ComName = emu.path();
  p.BaudRate = 115200;
  p.Demo = 0;
  ASSERT_EQ(api.Connect(p), 0);
  TControlPars c;
  api.GetControlPars(c);
  c.Axis[0].Vel = 0.25;
  api.SetControlPars(c);
  EXPECT_EQ(api.ApplyControlPars(kApplyAll), 0);
  // Waits for a "!joydir" line before the checks below read the log.
  EXPECT_TRUE(test::WaitUntil([&] { return Received(log).find("!joydir") != std::string::npos; }, 10000))
      << Received(log);
  const std::string rx = Received(log);
  EXPECT_NE(rx.find("!autostatus"), std::string::npos) << rx;
  // A Vel of 0.25 is quantised to 2.5 with factor 0.1, so the controller receives "!vel 2.5" and
  // not "!vel 0.25".
  EXPECT_NE(rx.find("!vel 2.5"), std::string::npos) << rx;
  api.Disconnect();
}

}  // namespace
}  // namespace ortax
