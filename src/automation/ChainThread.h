// TChainThread: runs a chain on a worker thread of its own: row by row it
// moves the enabled axes to the row's values (absolute or relative, or as
// the inker: move, then pulse output 0), and between two rows waits the
// pause time, for the operator's "next" / "previous", or for the input
// handshake. It runs once over a range of rows, or endlessly.
//
// The thread works on a copy of the table taken at its start (the page
// does not let the table change while a chain runs). The owner pauses,
// steps, stops and joins it; the object never frees itself. A move that
// fails, or a cell that is no number, ends the run with a message: it
// never goes on to the next row.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "automation/Chain.h"
#include "automation/RunThread.h"
#include "automation/StepControl.h"

namespace ortax {

class TVantikGer;

struct TChainPars {
  bool Complete = true;  // the whole list: FromPos 1, ToPos 0
  int32_t FromPos = 1;
  int32_t ToPos = 0;     // 0: up to the first empty row
  bool Relative = false;
  int32_t InkerDelay = 0;  // ms output 0 stays on at each point
  TAxisVector InkerOffset{};
};

class TChainHost {
 public:
  virtual ~TChainHost() = default;
  virtual void StatusText(const std::string& text) = 0;
  virtual void Position(const TAxisVector& pos) = 0;
  virtual void SelectRow(int32_t row) = 0;
  virtual void Joystick(bool on) = 0;
  virtual void ErrorBox(const std::string& text) = 0;
  // A row's moves are done.
  virtual void Reached(int32_t row, const TAxisVector& target) {}
};

enum class TChainEnd { Running, Completed, Stopped, Failed };

class TChainThread : public TRunThread {
 public:
  using TEndProc = std::function<void(TChainEnd end)>;

  TChainThread(const TChainPars& pars, const TChainTable& table, int32_t axes, TVantikGer& api, TChainHost& host);
  ~TChainThread() override;

  TEndProc OnTerminate;

  void Stop() { control_.Stop(); }
  void Pause() { control_.Pause(); }
  void Continue() { control_.Continue(); }
  void Next() { control_.Next(); }
  void Prev() { control_.Prev(); }

  void SetWaitMode(bool waitForKey, bool ioLink, double pauseSeconds) {
    control_.SetWaitMode(waitForKey, ioLink, pauseSeconds);
  }
  // Takes effect with the next row; unticking the last axis ends the run.
  void SetAxisEnabled(int32_t axis, bool on);  // 1..4
  std::atomic<bool> Continuous{false};
  std::atomic<bool> Inker{false};
  std::atomic<bool> Stopped{false};  // the operator's stop-all

  int32_t CurRow() const { return curRow_.load(); }
  bool Paused() const { return control_.Paused(); }
  TChainEnd EndReason() const { return end_.load(); }

 private:
  struct EStop {};
  void Execute() override;
  void Run();
  void Check(int32_t result, const char* what);
  void Fail(const std::string& text);
  void UpdateDisplay();

  TChainPars pars_;
  TChainTable table_;
  int32_t axes_;
  TVantikGer& api_;
  TChainHost& host_;
  TStepControl control_;
  // axisEnabled_ under lock_
  std::array<bool, 4> axisEnabled_{true, true, true, true};
  std::atomic<int32_t> curRow_{0};
  std::atomic<TChainEnd> end_{TChainEnd::Running};
};

}  // namespace ortax
