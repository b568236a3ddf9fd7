// TProgThread: runs a program of the "Programm" page on a worker thread of
// its own, line by line, calling the controller API for every controller
// action and telling its host (the main window, or the command-line client)
// about the current line, status and positions. Loops and procedure calls
// run as nested runs over line ranges; a jump leaves nested ranges outwards.
//
// The owner creates the object (which checks the syntax at once), starts it
// when the check found nothing, and may pause, continue, single-step and
// stop it from another thread. The owner joins the thread; the object never
// frees itself. Stop() ends the run before its next line and wakes a paused
// run, a Delay and a WaitForInput at once; a move or WaitForAxisStop that
// waits for the controller ends when the owner aborts the API's pending
// command (the stop-all routine does both).
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "automation/ProgLanguage.h"
#include "automation/RunThread.h"
#include "models/VantikTypes.h"

namespace ortax {

class TVantikGer;

// What the interpreter asks of its host. Every call comes from the worker
// thread and returns when the host has handled it; the host must not wait
// for the worker meanwhile. Texts are plain text, never markup.
class TProgHost {
 public:
  virtual ~TProgHost() = default;
  virtual void StatusText(const std::string& text) = 0;  // status bar
  virtual void Position(const TAxisVector& pos) = 0;      // position display
  virtual void ProgLine(int32_t line) = 0;               // highlight that line (0-based)
  // Single step or a Break line: the host pauses the run (Pause()) before
  // this returns, so that the interpreter waits before the line.
  virtual void ProgBreak() = 0;
  // Calibration and range measurement as the operator starts them; false
  // when they failed.
  virtual bool Calibrate() = 0;
  virtual bool RMeasure() = 0;
  // Boxes with the caption "Ortax Programm". Choice: true for Yes.
  virtual void MessageBox(const std::string& text) = 0;
  virtual bool Choice(const std::string& text) = 0;
  virtual void ErrorBox(const std::string& text) = 0;
  // The break box of a run with BreakByMessageBox: returns on OK.
  virtual void BreakBox(const std::string& text) { MessageBox(text); }
};

struct TProgOptions {
  bool UpdateAfterMove = true;  // after each waiting MoveAbs/MoveRel: status and positions
};

// How a run ended.
enum class TProgEnd {
  Running,  // not ended yet (or never started)
  Normal,   // the last line, Exit or Halt
  Stopped,  // Stop() before the end
  Failed,   // a syntax error, a line that did not parse, a command that failed, nesting too deep
};

class TProgThread : public TProgParser, public TRunThread {
 public:
  using TEndProc = std::function<void(TProgEnd end)>;

  // Copies the lines and checks them; the error text (empty when clean)
  // goes to `syntaxErrors`. The API object and the host must outlive the
  // object.
  TProgThread(std::vector<std::string> lines, TProgOptions options, TVantikGer& api, TProgHost& host,
              std::string& syntaxErrors, bool breakByMessageBox = false);
  // Stops and joins.
  ~TProgThread() override;

  // Called on the worker thread as its last act, after EndReason() is set.
  // It must not join or destroy the object; post to the owner instead.
  TEndProc OnTerminate;

  // Start(): a program with syntax errors does not run: it ends at once as
  // Failed.
  // Pause takes effect before the next line; Continue wakes a paused run.
  void Pause();
  void Continue();
  // Ends the run before its next line (harmless on an ended thread).
  void Stop();
  bool Paused() const { return paused_.load(); }
  bool StopRequested() const { return terminated_.load(); }
  TProgEnd EndReason() const { return end_.load(); }

  // May change while the thread runs ("Einzelschritt-Ausführung").
  std::atomic<bool> SingleStep{false};
  // Set by the owner when the operator stopped the run (selects its end text).
  std::atomic<bool> Stopped{false};

  // Nesting of loops and procedure calls beyond this ends the run.
  static constexpr int kMaxDepth = 200;

  const TProgOptions& Options() const { return options_; }

 private:
  void Execute() override;
  void RunLines(int32_t first, int32_t last, int depth);
  void ExecuteRecord(const TProgCmdPars& pars, int depth);
  void WaitIfPaused();
  void DoBreak();
  void UpdateDisplay();
  // A non-zero result of an API call ends the run (unless it was stopped).
  void Check(int32_t result, std::string_view what);
  // Sleeps up to `ms`; false when Stop() came first.
  bool SleepFor(int64_t ms);
  void Fail(const std::string& text);

  TVantikGer& Api;
  TProgHost& Window;
  TProgOptions options_;
  bool BreakByMessageBox;
  bool TimedOut = false;
  bool hasErrors_ = false;

  std::condition_variable wake_;  // pause, continue, stop (with lock_)
  std::atomic<bool> paused_{false};
  std::atomic<bool> terminated_{false};
  std::atomic<TProgEnd> end_{TProgEnd::Running};
};

}  // namespace ortax
