// The input thread of the inputs and outputs page on a scripted API: the
// order and stops of a reading cycle, replies that do not parse, the bank,
// the log of problems, and stopping in the middle of a cycle.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>
#include <stdexcept>

#include "app/DAInputThread.h"
#include "link/ProcessMessages.h"
#include "link/VantikConfigFakeApi.h"

namespace ortax {
namespace {

// Answers the queries of a cycle from its fields; a call can be held inside
// until the test lets it go. Every call is recorded (under the lock).
class ScriptApi : public test::TRecordingApi {
 public:
  // M guards every field below and the recorded calls. Cv is signalled on each recorded call and
  // when GetSwitches enters.
  std::mutex M;
  std::condition_variable Cv;
  // The upper bank word differs from the lower one, so a reading shows which bank was read.
  int32_t DigitalResult = 0, DigitalWord = 0x0005, DigitalWordE = 0x8001;
  int32_t SwitchResult = 0, SwitchWord = 0x0101;
  std::string StopReply = "1\r", PT100Reply = "108.5 Ohm\r";
  int32_t StopResult = 0, PT100Result = 0;
  // Channel to {result, value}. GetAnalogInput answers any channel not listed with result 4007 and
  // value 0.
  std::map<int32_t, std::pair<int32_t, int32_t>> Analog{
      {5, {0, 2048}}, {6, {0, 1023}}, {7, {0, 512}}, {8, {0, 0}}, {9, {0, 100}}, {10, {0, 0x1A2}}};
  bool HoldSwitches = false;  // GetSwitches waits inside while set
  bool InsideSwitches = false;
  bool ThrowInSwitches = false;

  // Type 9 yields CurrentGeneration true in the first test, and type 6 yields false in the failure
  // cases.
  ScriptApi() { ConnectPars.ControllerType = 9; }

  // The list is swapped out, so each call returns only what was recorded since the previous one.
  std::vector<std::string> TakeCalls() {
    std::lock_guard<std::mutex> g(M);
    std::vector<std::string> c;
    c.swap(Calls);
    return c;
  }
  template <class Pred>
  void WaitFor(Pred pred) {
    std::unique_lock<std::mutex> g(M);
    Cv.wait(g, pred);
  }
  void Release() {
    std::lock_guard<std::mutex> g(M);
    HoldSwitches = false;
    Cv.notify_all();
  }

  int32_t GetDigitalInputs(int32_t& n) override { return Answer("GetDigitalInputs", {}, DigitalResult, DigitalWord, n); }
  int32_t GetDigitalInputsE(int32_t& n) override {
    return Answer("GetDigitalInputsE", {}, DigitalResult, DigitalWordE, n);
  }
  // InsideSwitches plus the notify tells a waiting test that the thread is now held here. M is
  // released before Answer, because Answer takes M again through Call.
  int32_t GetSwitches(int32_t& n) override {
    std::unique_lock<std::mutex> g(M);
    InsideSwitches = true;
    Cv.notify_all();
    Cv.wait(g, [this] { return !HoldSwitches; });
    InsideSwitches = false;
    g.unlock();
    // The throw comes before Answer, so a throwing GetSwitches is never recorded.
    if (ThrowInSwitches) throw std::runtime_error("the model broke");
    return Answer("GetSwitches", {}, SwitchResult, SwitchWord, n);
  }
  int32_t GetAnalogInput(int32_t channel, int32_t& value) override {
    const auto a = Analog.count(channel) ? Analog[channel] : std::pair<int32_t, int32_t>{4007, 0};
    return Answer("GetAnalogInput", {test::FakeTxt(channel)}, a.first, a.second, value);
  }
  // The call is recorded first, then the reply is chosen under M. "?stopstatus\r" gets StopReply,
  // and every other command gets the PT100 reply.
  int32_t SendString(const std::string& command, std::string& reply, bool readReply, int32_t timeoutMs) override {
    Call("SendString", {test::FakeTxt(command), test::FakeTxt(readReply), test::FakeTxt(timeoutMs)});
    std::lock_guard<std::mutex> g(M);
    if (command == "?stopstatus\r") {
      reply = StopReply;
      return StopResult;
    }
    reply = PT100Reply;
    return PT100Result;
  }

 protected:
  int32_t Call(const char* name, std::initializer_list<std::string> args) override {
    std::lock_guard<std::mutex> g(M);
    const int32_t r = TRecordingApi::Call(name, args);
    Cv.notify_all();
    return r;
  }

