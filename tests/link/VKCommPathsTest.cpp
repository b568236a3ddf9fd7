// Paths of the API object that the operator's program relies on beyond the
// everyday commands: the main thread keeps its events flowing while it waits,
// a fast disconnect during a move, the old-controller fallback at connect,
// and blocks of data copied back through the command thread.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "link/VKComm.h"
#include "support/EmuProcess.h"

using namespace ortax;
using ortax::test::EmuProcess;

namespace {

int32_t ConnectTo(TVantikControl& api, const std::string& device) {
  TConnectPars p;
  api.GetConnectPars(p);
  p.InterfaceType = kIfaceSerial;
  p.ComName = device;
  p.BaudRate = 115200;
  return api.Connect(p);
}

// A message pump for the main thread that only counts its runs. The hook is
// process-wide: it is taken out again at the end so that later tests run
// with the built-in pump.
struct TPumpHook {
  static inline std::atomic<int> pumped{0};
  TVantikControl& api;
  explicit TPumpHook(TVantikControl& a) : api(a) {
    pumped = 0;
    api.SetProcessMessagesProc([] { ++pumped; });
  }
  ~TPumpHook() { api.SetProcessMessagesProc({}); }
  TPumpHook(const TPumpHook&) = delete;
  TPumpHook& operator=(const TPumpHook&) = delete;
};

std::string AllLines(TVantikControl& api) {
  std::string s;
  for (const auto& l : api.Log().TakeProtLines()) s += l + "\n";
  return s;
}

}  // namespace

TEST(VKCommPaths, TheMainThreadPumpsItsEventsWhileACommandWaits) {
  EmuProcess emu({"--axes", "4", "--version", "Vers:VK4-TEST", "--speed", "20"});
  TVantikControl api;  // created here: this thread is the main thread
  TPumpHook hook(api);
  std::atomic<int>& pumped = TPumpHook::pumped;
  ASSERT_EQ(ConnectTo(api, emu.path()), 0) << AllLines(api);
  pumped = 0;
  ASSERT_EQ(api.MoveRel({10, 0, 0, 0}, true), 0) << AllLines(api);  // about half a second
  EXPECT_GT(pumped.load(), 5) << "the hook ran again and again during the move";

  // Another thread's call waits without pumping.
  pumped = 0;
  std::thread other([&] { api.MoveRel({-10, 0, 0, 0}, true); });
  other.join();
  EXPECT_EQ(pumped.load(), 0);
  api.Disconnect();
}

TEST(VKCommPaths, TheWindowsThreadAndAWorkerThreadQueryTogetherDuringAMove) {
  // The main thread with a pump hands its queries to the command thread;
  // another thread runs its own on the line that the waiting move lends.
  // Both get answers while the move runs, and the stop ends it.
  EmuProcess emu({"--axes", "4", "--version", "Vers:VK4-TEST", "--speed", "5"});
  TVantikControl api;
  TPumpHook hook(api);
  ASSERT_EQ(ConnectTo(api, emu.path()), 0) << AllLines(api);
  auto move = std::async(std::launch::async, [&] { return api.MoveRel({100, 0, 0, 0}, true); });
  TAxisVector pos{};
  for (int i = 0; i < 200 && pos[0] == 0; ++i) {
    ASSERT_EQ(api.GetPos(pos), 0);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_GT(pos[0], 0) << "the move started";

  auto worker = std::async(std::launch::async, [&] {
    TAxisVector p{};
    double last = 0;
    for (int i = 0; i < 300; ++i) {
      if (api.GetPos(p) != 0 || p[0] < last) return false;
      last = p[0];
    }
    return true;
  });
  for (int i = 0; i < 30; ++i) {
    TAxisVector p{};
    ASSERT_EQ(api.GetPos(p), 0) << AllLines(api);
    EXPECT_GE(p[0], pos[0]);
    EXPECT_LT(p[0], 100);
    pos = p;
  }
  ASSERT_EQ(worker.wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_TRUE(worker.get()) << AllLines(api);
  EXPECT_EQ(move.wait_for(std::chrono::milliseconds(0)), std::future_status::timeout);

  const auto stopAt = std::chrono::steady_clock::now();
  EXPECT_EQ(api.StopAxes(), 0);
  ASSERT_EQ(move.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_LT(std::chrono::steady_clock::now() - stopAt, std::chrono::seconds(1)) << "Stop ends the move at once";
  move.get();
  api.Disconnect();
}

TEST(VKCommPaths, FastDisconnectDuringAMoveEndsEverything) {
  EmuProcess emu({"--axes", "4", "--version", "Vers:VK4-TEST", "--speed", "1"});
  TVantikControl api;
  ASSERT_EQ(ConnectTo(api, emu.path()), 0) << AllLines(api);
  auto move = std::async(std::launch::async, [&] { return api.MoveRel({100, 0, 0, 0}, true); });
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  EXPECT_EQ(api.DisconnectEx(), 0);
  EXPECT_FALSE(api.IsConnected());
  ASSERT_EQ(move.wait_for(std::chrono::seconds(10)), std::future_status::ready);
  EXPECT_EQ(move.get(), kErrAborted);
  // The device is free again: a new connection works.
  ASSERT_EQ(ConnectTo(api, emu.path()), 0) << AllLines(api);
  api.Disconnect();
}

TEST(VKCommPaths, OldControllerFallbackReachesTheOlderFamily) {
  // "?ver" answers "ERR"; the old protocol's probe answers the version, so
  // the older family's model takes over and moves with the "U" commands.
  EmuProcess emu({"--axes", "3", "--version", "Vers:VK3-OLD", "--protocol", "U", "--speed", "0"});
  TVantikControl api;
  ASSERT_EQ(ConnectTo(api, emu.path()), 0) << AllLines(api);
  TConnectPars p;
  api.GetConnectPars(p);
  EXPECT_EQ(p.NewCommandSet, 0);
  EXPECT_EQ(p.ControllerType, 2);
  EXPECT_EQ(p.AxisCount, 3);
  ASSERT_EQ(api.MoveAbs({1.5, 2, 3, 0}, true), 0) << AllLines(api);
  TAxisVector pos{};
  ASSERT_EQ(api.GetPos(pos), 0) << AllLines(api);
  EXPECT_EQ(pos, (TAxisVector{1.5, 2, 3, 0}));
  api.Disconnect();
}

TEST(VKCommPaths, DataBlocksComeBackThroughTheCommandThread) {
  EmuProcess emu({"--axes", "4", "--version", "Vers:VK4-TEST", "--det", "14336"});
  TVantikControl api;
  ASSERT_EQ(ConnectTo(api, emu.path()), 0) << AllLines(api);

  uint8_t block[4096] = {};
  int32_t count = 0;
  ASSERT_EQ(api.GetConfig(block, sizeof block, count), 0) << AllLines(api);
  ASSERT_GE(count, 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(block) + count - 3, 3), "END");

  ASSERT_EQ(api.SetVel({12, 12, 12, 12}), 0);
  ASSERT_EQ(api.ReadControlPars(), 0) << AllLines(api);
  TControlPars pars{};
  api.GetControlPars(pars);
  const double vel = pars.Axis[0].Vel;  // packed field: copy first
  EXPECT_GT(vel, 0);
  api.Disconnect();
}
