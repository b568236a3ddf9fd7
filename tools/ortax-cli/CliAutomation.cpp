/*
 * Runs the command-line automation commands: a syntax check of a program file, and runs of a
 * program, a chain of moves or a meander scan. Apart from the check, each command loads its file
 * and validates it, checking soft limits for absolute chains and non-demo scans. It then builds a
 * worker object, installs a stop action through a TRunGuard, and starts and joins the worker, so
 * StopRun from a Ctrl+C handler can end the run. Host classes turn the worker's callbacks into
 * output lines under one lock, and the end reason becomes the exit status.
 */
#include "CliAutomation.h"

#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <iostream>
#include <mutex>
#include <thread>
#include <vector>

#include "automation/Chain.h"
#include "automation/ChainThread.h"
#include "automation/Maeander.h"
#include "automation/MaeanderThread.h"
#include "automation/ProgFile.h"
#include "automation/ProgThread.h"
#include "link/ApiTypes.h"
#include "link/VKComm.h"
#include "settings/Numbers.h"

namespace ortax::cli {

namespace {

// Exit status of a run stopped through StopRun; each Run function returns it when its end reason
// is Stopped.
constexpr int kInterrupted = 109;  // as the client's result 4009 (aborted)

// The run in progress; the lock keeps it alive while Ctrl+C stops it.
std::mutex g_runLock;
// Set only while a TRunGuard lives. StopRun calls it while holding g_runLock, so the guard's
// destructor cannot clear it halfway through a stop.
std::function<void()> g_stopRun;

// Installs a stop action for one run's scope. Each use declares the guard after the run object, so
// the action is cleared before the object it captures is destroyed.
class TRunGuard {
 public:
  explicit TRunGuard(std::function<void()> stop) {
    std::lock_guard<std::mutex> l(g_runLock);
    g_stopRun = std::move(stop);
  }
  ~TRunGuard() {
    std::lock_guard<std::mutex> l(g_runLock);
    g_stopRun = nullptr;
  }
};

// Serialises Out and Err, so lines from worker threads and the key thread never interleave within
// a line.
std::mutex g_outLock;
void Out(const std::string& text) {
  std::lock_guard<std::mutex> l(g_outLock);
  // std::endl flushes each line at once, so progress shows while the run goes on.
  std::cout << text << std::endl;
}
void Err(const std::string& what, const std::string& text) {
  std::lock_guard<std::mutex> l(g_outLock);
  std::cerr << "ortax-cli: " << what << ": " << text << "\n";
}

// The program's texts come with "\n" for a line break; one output line each.
std::string OneLine(std::string text) {
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

// Joins at most four components with single spaces; an axis count above 4 is cut to 4 and a count
// of 0 gives an empty text.
std::string Vector(const TAxisVector& v, int32_t axes) {
  std::string s;
  for (int32_t i = 0; i < axes && i < 4; ++i) s += (i ? " " : "") + FormatGeneral(v[static_cast<size_t>(i)], 10);
  return s;
}

// "Press Enter" for runs that wait for the operator: a line on standard
// input calls `next` until `done`.
class TEnterKey {
 public:
  explicit TEnterKey(std::function<void()> next) : next_(std::move(next)) {
    // Polls standard input in 100 ms steps, so the loop sees done_ and the destructor's join
    // returns even when no key is pressed.
    thread_ = std::thread([this] {
      while (!done_) {
        pollfd p{0, POLLIN, 0};
        if (::poll(&p, 1, 100) <= 0) continue;
        char buf[256];
        const ssize_t n = ::read(0, buf, sizeof buf);
        // End of input or a read error ends the thread; later Enter presses are then not seen.
        if (n <= 0) return;
        // Each newline counts once, so several lines read together step the run several times.
        for (ssize_t i = 0; i < n; ++i)
          if (buf[i] == '\n') next_();
      }
    });
  }
  ~TEnterKey() {
    // done_ is tested only between polls, so joining can take up to about one poll period.
    done_ = true;
    thread_.join();
  }

 private:
  std::function<void()> next_;
  std::atomic<bool> done_{false};
  std::thread thread_;
};

// Key-driven runs return 64 when standard input is not a terminal, since no Enter could arrive.
bool KeyWaitPossible(const char* what) {
  if (::isatty(0)) return true;
  Err(what, "this run waits for a key at each point, which needs a terminal (press Enter); "
            "standard input is none");
  return false;
}

}  // namespace

void StopRun() {
  std::lock_guard<std::mutex> l(g_runLock);
  // Does nothing when no run is in progress.
  if (g_stopRun) g_stopRun();
}

// ---------------------------------------------------------------------------
// programs

int RunCheck(const std::string& file, int32_t axes) {
  std::vector<std::string> lines;
  const TProgFileResult loaded = LoadProgramFile(file, lines);
  // A file that cannot be loaded gives 65, before any parse.
  if (!loaded) {
    Err("check", loaded.Error);
    return 65;
  }
  TProgParser parser(std::move(lines), axes);
  parser.CheckSyntax();
  for (const auto& e : parser.SyntaxErrors())
    Out(file + ":" + std::to_string(e.Line) + ": " + std::to_string(e.Code) + " " + OneLine(e.Message));
  // Each syntax error was printed as file:line: code message; any error gives status 1, which
  // stays apart from 65 for an unreadable file.
  return parser.SyntaxErrors().empty() ? 0 : 1;
}

namespace {

// Standard output for the program's texts and boxes, standard error for
// its errors; boxes are answered at once.
class TCliProgHost : public TProgHost {
 public:
  // answer_ decides every Choice: 1 answers yes and any other value no, and the answer is printed
  // after the question.
  TCliProgHost(TVantikControl& api, int answer) : api_(api), answer_(answer) {}
  void StatusText(const std::string& text) override { Out(OneLine(text)); }
  void Position(const TAxisVector&) override {}
  void ProgLine(int32_t) override {}
  void ProgBreak() override {}  // no one to continue a pause: the run goes on
  // Calibrate and RMeasure count as success only when the controller call returns 0.
  bool Calibrate() override { return api_.Calibrate() == 0; }
  bool RMeasure() override { return api_.RMeasure() == 0; }
  void MessageBox(const std::string& text) override { Out(OneLine(text)); }
  bool Choice(const std::string& text) override {
    Out(OneLine(text) + (answer_ == 1 ? " -> Ja" : " -> Nein"));
    return answer_ == 1;
  }
  void ErrorBox(const std::string& text) override { Err("run", OneLine(text)); }

