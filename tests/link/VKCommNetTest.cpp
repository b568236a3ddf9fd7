// The API object over the Ethernet front end (interface type 12) and the card
// front end (interface type 5) of the controller emulator: connect, move,
// positions, error-channel records in the protocol, and a pulled cable.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <vector>
#include <future>
#include <string>
#include <thread>

#include "link/VKComm.h"
#include "transport/if_PP.h"
#include "support/EmuProcess.h"

using namespace ortax;
using ortax::test::EmuFrontEnd;
using ortax::test::EmuProcess;

namespace {

// One front end of the emulator: how to start it, the interface type passed to Connect, the
// identity it plays and the controller type Connect must then report.
struct TNetCase {
  const char* name;
  EmuFrontEnd frontEnd;
  int32_t interfaceType;
  const char* identity;
  int32_t controllerType;
};

// The name field becomes the suffix of the test name through the lambda in
// INSTANTIATE_TEST_SUITE_P.
const TNetCase kCases[] = {
    {"Ethernet", EmuFrontEnd::Tcp, kIfaceEthernet, "PE", 9},
    {"Card", EmuFrontEnd::Card, kIfacePPCard, "PP", 8},
};

class VKCommNet : public ::testing::TestWithParam<TNetCase> {
 protected:
  // For TCP the address is host and port of the emulator's listener. For the card front end it is
  // the emulator's device path.
  int32_t Connect(EmuProcess& emu) {
    const TNetCase& c = GetParam();
    TConnectPars p;
    api.GetConnectPars(p);
    p.InterfaceType = c.interfaceType;
    if (c.frontEnd == EmuFrontEnd::Tcp) {
      p.ComName = "127.0.0.1:" + std::to_string(emu.port());
      p.BaudRate = 9600;  // a stored serial rate never names the TCP port
    } else {
      p.ComName = emu.path();
      p.BaudRate = 115200;
    }
    return api.Connect(p);
  }
  // Every line taken so far stays in `all`, so repeated calls, as in WaitForLog, can still find
  // earlier lines.
  std::string Log() {
    for (auto& l : api.Log().TakeProtLines()) all += l + "\n";
    return all;
  }

