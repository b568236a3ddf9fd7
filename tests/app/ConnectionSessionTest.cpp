// The connection session against the controller emulator over a
// pseudo-terminal, the card front end and TCP: the lines sent after
// connecting, the firmware check and connection text, the keep-alive thread
// (only when asked), the requests the error callback hands on from other
// threads, the link check after the controller has gone, and the lost and
// ended paths leaving no thread behind.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/ConnectionSession.h"
#include "app/FirmwareCheck.h"
#include "link/VKComm.h"
#include "settings/MyIniFile.h"
#include "support/EmuProcess.h"
#include "support/TempDir.h"
#include "support/WaitUntil.h"

namespace ortax {
namespace {

using test::EmuFrontEnd;
using test::EmuProcess;
using test::WaitUntil;

constexpr const char* kProgram = "6.0.8.0";
constexpr const char* kIver = "01.02.00345 emu";

// Records what the session tells the window. Requests come from any thread.
class TRecorder : public TConnectionListener {
 public:
  void PostSessionRequest(TSessionRequest request) override {
    std::lock_guard<std::mutex> g(lock_);
    requests_.push_back(request);
  }
  void SessionLost() override {
    std::lock_guard<std::mutex> g(lock_);
    ++lost_;
  }
  size_t Count(TSessionRequest request) const {
    std::lock_guard<std::mutex> g(lock_);
    return static_cast<size_t>(std::count(requests_.begin(), requests_.end(), request));
  }
  size_t Requests() const {
    std::lock_guard<std::mutex> g(lock_);
    return requests_.size();
  }
  int Lost() const {
    std::lock_guard<std::mutex> g(lock_);
    return lost_;
  }

 private:
  mutable std::mutex lock_;
  std::vector<TSessionRequest> requests_;
  int lost_ = 0;
};

class ConnectionSessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    api.EnableErrorCallback(true);
    // The list of released firmware: this program goes with a newer one
    // than the emulator reports.
    test::WriteFileBytes(dir.file(kSupportedFirmwareFile), std::string(kProgram) + "\t01.02.00400 released\r\n");
  }
  void TearDown() override {
    session.reset();
    if (api.IsConnected()) api.Disconnect();
  }

  // Starts the emulator (logging what it receives) and connects to it.
  void Connect(EmuFrontEnd frontEnd, int32_t kind, const char* identity) {
    emu = std::make_unique<EmuProcess>(frontEnd, std::vector<std::string>{"--axes", "2", "--identity", identity,
                                                                          "--iver", kIver, "--log", LogFile()});
    TConnectPars p;
    api.GetConnectPars(p);
    p.InterfaceType = kind;
    p.ComName = frontEnd == EmuFrontEnd::Tcp ? "127.0.0.1:" + std::to_string(emu->port()) : emu->path();
    p.BaudRate = 115200;
    ASSERT_EQ(api.Connect(p), 0);
    api.GetConnectPars(pars);
    session = std::make_unique<TConnectionSession>(api, listener, Config());
  }
  TSessionConfig Config() {
    TSessionConfig c;
    c.ProgramDir = dir.path();
    c.ProgramVersion = kProgram;
    c.Settings = &ini;
    c.KeepAlivePeriodMs = 20;
    return c;
  }
  std::string LogFile() const { return dir.file("emu.log"); }
  // The lines the emulator received, in order.
  std::vector<std::string> Received() const {
    std::vector<std::string> lines;
    const std::string log = test::ReadFileBytes(LogFile());
    size_t start = 0;
    while (start < log.size()) {
      size_t end = log.find('\n', start);
      if (end == std::string::npos) end = log.size();
      // "<time> rx <line>"; the TCP front end numbers its connections
      // ("rx2") and carries commands as "express send <line>".
      std::string line = log.substr(start, end - start);
      start = end + 1;
      const size_t rx = line.find(" rx");
      if (rx == std::string::npos) continue;
      const size_t blank = line.find(' ', rx + 1);
      if (blank == std::string::npos) continue;
      line.erase(0, blank + 1);
      const std::string express = "express send ";
      if (line.rfind(express, 0) == 0) line.erase(0, express.size());
      lines.push_back(line);
    }
    return lines;
  }
  size_t CountReceived(const std::string& line) const {
    const auto lines = Received();
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
  }
  // Where `line` was received first, or -1.
  long IndexReceived(const std::string& line) const {
    const auto lines = Received();
    const auto it = std::find(lines.begin(), lines.end(), line);
    return it == lines.end() ? -1 : static_cast<long>(it - lines.begin());
  }
  // Where `line` was received last, or -1.
  long LastReceived(const std::string& line) const {
    const auto lines = Received();
    const auto it = std::find(lines.rbegin(), lines.rend(), line);
    return it == lines.rend() ? -1 : static_cast<long>(lines.rend() - it) - 1;
  }