 private:
  TVantikControl& api_;
  int answer_;
};

}  // namespace

int RunProgram(TVantikControl& api, const std::string& file, int answer) {
  std::vector<std::string> lines;
  const TProgFileResult loaded = LoadProgramFile(file, lines);
  if (!loaded) {
    Err("run", loaded.Error);
    return 65;
  }
  TCliProgHost host(api, answer);
  std::string syntax;
  // No display to keep up to date: status texts come from UpdateDisplay lines.
  TProgThread program(std::move(lines), TProgOptions{false}, api, host, syntax);
  // The constructor fills syntax when the file has errors; the program then returns 65 without
  // being started.
  if (!syntax.empty()) {
    for (const auto& e : program.SyntaxErrors()) {
      std::cerr << file << ":" << e.Line << ": " << e.Code << " " << OneLine(e.Message) << "\n";
    }
    return 65;
  }
  {
    // Ctrl+C during Start or Join reaches this action through StopRun, which sets Stopped and then
    // calls Stop.
    TRunGuard guard([&program] {
      program.Stopped = true;
      program.Stop();
    });
    program.Start();
    program.Join();
  }
  // Normal gives 0, Stopped gives 109, and any other end gives 66.
  switch (program.EndReason()) {
    case TProgEnd::Normal: return 0;
    case TProgEnd::Stopped: return kInterrupted;
    default: return 66;
  }
}

// ---------------------------------------------------------------------------
// chains

namespace {

// Prints only errors and reached rows; the status, position, row selection and joystick callbacks
// do nothing.
class TCliChainHost : public TChainHost {
 public:
  explicit TCliChainHost(int32_t axes) : axes_(axes) {}
  void StatusText(const std::string&) override {}
  void Position(const TAxisVector&) override {}
  void SelectRow(int32_t) override {}
  void Joystick(bool) override {}
  void ErrorBox(const std::string& text) override { Err("chain", OneLine(text)); }
  void Reached(int32_t row, const TAxisVector& target) override {
    Out("row " + std::to_string(row) + ": " + Vector(target, axes_));
  }