  TVantikControl api;
  std::string all;
};

// Waits until the protocol holds `text` (lines from listener threads arrive
// on their own time).
bool WaitForLog(const std::function<std::string()>& log, const std::string& text) {
  // At most 200 tries 25 ms apart, about 5 s, before giving up.
  for (int i = 0; i < 200; ++i) {
    if (log().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  return false;
}

}  // namespace

// The fourth axis stays 0 because the emulator has three axes. After the relative move {1,1,1,0},
// {1.5,-2,3,0} becomes {2.5,-1,4,0}.
TEST_P(VKCommNet, ConnectsMovesAndReportsControllerErrors) {
  const TNetCase& c = GetParam();
  EmuProcess emu(c.frontEnd, {"--axes", "3", "--identity", c.identity, "--speed", "0", "--cal-time", "0"});
  ASSERT_EQ(Connect(emu), 0) << Log();
  TConnectPars p;
  api.GetConnectPars(p);
  EXPECT_EQ(p.ControllerType, c.controllerType);
  EXPECT_EQ(p.AxisCount, 3);

  ASSERT_EQ(api.MoveAbs({1.5, -2, 3, 0}, true), 0) << Log();
  TAxisVector pos{};
  ASSERT_EQ(api.GetPos(pos), 0) << Log();
  EXPECT_EQ(pos, (TAxisVector{1.5, -2, 3, 0}));
  ASSERT_EQ(api.MoveRel({1, 1, 1, 0}, true), 0) << Log();
  ASSERT_EQ(api.GetPos(pos), 0) << Log();
  EXPECT_EQ(pos, (TAxisVector{2.5, -1, 4, 0}));

  // Asks the emulator through its control channel to send an error record unasked. The protocol
  // must then show it formatted as "Error channel: ".
  ASSERT_TRUE(emu.ControlOk("errorrecord 12 0"));
  EXPECT_TRUE(WaitForLog([this] { return Log(); }, "Error channel: ")) << Log();
  api.Disconnect();
}

TEST_P(VKCommNet, APulledCableEndsAWaitingMoveWithAResultCode) {
  const TNetCase& c = GetParam();
  // Speed 1 makes the 100-unit move slow enough to still be running when the emulator is killed
  // after 500 ms.
  EmuProcess emu(c.frontEnd, {"--axes", "3", "--identity", c.identity, "--speed", "1"});
  ASSERT_EQ(Connect(emu), 0) << Log();
  auto move = std::async(std::launch::async, [&] { return api.MoveRel({100, 0, 0, 0}, true); });
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  emu.Kill();
  // The 30 s limit separates an end caused by the lost line from one caused by the move's own
  // time-out.
  ASSERT_EQ(move.wait_for(std::chrono::seconds(30)), std::future_status::ready)
      << "the move ended by the hang-up, not by its time-out";
  const int32_t r = move.get();
  EXPECT_NE(r, 0);
  TAxisVector pos{};
  const int32_t after = api.GetPos(pos);
  // After the hang-up a further command reports a read or write error rather than success.
  EXPECT_TRUE(after == kErrRead || after == kErrWrite) << after;
  api.Disconnect();
}

INSTANTIATE_TEST_SUITE_P(FrontEnds, VKCommNet, ::testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

// The card: its run time sets the time base of its error records, and a
// card that stops reaches the application as WM_CONNECTIONLOST (1438).
TEST(VKCommCard, RunTimeShiftsErrorTimesAndAStoppedCardIsReported) {
  // The emulated card reports a run time of 100 hours, which makes TimeOffset nonzero after
  // connecting.
  EmuProcess emu(EmuFrontEnd::Card, {"--axes", "3", "--identity", "PP", "--speed", "0", "--rtime-hours", "100"});
  TVantikControl api;
  std::vector<int32_t> messages;
  std::mutex lock;
  api.SetNotifyCallback([&](int32_t message, const std::string&) {
    std::lock_guard<std::mutex> g(lock);
    messages.push_back(message);
  });
  TConnectPars p;
  api.GetConnectPars(p);
  p.InterfaceType = kIfacePPCard;
  p.ComName = emu.path();
  p.BaudRate = 115200;
  ASSERT_EQ(api.Connect(p), 0);
  EXPECT_NE(api.TimeOffset(), 0.0);

  // An error record stamped with the card's run time shows the PC's local
  // date and time of now.
  std::string text;
  // A record stamped 360000 s (100 h times 3600) matches the card's reported run time, so its time
  // should be the current local time.
  ASSERT_EQ(api.FormatErrorChannel("0\t0\t5\t" + std::to_string(100 * 3600) + "\t0", text), 0);
  std::tm shown{};
  // The time is the last tab-separated field. sscanf reads date and time and ignores the
  // milliseconds after the seconds.
  const size_t stamp = text.rfind('\t');
  ASSERT_NE(stamp, std::string::npos) << text;
  ASSERT_EQ(std::sscanf(text.c_str() + stamp + 1, "%d-%d-%d  %d:%d:%d", &shown.tm_year, &shown.tm_mon,
                        &shown.tm_mday, &shown.tm_hour, &shown.tm_min, &shown.tm_sec),
            6)
      << text;
  // The tm fields count years from 1900 and months from 0.
  shown.tm_year -= 1900;
  shown.tm_mon -= 1;
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // timegm applied to local fields gives local seconds as if they were UTC. They are compared with
  // now plus the UTC offset, allowing 120 s of slack.
  const long long localNow = static_cast<long long>(now) + local.tm_gmtoff;
  EXPECT_LT(std::llabs(static_cast<long long>(timegm(&shown)) - localNow), 120) << text;

  emu.Kill();
  bool reported = false;
  // Up to 400 ticks 25 ms apart, about 10 s. The list of messages is read under the lock because
  // the callback may add to it from another thread.
  for (int i = 0; i < 400 && !reported; ++i) {
    api.TimerTick(true);
    std::lock_guard<std::mutex> g(lock);
    reported = std::find(messages.begin(), messages.end(), kWmConnectionLost) != messages.end();
    if (!reported) std::this_thread::sleep_for(std::chrono::milliseconds(25));
  }
  EXPECT_TRUE(reported);
  api.Disconnect();
}
