// A scripted API and a recording host for running programs without a
// controller: every command is recorded (as the recording API writes it),
// positions follow the moves, inputs and answers are set by the test.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "automation/ProgThread.h"
#include "link/VantikConfigFakeApi.h"

namespace ortax::test {

// Every call goes through Call under the mutex, so its record keeps the order in which calls
// arrived. Move calls first set the simulated position to their target and only then are recorded.
// The position therefore follows even a move whose result code is an error.
class TScriptApi : public TFakeApiBase {
 public:
  TScriptApi() { AxisCount = 3; }
  using TFakeApiBase::MoveAbs;
  using TFakeApiBase::MoveRel;

  // Atomic so the test thread can change the inputs while the interpreter thread reads them.
  std::atomic<int32_t> Inputs{0};
  // Looked up by the exact command string; a command with no entry gets an empty reply.
  std::map<std::string, std::string> Answers;  // query -> answer
  bool AxesStop = true;                        // WaitForAxisStop sees the axes stopped

  // Filters the recorded calls to those starting with "Move", in call order.
  std::vector<std::string> Moves() {
    std::lock_guard<std::mutex> l(m_);
    std::vector<std::string> out;
    for (const auto& c : Calls)
      if (c.rfind("Move", 0) == 0) out.push_back(c);
    return out;
  }
  std::vector<std::string> AllCalls() {
    std::lock_guard<std::mutex> l(m_);
    return Calls;
  }
  TAxisVector Pos() {
    std::lock_guard<std::mutex> l(m_);
    return pos_;
  }

  int32_t MoveAbs(const TAxisVector& v, bool wait) override {
    Set(v);
    return Call("MoveAbs", {FakeTxt(v), FakeTxt(wait)});
  }
  // Adds all four components to the current simulated position.
  int32_t MoveRel(const TAxisVector& v, bool wait) override {
    TAxisVector t = Pos();
    for (size_t i = 0; i < 4; ++i) t[i] += v[i];
    Set(t);
    return Call("MoveRel", {FakeTxt(v), FakeTxt(wait)});
  }
  // An axis outside 1..4 leaves the position as it was, but the call is still recorded.
  int32_t MoveAbsSingleAxis(int32_t axis, double value, bool wait) override {
    TAxisVector t = Pos();
    if (axis >= 1 && axis <= 4) t[static_cast<size_t>(axis - 1)] = value;
    Set(t);
    return Call("MoveAbsSingleAxis", {FakeTxt(axis), FakeTxt(value), FakeTxt(wait)});
  }
  int32_t MoveRelSingleAxis(int32_t axis, double value, bool wait) override {
    TAxisVector t = Pos();
    if (axis >= 1 && axis <= 4) t[static_cast<size_t>(axis - 1)] += value;
    Set(t);
    return Call("MoveRelSingleAxis", {FakeTxt(axis), FakeTxt(value), FakeTxt(wait)});
  }
  // The result code comes from the recorded call, the position from the simulation.
  int32_t GetPos(TAxisVector& v) override {
    const int32_t r = Call("GetPos", {});
    v = Pos();
    return r;
  }
  int32_t GetDigitalInputs(int32_t& n) override {
    n = Inputs.load();
    return Call("GetDigitalInputs", {});
  }
  int32_t SendString(const std::string& command, std::string& reply, bool readReply, int32_t timeoutMs) override {
    const int32_t r = Call("SendString", {FakeTxt(command), FakeTxt(readReply), FakeTxt(timeoutMs)});
    auto it = Answers.find(command);
    reply = it == Answers.end() ? std::string() : it->second;
    return r;
  }
  // The stopped flag is whatever AxesStop holds, whatever the mask or timeout.
  int32_t WaitForAxisStop(int32_t mask, int32_t timeoutMs, bool& stopped) override {
    stopped = AxesStop;
    return Call("WaitForAxisStop", {FakeTxt(mask), FakeTxt(timeoutMs)});
  }
  int32_t GetStatus(std::string& text) override {
    text = "@@@\r";
    return Call("GetStatus", {});
  }

 protected:
  // Serialises the base class's recording with the readers of Calls.
  int32_t Call(const char* name, std::initializer_list<std::string> args) override {
    std::lock_guard<std::mutex> l(m_);
    return TFakeApiBase::Call(name, args);
  }

 private:
  void Set(const TAxisVector& v) {
    std::lock_guard<std::mutex> l(m_);
    pos_ = v;
  }
  std::mutex m_;
  TAxisVector pos_{};
};

// Records what the interpreter tells its host; answers Choice from a queue
// (Yes when it is empty); a break pauses the run as the main window does.
class TTestHost : public TProgHost {
 public:
  // Must point at the running thread for ProgBreak to pause it; RunProgram sets it and clears it
  // again.
  TProgThread* Thread = nullptr;
  std::deque<bool> ChoiceAnswers;

  void StatusText(const std::string& text) override { Add("status " + text); }
  void Position(const TAxisVector&) override { Add("position"); }
  void ProgLine(int32_t line) override { Add("line " + std::to_string(line)); }
  void ProgBreak() override {
    if (Thread) Thread->Pause();
    Add("break");
  }
  bool Calibrate() override {
    Add("calibrate");
    return true;
  }
  bool RMeasure() override {
    Add("rmeasure");
    return true;
  }
  void MessageBox(const std::string& text) override { Add("box " + text); }
  // Pops the next queued answer under the lock and returns Yes when the queue is empty. The event
  // is recorded after the answer has been taken.
  bool Choice(const std::string& text) override {
    bool yes = true;
    {
      std::lock_guard<std::mutex> l(m_);
      if (!ChoiceAnswers.empty()) {
        yes = ChoiceAnswers.front();
        ChoiceAnswers.pop_front();
      }
    }
    Add("choice " + text);
    return yes;
  }
  void ErrorBox(const std::string& text) override { Add("error " + text); }

  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> l(m_);
    return events_;
  }
  // Events that start with `prefix`.
  std::vector<std::string> EventsOf(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& e : Events())
      if (e.rfind(prefix, 0) == 0) out.push_back(e);
    return out;
  }
  // Waits (up to 10 s) until an event starting with `prefix` has come
  // `count` times.
  bool WaitFor(const std::string& prefix, size_t count = 1) {
    std::unique_lock<std::mutex> l(m_);
    return cv_.wait_for(l, std::chrono::seconds(10), [&] {
      size_t n = 0;
      for (const auto& e : events_) n += e.rfind(prefix, 0) == 0;
      return n >= count;
    });
  }

 private:
  // Notifies outside the lock so waiting threads can re-check at once.
  void Add(std::string e) {
    {
      std::lock_guard<std::mutex> l(m_);
      events_.push_back(std::move(e));
    }
    cv_.notify_all();
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::string> events_;
};

// Runs `lines` to their end on the scripted API; returns how it ended.
inline TProgEnd RunProgram(const std::vector<std::string>& lines, TScriptApi& api, TTestHost& host,
                           std::string* errors = nullptr) {
  // Receives the syntax-check text from the thread's constructor and is passed on through
  // `errors`.
  std::string syntax;
  TProgThread t(lines, TProgOptions{false}, api, host, syntax);
  host.Thread = &t;
  if (errors) *errors = syntax;
  t.Start();
  t.Join();
  // Cleared because `t` is destroyed on return.
  host.Thread = nullptr;
  return t.EndReason();
}

}  // namespace ortax::test