  test::TempDir dir;
  TMyIniFile ini{dir.file("Ortax6.ini")};
  TVantikControl api;
  TRecorder listener;
  std::unique_ptr<EmuProcess> emu;
  TConnectPars pars;
  std::unique_ptr<TConnectionSession> session;
};

// ---- after connecting ----------------------------------------------------------

TEST_F(ConnectionSessionTest, AnEthernetControllerIsGivenToThisProgramAndItsFirmwareChecked) {
  ASSERT_NO_FATAL_FAILURE(Connect(EmuFrontEnd::Tcp, kIfaceEthernet, "PE"));
  const TSessionStart start = session->Connected(pars);
  EXPECT_TRUE(start.CurrentGeneration);
  EXPECT_EQ(start.SerialNr, "EMU00001");
  EXPECT_NE(start.IverAnswer.find(kIver), std::string::npos) << start.IverAnswer;
  EXPECT_NE(start.ConnectionText.find(std::string("SN:EMU00001 iver:") + kIver), std::string::npos)
      << start.ConnectionText;

  // Full control first, then the questions (connecting asked "?iver"
  // already; the session asks again).
  const long eeaxis = IndexReceived("!eeaxis 0");
  const long autostatus = IndexReceived("!autostatus 1");
  const long iver = LastReceived("?iver");
  ASSERT_GE(eeaxis, 0) << test::ReadFileBytes(LogFile());
  EXPECT_LT(eeaxis, autostatus);
  EXPECT_LT(autostatus, iver);
  EXPECT_EQ(CountReceived("!errorchannel 2"), 0u);

  // The controller's firmware is older than the released one.
  EXPECT_EQ(start.Firmware.Outcome, TFirmwareOutcome::Older);
  ASSERT_FALSE(start.Firmware.Messages.empty());
  EXPECT_EQ(start.Firmware.Messages[0], kFirmwareOlderText);
  EXPECT_TRUE(start.FirmwareListError.empty());
}

TEST_F(ConnectionSessionTest, TheCardGetsItsErrorChannelAndTheReleasedFirmwareIsNotTold) {
  test::WriteFileBytes(dir.file(kSupportedFirmwareFile), std::string(kProgram) + "\t" + kIver + "\n");
  ASSERT_NO_FATAL_FAILURE(Connect(EmuFrontEnd::Card, kIfacePPCard, "PP"));
  const TSessionStart start = session->Connected(pars);
  EXPECT_TRUE(start.CurrentGeneration);
  EXPECT_EQ(CountReceived("!errorchannel 2"), 1u);
  EXPECT_EQ(IndexReceived("!eeaxis 0"), -1);
  EXPECT_EQ(start.Firmware.Outcome, TFirmwareOutcome::Equal);
  EXPECT_TRUE(start.Firmware.Messages.empty());
  EXPECT_NE(start.ConnectionText.find("PP ("), std::string::npos) << start.ConnectionText;
}

TEST_F(ConnectionSessionTest, OlderControllersGetNoExtraLinesAndNoKeepAlive) {
  ini.WriteBool("Ortax6", "FakeThread", true);
  ASSERT_NO_FATAL_FAILURE(Connect(EmuFrontEnd::Pty, kIfaceSerial, "VK"));
  const TSessionStart start = session->Connected(pars);
  EXPECT_FALSE(start.CurrentGeneration);
  EXPECT_EQ(IndexReceived("!errorchannel 2"), -1);
  EXPECT_EQ(IndexReceived("!eeaxis 0"), -1);
  EXPECT_FALSE(session->StartKeepAlive());
  EXPECT_FALSE(session->KeepAliveRunning());
}

TEST_F(ConnectionSessionTest, AnUnreadableFirmwareListIsReportedNotChecked) {
  std::filesystem::remove(dir.file(kSupportedFirmwareFile));
  std::filesystem::create_directory(dir.file(kSupportedFirmwareFile));  // no file to read
  ASSERT_NO_FATAL_FAILURE(Connect(EmuFrontEnd::Pty, kIfaceSerialHandshake, "PE"));
  const TSessionStart start = session->Connected(pars);
  EXPECT_FALSE(start.FirmwareListError.empty());
  EXPECT_TRUE(start.Firmware.Messages.empty());
}

// ---- keep-alive ---------------------------------------------------------------------