 private:
  // out is written only on result 0. On failure the caller's variable keeps what it held.
  int32_t Answer(const char* name, std::initializer_list<std::string> args, int32_t result, int32_t value,
                 int32_t& out) {
    Call(name, args);
    if (result == 0) out = value;
    return result;
  }
};

// Runs one cycle synchronously on the calling thread, without the thread object, so calls and
// results can be checked directly.
TDAReading Cycle(ScriptApi& api, bool high, std::vector<std::string>* problems = nullptr) {
  TDAReading r;
  std::vector<std::string> p;
  TDAInputThread::ReadCycle(api, high, nullptr, r, p);
  if (problems) *problems = p;
  return r;
}

// The expected order is digital inputs, switches, stop status, analogue 6 to 9, then channel 10,
// channel 5 and the PT100 text. AnalogRaw takes channels 6 to 9, PT100Raw channel 10 (0x1A2) and
// MotorRaw channel 5 (2048). The PT100 text loses its "\r".
TEST(DAInputThread, ACycleReadsEveryValueInItsOrder) {
  ScriptApi api;
  std::vector<std::string> problems;
  const TDAReading r = Cycle(api, false, &problems);
  EXPECT_EQ(api.TakeCalls(), (std::vector<std::string>{
                                 "GetDigitalInputs()", "GetSwitches()", "SendString(\"?stopstatus\r\", 1, 100)",
                                 "GetAnalogInput(6)", "GetAnalogInput(7)", "GetAnalogInput(8)", "GetAnalogInput(9)",
                                 "GetAnalogInput(10)", "GetAnalogInput(5)", "SendString(\"?pt100res\r\", 1, 100)"}));
  EXPECT_TRUE(problems.empty());
  EXPECT_FALSE(r.High);
  EXPECT_TRUE(r.CurrentGeneration);
  EXPECT_EQ(r.Digital, TReadState::Ok);
  EXPECT_EQ(r.DigitalWord, 0x0005);
  EXPECT_EQ(r.Switches, TReadState::Ok);
  EXPECT_EQ(r.SwitchWord, 0x0101);
  EXPECT_EQ(r.Stop, TReadState::Ok);
  EXPECT_EQ(r.StopStatus, 1);
  EXPECT_EQ(r.Analog, (std::array<TReadState, 4>{TReadState::Ok, TReadState::Ok, TReadState::Ok, TReadState::Ok}));
  EXPECT_EQ(r.AnalogRaw, (std::array<int32_t, 4>{1023, 512, 0, 100}));
  EXPECT_EQ(r.PT100, TReadState::Ok);
  EXPECT_EQ(r.PT100Raw, 0x1A2);
  EXPECT_EQ(r.Motor, TReadState::Ok);
  EXPECT_EQ(r.MotorRaw, 2048);
  EXPECT_EQ(r.PT100Res, TReadState::Ok);
  EXPECT_EQ(r.PT100Text, "108.5 Ohm");

  // The upper bank reads the extended inputs.
  const TDAReading high = Cycle(api, true);
  // With the upper bank the cycle starts with the extended inputs, and DigitalWord takes their
  // word 0x8001.
  EXPECT_EQ(api.TakeCalls().front(), "GetDigitalInputsE()");
  EXPECT_TRUE(high.High);
  EXPECT_EQ(high.DigitalWord, 0x8001);
}

// A fresh api per case. The cases show kErrException and unparsable text giving Unparsed plus one
// problem each, while kErrRead gives None and no problem. An analogue failure skips the remaining
// channels 6 to 9 but not PT100. A failure on channel 10 skips the motor voltage and the PT100
// text.
TEST(DAInputThread, FailuresAndRepliesThatDoNotParseEndTheirStepOnly) {
  using S = TReadState;
  struct Case {
    const char* name;
    std::function<void(ScriptApi&)> script;
    std::function<void(const TDAReading&)> check;
    std::vector<std::string> notAsked;
    size_t problems;
  } cases[] = {
      {"not connected: nothing is asked",
       [](ScriptApi& a) { a.Connected = false; },
       [](const TDAReading& r) {
         EXPECT_EQ(r.Digital, S::None);
         EXPECT_EQ(r.PT100Res, S::None);
       },
       {"GetDigitalInputs()", "GetSwitches()", "GetAnalogInput(6)"}, 0},
      {"model 6 has no analogue inputs 6..9",
       [](ScriptApi& a) { a.ConnectPars.ControllerType = 6; },
       [](const TDAReading& r) {
         EXPECT_EQ(r.Analog[0], S::None);
         EXPECT_EQ(r.PT100, S::Ok);
         EXPECT_EQ(r.Motor, S::Ok);
         EXPECT_FALSE(r.CurrentGeneration);
       },
       {"GetAnalogInput(6)", "GetAnalogInput(9)"}, 0},
      {"channel 7 does not parse: \"?\" there, 8 and 9 not asked",
       [](ScriptApi& a) { a.Analog[7] = {kErrException, 0}; },
       [](const TDAReading& r) {
         EXPECT_EQ(r.Analog, (std::array<S, 4>{S::Ok, S::Unparsed, S::None, S::None}));
         EXPECT_EQ(r.PT100, S::Ok);
       },
       {"GetAnalogInput(8)", "GetAnalogInput(9)"}, 1},
      {"the PT100 channel times out: no motor voltage",
       [](ScriptApi& a) { a.Analog[10] = {kErrRead, 0}; },
       [](const TDAReading& r) {
         EXPECT_EQ(r.PT100, S::None);
         EXPECT_EQ(r.Motor, S::None);
         EXPECT_EQ(r.PT100Res, S::None);
       },
       {"GetAnalogInput(5)", "SendString(\"?pt100res\r\", 1, 100)"}, 0},
      {"a stop status that is no number, and the cycle goes on",
       [](ScriptApi& a) { a.StopReply = "abc\r"; },
       [](const TDAReading& r) {
         EXPECT_EQ(r.Stop, S::Unparsed);
         EXPECT_EQ(r.Analog[3], S::Ok);
         EXPECT_EQ(r.PT100Res, S::Ok);
       },
       {}, 1},
      {"an empty stop status shows nothing",
       [](ScriptApi& a) { a.StopReply = "\r"; }, [](const TDAReading& r) { EXPECT_EQ(r.Stop, S::None); }, {}, 0},
      {"a PT100 text that is an error",
       [](ScriptApi& a) { a.PT100Reply = "ERR 5\r"; },
       [](const TDAReading& r) { EXPECT_EQ(r.PT100Res, S::Unparsed); }, {}, 1},
      {"digital inputs and switches that do not parse",
       [](ScriptApi& a) {
         a.DigitalResult = kErrException;
         a.SwitchResult = kErrException;
       },
       [](const TDAReading& r) {
         EXPECT_EQ(r.Digital, S::Unparsed);
         EXPECT_EQ(r.Switches, S::Unparsed);
         EXPECT_EQ(r.Stop, S::Ok);
       },
       {}, 2},
      {"failed stop-status and PT100 text queries keep what is shown",
       [](ScriptApi& a) {
         a.StopResult = kErrRead;
         a.PT100Result = kErrRead;
       },
       [](const TDAReading& r) {
         EXPECT_EQ(r.Stop, S::None);
         EXPECT_EQ(r.PT100Res, S::None);
       },
       {}, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScriptApi api;
    c.script(api);
    std::vector<std::string> problems;
    c.check(Cycle(api, false, &problems));
    const std::vector<std::string> calls = api.TakeCalls();
    // A step that was skipped leaves no recorded call.
    for (const std::string& call : c.notAsked) EXPECT_EQ(std::count(calls.begin(), calls.end(), call), 0) << call;
    EXPECT_EQ(problems.size(), c.problems);
  }
}

// Readings and log lines the callbacks received.
struct Received {
  std::mutex M;
  std::condition_variable Cv;
  std::vector<TDAReading> Readings;
  std::vector<std::string> Log;
  // Each reading is stored under M and wakes WaitFor. Log lines are stored without a notify, so
  // tests read them only after Stop.
  TDAInputThread::TReadingProc Proc() {
    return [this](TDAReading r) {
      std::lock_guard<std::mutex> g(M);
      Readings.push_back(std::move(r));
      Cv.notify_all();
    };
  }
  TDAInputThread::TLogProc LogProc() {
    return [this](const std::string& line) {
      std::lock_guard<std::mutex> g(M);
      Log.push_back(line);
    };
  }
  template <class Pred>
  void WaitFor(Pred pred) {
    std::unique_lock<std::mutex> g(M);
    Cv.wait(g, pred);
  }
};

// The fifth constructor argument, 42, comes back as the Serial of the readings.
TEST(DAInputThread, HandsReadingsWithItsSerialAndFollowsTheBank) {
  ScriptApi api;
  Received got;
  TDAInputThread t(api, got.Proc(), got.LogProc(), 1, 42);
  got.WaitFor([&] { return !got.Readings.empty(); });
  // The bank switch takes effect in a later cycle, so the test waits until a reading reports High.
  t.SetHigh(true);
  got.WaitFor([&] { return got.Readings.back().High; });
  t.Stop();
  EXPECT_TRUE(t.Finished());
  std::lock_guard<std::mutex> g(got.M);
  EXPECT_EQ(got.Readings.front().Serial, 42u);
  EXPECT_FALSE(got.Readings.front().High);
  EXPECT_EQ(got.Readings.front().DigitalWord, 0x0005);
  EXPECT_EQ(got.Readings.back().DigitalWord, 0x8001);
  EXPECT_TRUE(got.Log.empty());
}

// A bad stop reply over at least three cycles is logged once. A good reply clears the state, and
// the next bad one is logged again. Two more bad cycles add nothing, which makes two lines in all.
TEST(DAInputThread, AProblemIsLoggedWhenItBeginsNotInEveryCycle) {
  ScriptApi api;
  {
    // The thread reads StopReply under M, so changes are made under the lock.
    std::lock_guard<std::mutex> g(api.M);
    api.StopReply = "abc\r";
  }
  Received got;
  TDAInputThread t(api, got.Proc(), got.LogProc(), 1);
  got.WaitFor([&] { return got.Readings.size() >= 3; });
  {
    std::lock_guard<std::mutex> g(api.M);
    api.StopReply = "0\r";
  }
  got.WaitFor([&] { return got.Readings.back().Stop == TReadState::Ok; });
  {
    std::lock_guard<std::mutex> g(api.M);
    api.StopReply = "abc\r";
  }
  got.WaitFor([&] { return got.Readings.back().Stop == TReadState::Unparsed; });
  const size_t seen = got.Readings.size();
  got.WaitFor([&] { return got.Readings.size() >= seen + 2; });
  t.Stop();
  std::lock_guard<std::mutex> g(got.M);
  ASSERT_EQ(got.Log.size(), 2u);
  EXPECT_NE(got.Log[0].find("stop status"), std::string::npos);
  EXPECT_NE(got.Log[0].find("\"abc\""), std::string::npos);
}

TEST(DAInputThread, StopInTheMiddleOfACycleServesTheWindowsAndDeliversNothingMore) {
  ScriptApi api;
  // Set before the thread starts, so the first cycle blocks inside GetSwitches. TakeCalls then
  // drops the GetDigitalInputs call before it.
  api.HoldSwitches = true;
  Received got;
  TDAInputThread t(api, got.Proc(), got.LogProc(), 1);
  api.WaitFor([&] { return api.InsideSwitches; });
  api.TakeCalls();
  // The held query returns only after the stopping thread has served its
  // windows a few times: a stop that waited without doing so would hang.
  std::atomic<int> pumped{0};
  // The callback counts the pumps that Stop performs while waiting and releases the held query on
  // the third.
  SetProcessMessagesProc([&] {
    if (++pumped == 3) api.Release();
  });
  t.Stop();
  // Cleared so that no later pump calls into this test's locals.
  SetProcessMessagesProc(nullptr);
  EXPECT_TRUE(t.Finished());
  EXPECT_GE(pumped.load(), 3);
  // The cycle ended after the query in progress; its reading was not handed on.
  EXPECT_EQ(api.TakeCalls(), std::vector<std::string>{"GetSwitches()"});
  std::lock_guard<std::mutex> g(got.M);
  EXPECT_TRUE(got.Readings.empty());
}

// The exception recurs every cycle, yet the log holds only its first occurrence. The reading still
// carries the digital inputs read before the throw.
TEST(DAInputThread, AnExceptionInACycleStaysInTheThread) {
  ScriptApi api;
  api.ThrowInSwitches = true;
  Received got;
  TDAInputThread t(api, got.Proc(), got.LogProc(), 1);
  got.WaitFor([&] { return got.Readings.size() >= 2; });
  t.Stop();
  std::lock_guard<std::mutex> g(got.M);
  // What was read before the exception is still handed on.
  EXPECT_EQ(got.Readings[0].Digital, TReadState::Ok);
  EXPECT_EQ(got.Readings[0].Switches, TReadState::None);
  ASSERT_EQ(got.Log.size(), 1u);
  EXPECT_NE(got.Log[0].find("the model broke"), std::string::npos);
}

TEST(DAInputThread, StopWakesTheLongPause) {
  ScriptApi api;
  Received got;
  // The pause is an hour long, so Stop has to wake it for the test to end. A second Stop must be
  // harmless, and exactly one cycle ran.
  TDAInputThread t(api, got.Proc(), got.LogProc(), 3600 * 1000);
  got.WaitFor([&] { return !got.Readings.empty(); });
  t.Stop();
  EXPECT_TRUE(t.Finished());
  t.Stop();
  EXPECT_EQ(t.Cycles(), 1u);
}

}  // namespace
}  // namespace ortax
