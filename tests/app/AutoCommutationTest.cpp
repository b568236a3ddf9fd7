// Auto-commutation against a scripted controller and a fake clock: the
// poll limit, the one-axis and several-axis steps, the checks before it,
// and the autostatus mode around it.
#include <gtest/gtest.h>

#include <deque>
#include <map>

#include "app/AutoCommutation.h"
#include "support/WaitUntil.h"
#include "link/VKComm.h"
#include "app/VkHandler.h"
#include "support/EmuProcess.h"
#include "support/TempDir.h"

namespace ortax {
namespace {

// Answers each keyword from its script; the last answer repeats. Every
// command and query goes into Log in order.
class ScriptedLink : public TAutoKommLink {
 public:
  std::map<std::string, std::deque<std::string>> Script;
  std::map<std::string, int32_t> Failing;  // keyword -> result code
  std::vector<std::string> Log;

  int32_t Send(const std::string& command) override {
    Log.push_back("send " + command);
    return 0;
  }
  int32_t Query(const std::string& keyword, std::string& reply, int32_t timeoutMs) override {
    Log.push_back("ask " + keyword + " " + std::to_string(timeoutMs));
    reply.clear();
    if (auto f = Failing.find(keyword); f != Failing.end()) return f->second;
    auto& answers = Script[keyword];
    if (!answers.empty()) {
      reply = answers.front();
      if (answers.size() > 1) answers.pop_front();
    }
    return 0;
  }
  std::vector<std::string> Sends() const {
    std::vector<std::string> out;
    for (const auto& l : Log) {
      if (l.rfind("send ", 0) == 0) out.push_back(l.substr(5));
    }
    return out;
  }
  int Asked(const std::string& keyword) const {
    int n = 0;
    for (const auto& l : Log) n += l.rfind("ask " + keyword + " ", 0) == 0;
    return n;
  }
};

struct FakeClock {
  std::vector<int32_t> Sleeps;
  std::function<void(int32_t)> Sleep() {
    return [this](int32_t ms) { Sleeps.push_back(ms); };
  }
};

TEST(AutoCommutation, ControllerThatNeverAnswersOneStopsAfterThirtyPolls) {
  ScriptedLink link;
  link.Script["sysstat"] = {"6 6 6 6"};
  link.Script["autostatus"] = {"1"};
  link.Script["autokomm x"] = {"0"};
  FakeClock clock;
  TAutoCommutation ak(link, {1, 0, 0, 0}, 4);
  ak.Sleep = clock.Sleep();

  const TAutoKommResult r = ak.Run();
  EXPECT_EQ(r.End, TAutoKommEnd::TimeOut);
  EXPECT_EQ(r.StatusText, 702);
  EXPECT_EQ(r.Step, 1);
  EXPECT_EQ(link.Asked("autokomm x"), 30);
  EXPECT_EQ(clock.Sleeps, std::vector<int32_t>(30, 500));
  EXPECT_EQ(link.Sends(), (std::vector<std::string>{"!autostatus 0", "!autokomm x", "!autostatus 1"}));
  EXPECT_NE(std::find(link.Log.begin(), link.Log.end(), "ask autostatus 5000"), link.Log.end());
  EXPECT_NE(std::find(link.Log.begin(), link.Log.end(), "ask autokomm x 1000"), link.Log.end());
  // The states are read again after the time-out.
  EXPECT_EQ(link.Asked("sysstat"), 2);
  EXPECT_TRUE(r.Readiness.Ok);
}

TEST(AutoCommutation, StepsRunInOrderOneAxisThenSeveral) {
  ScriptedLink link;
  // Before; Z commutating; X and Y commutating; X and Y done; afterwards.
  link.Script["sysstat"] = {"6 6 3", "4 4 6", "6 5 6"};
  link.Script["autostatus"] = {"1"};
  link.Script["autokomm z"] = {"0", "0", "1"};
  link.Script["statusaxis"] = {"MM@-.", "@A@-."};
  FakeClock clock;
  std::vector<int32_t> status;
  // Step 3 names only the A axis, which this controller lacks.
  TAutoCommutation ak(link, {4, 3, 8, 0}, 3);
  ak.Sleep = clock.Sleep();
  ak.OnStatus = [&](int32_t text) { status.push_back(text); };

  const TAutoKommResult r = ak.Run();
  EXPECT_EQ(r.End, TAutoKommEnd::Done);
  EXPECT_EQ(r.StatusText, 704);
  EXPECT_EQ(status, std::vector<int32_t>{703});
  EXPECT_EQ(link.Sends(), (std::vector<std::string>{"!autostatus 0", "!autokomm z", "!autokomm x", "!autokomm y",
                                                     "!autostatus 1"}));
  EXPECT_EQ(link.Asked("autokomm z"), 3);
  EXPECT_EQ(link.Asked("statusaxis"), 2);
  EXPECT_EQ(clock.Sleeps.size(), 5u);
}

TEST(AutoCommutation, AxesThatFallIntoAnErrorAreNotDone) {
  ScriptedLink link;
  link.Script["sysstat"] = {"6 6 6 6", "6 10 6 6"};
  link.Script["autostatus"] = {"0"};
  link.Script["statusaxis"] = {"@@@@."};
  FakeClock clock;
  TAutoCommutation ak(link, {3, 0, 0, 0}, 4);
  ak.Sleep = clock.Sleep();

  const TAutoKommResult r = ak.Run();
  EXPECT_EQ(r.End, TAutoKommEnd::TimeOut);
  EXPECT_EQ(link.Asked("statusaxis"), 30);
  EXPECT_FALSE(r.Readiness.Ok);
  EXPECT_EQ(r.Readiness.StatusText, 714);
  EXPECT_EQ(r.Readiness.Axis, 1);
  // The mode was off before: it is left off.
  EXPECT_EQ(link.Sends(), (std::vector<std::string>{"!autostatus 0", "!autokomm x", "!autokomm y"}));
}

TEST(AutoCommutation, StatesBeforeTheStartStopItWithoutACommand) {
  struct Case {
    const char* states;
    int32_t axisCount;
    TAutoKommEnd end;
    int32_t status;
    int32_t axis;
    uint8_t state;
  };
  for (const Case& c : {
           Case{"0 6 6 6", 4, TAutoKommEnd::BadState, 701, 0, 0},
           Case{"6 16 6 6", 4, TAutoKommEnd::BadState, 701, 1, 16},
           Case{"6 6 0 6", 4, TAutoKommEnd::Done, 704, -1, 0},  // Z is not checked
           Case{"6 0", 1, TAutoKommEnd::Done, 704, -1, 0},       // nor Y with one axis
           Case{"1 6 6 6", 4, TAutoKommEnd::NotReady, 701, -1, 0},
           Case{"6 12 6 6", 4, TAutoKommEnd::NotReady, 714, -1, 0},
           Case{"6 6 13 6", 4, TAutoKommEnd::NotReady, 713, -1, 0},
           Case{"", 4, TAutoKommEnd::BadState, 701, 0, 16},  // states unreadable
       }) {
    SCOPED_TRACE(c.states);
    ScriptedLink link;
    link.Script["sysstat"] = {c.states};
    link.Script["autostatus"] = {"1"};
    link.Script["autokomm x"] = {"1"};
    FakeClock clock;
    TAutoCommutation ak(link, {1, 0, 0, 0}, c.axisCount);
    ak.Sleep = clock.Sleep();
    const TAutoKommResult r = ak.Run();
    EXPECT_EQ(r.End, c.end);
    EXPECT_EQ(r.StatusText, c.status);
    if (c.end == TAutoKommEnd::BadState) {
      EXPECT_EQ(r.Axis, c.axis);
      EXPECT_EQ(r.State, c.state);
    }
    if (c.end != TAutoKommEnd::Done) {
      EXPECT_TRUE(link.Sends().empty());
      EXPECT_TRUE(clock.Sleeps.empty());
    }
    if (c.end == TAutoKommEnd::NotReady) {
      EXPECT_EQ(r.Readiness.StatusText, c.status);
    }
  }

  ScriptedLink failing;
  failing.Failing["sysstat"] = 4006;
  TAutoCommutation ak(failing, {1, 0, 0, 0}, 4);
  ak.Sleep = [](int32_t) {};
  EXPECT_EQ(ak.Run().End, TAutoKommEnd::BadState);
  EXPECT_TRUE(failing.Sends().empty());
}

// The lines the emulator received, one a line.
std::string Received(const std::string& logFile) {
  const std::string text = test::ReadFileBytes(logFile);
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(pos, end - pos);
    if (const size_t at = line.find(" rx "); at != std::string::npos) out += line.substr(at + 4) + "\n";
    pos = end + 1;
  }
  return out;
}

// The commands through the application's wrapper reach the emulator, the
// several-axis step waits for the commutation to settle, and the autostatus
// mode is back afterwards, so a waiting move still sees its end-of-move line.
TEST(AutoCommutationEmu, CommutatesThroughTheWrapperAndLeavesMovesWorking) {
  test::TempDir dir;
  const std::string log = dir.file("emu.log");
  test::EmuProcess emu({"--axes", "3", "--settle", "400", "--speed", "0", "--log", log});
  TVantikControl api;
  TConnectPars p;
  api.GetConnectPars(p);
  p.InterfaceType = kIfaceSerial;
  p.ComName = emu.path();
  p.BaudRate = 115200;
  p.Demo = 0;
  ASSERT_EQ(api.Connect(p), 0);
  // A lost end-of-move line shows as a failure, not as a long wait.
  ASSERT_EQ(api.SetCommandTimeout(1000, 5000, 5000), 0);

  TVkHandler handler;
  handler.SetControl(&api);
  TVkHandlerAutoKommLink link(handler);
  TAutoCommutation ak(link, {1, 6, 0, 0}, 3);
  ak.PollIntervalMs = 100;
  const TAutoKommResult r = ak.Run();
  EXPECT_EQ(r.End, TAutoKommEnd::Done) << r.StatusText;

  // The emulator logs each line as it takes it; the last one may still be
  // on its way.
  const auto inOrder = [&](const std::string& rx) {
    size_t at = 0;
    for (const char* expected : {"?autostatus", "!autostatus 0", "!autokomm x", "?autokomm x", "!autokomm y",
                                 "!autokomm z", "?statusaxis", "?sysstat", "!autostatus 1"}) {
      at = rx.find(expected, at);
      if (at == std::string::npos) return false;
    }
    return true;
  };
  EXPECT_TRUE(test::WaitUntil([&] { return inOrder(Received(log)); }, 10000)) << Received(log);

  TAxisVector target{1, 0, 0, 0};
  EXPECT_EQ(api.MoveRel(target, true), 0);
  api.Disconnect();
}

}  // namespace
}  // namespace ortax