TEST_F(ConnectionSessionTest, TheKeepAliveThreadRunsOnlyWhenAskedAndEndsWithTheSession) {
  ASSERT_NO_FATAL_FAILURE(Connect(EmuFrontEnd::Pty, kIfaceSerialHandshake, "PE"));
  session->Connected(pars);
  EXPECT_FALSE(session->StartKeepAlive());  // "FakeThread" not set
  EXPECT_FALSE(session->KeepAliveRunning());

  ini.WriteBool("Ortax6", "FakeThread", true);
  ASSERT_TRUE(session->StartKeepAlive());
  EXPECT_TRUE(session->StartKeepAlive());  // a second start keeps the one thread
  EXPECT_TRUE(WaitUntil([&] { return CountReceived("?time") >= 2; }, 10000));

  // Ended: the thread is gone, the controller stays connected.
  session->Ended();
  EXPECT_FALSE(session->KeepAliveRunning());
  EXPECT_TRUE(api.IsConnected());

  // Without a settings file nothing is asked.
  TConnectionSession noSettings(api, listener, [&] {
    TSessionConfig c = Config();
    c.Settings = nullptr;
    return c;
  }());
  noSettings.Connected(pars);
  EXPECT_FALSE(noSettings.StartKeepAlive());
}

// ---- failures, the link check, loss ---------------------------------------------------

TEST_F(ConnectionSessionTest, FailedCommandsInOtherThreadsOnlyHandOnRequests) {
  ASSERT_NO_FATAL_FAILURE(Connect(EmuFrontEnd::Pty, kIfaceSerialHandshake, "PE"));
  session->Connected(pars);
  // A move the controller refuses (power stages off): a refresh, no link
  // check.
  std::string ignored;
  ASSERT_EQ(api.SendString("!pa 0 0\r", ignored, false, 1000), 0);
  int32_t refused = 0;
  std::thread worker([&] { refused = api.MoveRel({1, 0, 0, 0}, true); });
  worker.join();
  ASSERT_NE(refused, 0);
  ASSERT_NE(refused, kErrRead);
  ASSERT_NE(refused, kErrWrite);
  EXPECT_GE(listener.Count(TSessionRequest::RefreshPowerStage), 1u);
  EXPECT_GE(listener.Count(TSessionRequest::RefreshJoyState), 1u);
  EXPECT_EQ(listener.Count(TSessionRequest::CheckLink), 0u);

  // After the session has ended, failures reach nobody.
  session->Ended();
  const size_t before = listener.Requests();
  std::thread again([&] { api.MoveRel({1, 0, 0, 0}, true); });
  again.join();
  EXPECT_EQ(listener.Requests(), before);
  EXPECT_EQ(listener.Lost(), 0);
}

TEST_F(ConnectionSessionTest, TheLinkCheckFindsAKilledControllerAndLeavesNoThread) {
  ini.WriteBool("Ortax6", "FakeThread", true);
  ASSERT_NO_FATAL_FAILURE(Connect(EmuFrontEnd::Pty, kIfaceSerialHandshake, "PE"));
  session->Connected(pars);
  ASSERT_TRUE(session->StartKeepAlive());
  EXPECT_TRUE(session->CheckLink());  // alive
  EXPECT_EQ(listener.Lost(), 0);

  emu->Kill();
  // A read from a worker fails: the session asks for the link check.
  std::thread worker([&] {
    TAxisVector p{};
    api.GetPos(p);
  });
  worker.join();
  ASSERT_TRUE(WaitUntil([&] { return listener.Count(TSessionRequest::CheckLink) > 0; }, 10000));

  EXPECT_FALSE(session->CheckLink());
  EXPECT_EQ(listener.Lost(), 1);
  EXPECT_FALSE(api.IsConnected());
  EXPECT_FALSE(session->KeepAliveRunning());
  EXPECT_EQ(api.Threads().Count(), 0u);
  // A later check finds nothing to check.
  EXPECT_TRUE(session->CheckLink());
  EXPECT_EQ(listener.Lost(), 1);
}

TEST_F(ConnectionSessionTest, ALostConnectionIsClosedAndReportedOverTcp) {
  ini.WriteBool("Ortax6", "FakeThread", true);
  ASSERT_NO_FATAL_FAILURE(Connect(EmuFrontEnd::Tcp, kIfaceEthernet, "PE"));
  session->Connected(pars);
  ASSERT_TRUE(session->StartKeepAlive());
  session->ConnectionLost();
  EXPECT_EQ(listener.Lost(), 1);
  EXPECT_FALSE(api.IsConnected());
  EXPECT_FALSE(session->KeepAliveRunning());
  EXPECT_EQ(api.Threads().Count(), 0u);
}

TEST_F(ConnectionSessionTest, DestroyingTheSessionStopsItsThreadAndItsCallback) {
  ini.WriteBool("Ortax6", "FakeThread", true);
  ASSERT_NO_FATAL_FAILURE(Connect(EmuFrontEnd::Pty, kIfaceSerialHandshake, "PE"));
  session->Connected(pars);
  ASSERT_TRUE(session->StartKeepAlive());
  session.reset();
  emu->Kill();
  TAxisVector p{};
  EXPECT_NE(api.GetPos(p), 0);
  EXPECT_EQ(listener.Requests(), 0u);
}

}  // namespace
}  // namespace ortax