 private:
  int32_t axes_;
};

}  // namespace

int RunChain(TVantikControl& api, const std::string& file, const TChainOptions& o) {
  const int32_t axes = api.GetAxisCount();
  TChainTable table;
  std::vector<std::string> notes;
  std::string error;
  if (!LoadChainFile(file, table, axes, notes, error)) {
    Err("chain", error);
    return 65;
  }
  for (const std::string& n : notes) Err("chain", file + ": " + n);
  if (table.UsedRows() == 0) {
    Err("chain", file + " holds no rows (one \"MoveAbs\" line a row)");
    return 65;
  }
  // From must lie within the used rows. To is either 0 or between From and kChainRows, so it may
  // point past the used rows: with 5 used rows, --from 2 --to 8 passes when kChainRows is at least
  // 8.
  if (o.From < 1 || o.From > table.UsedRows() || (o.To != 0 && (o.To < o.From || o.To > kChainRows))) {
    Err("chain", "--from/--to: rows 1 to " + std::to_string(table.UsedRows()) + ", --to not before --from");
    return 64;
  }
  if (o.WaitForKey && !KeyWaitPossible("chain")) return 64;
  // Absolute targets stay within the soft limits: a violation is refused
  // (the page asks whether to clamp; a script cannot answer).
  if (!o.Relative) {
    // Value-initialised limits start inactive. An axis is marked Active only when its limit
    // control reads as on and its limits are read, both calls returning 0.
    std::array<TAxisLimits, 4> limits{};
    for (int32_t a = 1; a <= axes; ++a) {
      bool on = false;
      TAxisLimits& l = limits[static_cast<size_t>(a - 1)];
      if (api.GetLimitControl(a, on) == 0 && on && api.GetLimit(a, l.Min, l.Max) == 0) l.Active = true;
    }
    const auto v = ChainLimitViolations(table, axes, limits);
    if (!v.empty()) {
      for (const auto& x : v) {
        // The axis letter is picked from "XYZA" by its 1-based number, so axis 3 prints Z.
        Err("chain", "row " + std::to_string(x.Row) + ", axis " + std::string(1, "XYZA"[x.Axis - 1]) + ": " +
                         FormatGeneral(x.Value) + " is outside the soft limits [" + FormatGeneral(x.Min) + " .. " +
                         FormatGeneral(x.Max) + "]");
      }
      return 65;
    }
  }
  TChainPars pars;
  pars.Complete = false;
  pars.FromPos = o.From;
  pars.ToPos = o.To;
  pars.Relative = o.Relative;
  TCliChainHost host(axes);
  // A Loops of 0 or less still runs once; each loop builds a fresh TChainThread from the same
  // parameters.
  for (int32_t loop = 0; loop < std::max<int32_t>(o.Loops, 1); ++loop) {
    TChainThread chain(pars, table, axes, api, host);
    chain.SetWaitMode(o.WaitForKey, false, o.PauseSeconds);
    {
      TRunGuard guard([&chain] {
        chain.Stopped = true;
        chain.Stop();
      });
      std::unique_ptr<TEnterKey> key;
      // The key thread is declared after the guard, so it is destroyed first. Both are gone before
      // chain, which their callbacks use.
      if (o.WaitForKey) key = std::make_unique<TEnterKey>([&chain] { chain.Next(); });
      chain.Start();
      chain.Join();
    }
    // A stop in any loop ends the command at once with 109; any end other than Completed gives 66.
    if (chain.EndReason() == TChainEnd::Stopped) return kInterrupted;
    if (chain.EndReason() != TChainEnd::Completed) return 66;
  }
  return 0;
}

// ---------------------------------------------------------------------------
// meander

namespace {

class TCliMaeHost : public TMaeanderHost {
 public:
  void StatusText(const std::string&) override {}
  void Position(const TAxisVector&) override {}
  void PrevButton(bool) override {}
  void Joystick(bool) override {}
  void ErrorBox(const std::string& text) override { Err("meander", OneLine(text)); }
  // Prints each reached grid point with its first two axis values.
  void Reached(int32_t ix, int32_t iy, const TAxisVector& target) override {
    Out("point " + std::to_string(ix) + "," + std::to_string(iy) + ": " + Vector(target, 2));
  }
};

}  // namespace

int RunMeander(TVantikControl& api, const std::string& file, const TMeanderOptions& o) {
  TMaeanderFile f;
  std::string error;
  if (!LoadMaeanderFile(file, f, error)) {
    Err("meander", error);
    return 65;
  }
  // A file without a pause waits for Enter at each point; otherwise PauseSeconds paces the scan.
  const bool waitForKey = !f.Pause;
  if (waitForKey && !KeyWaitPossible("meander")) return 64;
  TMaeanderPars pars;
  pars.CountX = f.CountX;
  pars.CountY = f.CountY;
  pars.LenX = f.LenX;
  pars.LenY = f.LenY;
  pars.SwapXY = f.SwapXY;
  pars.UniDir = o.UniDir;
  pars.PosB = o.PosB;
  pars.MoveBack = o.MoveBack;
  TConnectPars cp;
  api.GetConnectPars(cp);
  // In demo mode the soft limits and start position are not read and no limit check is made.
  if (cp.Demo == 0) {
    std::array<TAxisLimits, 2> limits{};
    TAxisVector start{};
    // Failing to read the limits or the position is a failed run (66), while a violation is an
    // unusable file (65).
    if (!ReadMaeanderLimits(api, limits) || api.GetPos(start) != 0) {
      Err("meander", "the soft limits or the start position cannot be read");
      return 66;
    }
    const auto v = MaeanderLimitViolations(pars, start, limits);
    if (!v.empty()) {
      Err("meander", OneLine(MaeanderLimitText(v)));
      return 65;
    }
  }
  TCliMaeHost host;
  TMaeanderThread scan(pars, api, host);
  scan.SetWaitMode(waitForKey, false, f.PauseSeconds);
  {
    TRunGuard guard([&scan] {
      scan.Stopped = true;
      scan.Stop();
    });
    std::unique_ptr<TEnterKey> key;
    if (waitForKey) key = std::make_unique<TEnterKey>([&scan] { scan.Next(); });
    scan.Start();
    scan.Join();
  }
  switch (scan.EndReason()) {
    case TMaeEnd::Completed: return 0;
    case TMaeEnd::Stopped: return kInterrupted;
    default: return 66;
  }
}

}  // namespace ortax::cli
