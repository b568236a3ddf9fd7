/*
 * Runs the parsed program on the worker thread. Execute calls RunLines over all lines; RunLines
 * splits and parses each line into a TProgCmdPars and hands it to ExecuteRecord, which calls the
 * controller API or the host. Loops and calls recurse into RunLines over a line range one level
 * deeper, and a jump sets CurLine and throws EProgJump, which each level rethrows until one whose
 * range holds the target. Halt, Exit, a stop during a failing command and reported failures reach
 * Execute as exceptions, where they become a TProgEnd. Pause, continue and stop share lock_ and
 * wake_ with every wait, so a Stop wakes a paused run or a sleep at once.
 */
#include "automation/ProgThread.h"

#include <chrono>

#include "link/ApiTypes.h"
#include "automation/StepControl.h"
#include "link/VantikGer.h"
#include "settings/Numbers.h"

namespace ortax {

namespace {

// Control flow of a run. A jump leaves nested ranges until one holds its
// target; the others end the whole run.
struct EProgJump {};
struct EProgHalt {};
struct EProgExit {};
struct EProgStop {};   // the operator stopped the run while a command ran
struct EProgError {};  // the failure was reported already

using Clock = std::chrono::steady_clock;

// Loop heads and ends, remarks, procedure bounds and labels are neither highlighted nor stopped at
// in single step; every other command is.
bool ShowsLine(int32_t cmd) {
  switch (cmd) {
    case pcLoop:
    case pcEndLoop:
    case pcRem:
    case pcProc:
    case pcEndProc:
    case pcLabel:
      return false;
    default:
      return true;
  }
}

std::string TrimmedText(const std::string& s) { return std::string(TrimBlanks(s)); }

// "Fehler bei Ausführung des Programms in Zeile %d: \r%s (%d)"
std::string RunErrorText(int32_t line, const std::string& message, int32_t code) {
  return FormatProgText(ProgText(ptRunError, "Fehler bei Ausführung des Programms in Zeile %d: \\r%s (%d)"),
                        {std::to_string(line + 1), message, std::to_string(code)});
}

}  // namespace

TProgThread::TProgThread(std::vector<std::string> lines, TProgOptions options, TVantikGer& api, TProgHost& host,
                         std::string& syntaxErrors, bool breakByMessageBox)
    : TProgParser(std::move(lines), api.GetAxisCount()),
      Api(api),
      Window(host),
      options_(options),
      BreakByMessageBox(breakByMessageBox) {
  // The check runs here, so the error text is ready before Start; a non-empty text makes Execute
  // end as Failed and is kept as the failure text.
  syntaxErrors = CheckSyntax();
  hasErrors_ = !syntaxErrors.empty();
  KeepFailure(syntaxErrors);
}

TProgThread::~TProgThread() {
  // Stop comes before Join: a paused or sleeping worker would otherwise never wake, and Join would
  // block.
  Stop();
  Join();
}

// Nothing waits for the pause to begin, so no notify is needed; WaitIfPaused sees the flag before
// the next line.
void TProgThread::Pause() { paused_ = true; }

void TProgThread::Continue() {
  {
    // Changing the flag under lock_ means a waiter either sees it before it sleeps or gets the
    // notify.
    std::lock_guard<std::mutex> l(lock_);
    paused_ = false;
  }
  wake_.notify_all();
}

void TProgThread::Stop() {
  {
    std::lock_guard<std::mutex> l(lock_);
    terminated_ = true;
  }
  wake_.notify_all();
}

void TProgThread::Fail(const std::string& text) {
  KeepFailure(text);
  throw EProgError{};
}

void TProgThread::Execute() {
  TProgEnd end = TProgEnd::Normal;
  if (hasErrors_) {
    end = TProgEnd::Failed;
  } else {
    try {
      RunLines(0, LastLine(), 0);
      // A stop that made RunLines return without an exception also ends as Stopped.
      if (terminated_) end = TProgEnd::Stopped;
    } catch (const EProgExit&) {
      Window.StatusText(ProgText(ptExit, "Programm beendet. (Exit)"));
    } catch (const EProgHalt&) {
      Window.StatusText(ProgText(ptHalt, "Programm gestoppt !! (Halt)"));
    } catch (const EProgStop&) {
      end = TProgEnd::Stopped;
    } catch (const EProgError&) {
      end = TProgEnd::Failed;
    } catch (const EProgJump&) {
      end = TProgEnd::Failed;  // a target outside the program: cannot happen for a found label
    } catch (const std::exception& e) {
      // Kept only when no earlier failure text exists.
      KeepFailure(e.what());
      end = TProgEnd::Failed;
    } catch (...) {
      end = TProgEnd::Failed;
    }
  }
  // A run the operator stopped ends as stopped, whatever its last command said.
  if (terminated_ && end != TProgEnd::Failed) end = TProgEnd::Stopped;
  // Set before OnTerminate, so the handler reads the final EndReason.
  end_ = end;
  if (OnTerminate) {
    // Exceptions from the handler are dropped, so SetFinished runs in every case.
    try {
      OnTerminate(end);
    } catch (...) {
    }
  }
  SetFinished();
}

void TProgThread::WaitIfPaused() {
  std::unique_lock<std::mutex> l(lock_);
  // Returns at once when not paused or already stopped.
  wake_.wait(l, [this] { return !paused_.load() || terminated_.load(); });
}

bool TProgThread::SleepFor(int64_t ms) {
  std::unique_lock<std::mutex> l(lock_);
  // A zero or negative time does not wait; the result only says whether a stop came.
  if (ms > 0) wake_.wait_for(l, std::chrono::milliseconds(ms), [this] { return terminated_.load(); });
  return !terminated_;
}

void TProgThread::DoBreak() {
  // The box blocks until OK; otherwise the host pauses the run, and the next WaitIfPaused does the
  // waiting.
  if (BreakByMessageBox) {
    Window.BreakBox(ProgText(ptBreakBox, "Programm unterbrochen. Zum Fortsetzen auf Ok klicken!"));
  } else {
    Window.ProgBreak();
  }
}

void TProgThread::UpdateDisplay() {
  ReadStatusAndPositions(
      Api, [this](const std::string& text) { Window.StatusText(text); },
      [this](const TAxisVector& pos) { Window.Position(pos); });
}

void TProgThread::Check(int32_t result, std::string_view what) {
  // Zero is success.
  if (result == 0) return;
  // A failure after a stop counts as part of the stop: no error box, and the run ends as Stopped.
  if (terminated_) throw EProgStop{};
  const std::string message =
      FormatProgText(ProgText(ptCommandFailed, "Der Befehl %s ist fehlgeschlagen."), {std::string(what)});
  const std::string text = RunErrorText(CurLine, message, result);
  Window.ErrorBox(text);
  // Fail throws, so Check never returns on a failure.
  Fail(text);
}

void TProgThread::RunLines(int32_t first, int32_t last, int depth) {
  if (terminated_) return;
  // The top level is depth 0 and each loop pass or call adds 1, so a 201st nested level fails
  // here.
  if (depth > kMaxDepth) {
    const std::string text = RunErrorText(
        CurLine,
        FormatProgText(ProgText(ptTooDeep, "Schleifen und Prozeduraufrufe sind zu tief verschachtelt (mehr als "
                                           "%d Ebenen)."),
                       {std::to_string(kMaxDepth)}),
        peException);
    Window.ErrorBox(text);
    Fail(text);
  }
  // CurLine is shared by all nesting levels; each level starts at its own first line.
  CurLine = first;
  while (CurLine <= last) {
    WaitIfPaused();
    if (terminated_) return;
    // A CurLine outside the program ends this level without an error.
    if (CurLine < 0 || CurLine > LastLine()) return;
    const std::vector<std::string> tokens = SplitLine(Lines_[static_cast<size_t>(CurLine)]);
    if (tokens.empty()) {
      ++CurLine;
      continue;
    }
    // Kept because ExecuteRecord may move CurLine.
    const int32_t line = CurLine;
    TProgCmdPars pars;
    const int32_t r = ParseLine(tokens, first, last, pars);
    // The line is highlighted and stepped to before a parse error is reported, so the failing line
    // is the one shown.
    if (ShowsLine(pars.Cmd)) {
      if (!BreakByMessageBox) Window.ProgLine(line);
      // In single step, DoBreak pauses the run or shows the break box, and the wait here holds the
      // line until Continue.
      if (SingleStep) {
        DoBreak();
        WaitIfPaused();
        if (terminated_) return;
      }
    }
    if (r != peOk) {
      const std::string text = RunErrorText(line, ProgErrorMessage(r, tokens[0]), r);
      Window.ErrorBox(text);
      Fail(text);
    }
    try {
      ExecuteRecord(pars, depth);
    } catch (const EProgJump&) {
      // The target is in this range, so execution goes on after the line CurLine points to. Outer
      // levels rethrow, which also ends a running loop or call. A conditional jump that does not
      // jump leaves CurLine unchanged, so the next line runs.
      if (CurLine < first || CurLine > last) throw;
    }
    if (terminated_) return;
    ++CurLine;
  }
}

void TProgThread::ExecuteRecord(const TProgCmdPars& p, int depth) {
  const std::string word(CommandKeyword(p.Cmd));
  switch (p.Cmd) {
    case pcMoveAbs:
    case pcMoveAbsNoWait:
      // An Axis below 1 moves all axes to Vec; otherwise only that axis moves, to Value. Flag
      // selects the waiting move, after which the display is refreshed.
      Check(p.Axis < 1 ? Api.MoveAbs(p.Vec, p.Flag) : Api.MoveAbsSingleAxis(p.Axis, p.Value, p.Flag), word);
      if (p.Flag && options_.UpdateAfterMove) UpdateDisplay();
      break;
    case pcMoveRel:
    case pcMoveRelNoWait:
      Check(p.Axis < 1 ? Api.MoveRel(p.Vec, p.Flag) : Api.MoveRelSingleAxis(p.Axis, p.Value, p.Flag), word);
      if (p.Flag && options_.UpdateAfterMove) UpdateDisplay();
      break;
    case pcWaitForAxisStop: {
      TimedOut = false;
      bool stopped = false;
      Check(Api.WaitForAxisStop(p.Axis, p.IntPar2, stopped), word);
      // If the API call fails, Check throws first and TimedOut stays false.
      TimedOut = !stopped;
      break;
    }
    case pcWaitForInput: {
      TimedOut = false;
      // A zero or negative time reads the inputs once and then times out. The inputs are polled
      // every 5 ms, and a failed read counts as bit not set. A stop ends the wait without setting
      // TimedOut.
      const auto deadline = Clock::now() + std::chrono::milliseconds(p.IntPar2 > 0 ? p.IntPar2 : 0);
      while (!terminated_) {
        int32_t bits = 0;
        if (Api.GetDigitalInputs(bits) == 0 && ((static_cast<uint32_t>(bits) >> p.IntPar) & 1u) != 0) break;
        if (Clock::now() >= deadline) {
          TimedOut = true;
          break;
        }
        SleepFor(5);
      }
      break;
    }
    case pcSetOutput:
    case pcClearOutput:
      Check(Api.SetDigitalOutput(p.IntPar, p.Cmd == pcSetOutput), word);
      break;
    case pcJump:
      CurLine = p.IntPar;
      throw EProgJump{};
    case pcJumpIfInput: {
      int32_t bits = 0;
      Check(Api.GetDigitalInputs(bits), word);
      // Example: IntPar2 = 2 and bits = 5 (binary 101) give bit 2 set, so CurLine becomes the
      // target.
      if (((static_cast<uint32_t>(bits) >> p.IntPar2) & 1u) != 0) CurLine = p.IntPar;
      throw EProgJump{};
    }
    case pcJumpIfEqual: {
      std::string answer;
      Check(Api.SendString(p.Text, answer, true, 1000), word);
      // Both texts are compared with blanks trimmed.
      if (TrimmedText(answer) == TrimmedText(p.Text2)) CurLine = p.IntPar;
      throw EProgJump{};
    }
    case pcJumpIfTimeout:
      // TimedOut comes from the last WaitForAxisStop or WaitForInput.
      if (TimedOut) CurLine = p.IntPar;
      throw EProgJump{};
    case pcChoice:
      // No jumps to the target; Yes goes on with the next line.
      if (!Window.Choice(p.Text)) {
        CurLine = p.IntPar;
        throw EProgJump{};
      }
      break;
    case pcMessageBox:
      Window.MessageBox(p.Text);
      break;
    case pcDelay:
      // A stop ends the delay early; RunLines sees it after this returns.
      SleepFor(p.IntPar);
      break;
    case pcLoop:
      // Runs the body range IntPar times, each pass one level deeper; a count of zero or less
      // never runs it, and a stop ends the repeats.
      for (int32_t k = 0; k < p.IntPar && !terminated_; ++k) RunLines(p.IntPar2, p.EndLine, depth + 1);
      if (terminated_) return;
      CurLine = p.EndLine + 1;
      break;
    case pcCall: {
      // Restored after the procedure, so the caller goes on after the call line.
      const int32_t saved = CurLine;
      RunLines(p.IntPar2, p.EndLine, depth + 1);
      if (terminated_) return;
      CurLine = saved;
      break;
    }
    case pcCallMoveBack: {
      const int32_t saved = CurLine;
      TAxisVector back{};
      // The position before the procedure is read first, and the axes move back to it with a
      // waiting MoveAbs afterwards.
      Check(Api.GetPos(back), word);
      RunLines(p.IntPar2, p.EndLine, depth + 1);
      // A stopped run moves nothing any more.
      if (terminated_) return;
      CurLine = saved;
      Check(Api.MoveAbs(back, true), word);
      break;
    }
    case pcSetVel:
      Check(p.Axis < 1 ? Api.SetVel(p.Vec) : Api.SetVelSingleAxis(p.Axis, p.Value), word);
      break;
    case pcSetAccel:
      Check(p.Axis < 1 ? Api.SetAccel(p.Vec) : Api.SetAccelSingleAxis(p.Axis, p.Value), word);
      break;
    case pcSetDistance:
      Check(Api.SetDistance(p.Vec), word);
      break;
    case pcMoveRelShort:
      Check(Api.MoveRelShort(), word);
      break;
    case pcMoveEx:
      Check(Api.MoveEx(p.Vec, p.Flag, p.Axis != 0, p.IntPar2), word);
      break;
    case pcDigIO_InputPolarity:
      Check(Api.SetDigIO_Polarity(p.IntPar, p.Flag), word);
      break;
    case pcDigIO_EmStopInput:
      Check(Api.SetDigIO_EmergencyStop(p.IntPar), word);
      break;
    case pcDigIO_Distance:
      Check(Api.SetDigIO_Distance(p.IntPar, p.Flag, p.Value, p.Axis), word);
      break;
    case pcDigIO_Off:
      Check(Api.SetDigIO_Off(p.IntPar), word);
      break;
    case pcSetJoystickOn:
      Check(Api.SetJoystickOn(true, false), word);
      break;
    case pcSetJoystickOff:
      Check(Api.SetJoystickOff(), word);
      break;
    case pcSendString: {
      std::string answer;
      // The third argument is true only when the text contains '?'.
      Check(Api.SendString(p.Text, answer, p.Text.find('?') != std::string::npos, 1000), word);
      break;
    }
    case pcUpdateDisplay:
      UpdateDisplay();
      break;
    case pcCalibrate:
      // A host failure goes through Check, so after a stop it ends the run as Stopped without an
      // error box.
      if (!Window.Calibrate()) Check(kErrException, word);
      break;
    case pcRMeasure:
      if (!Window.RMeasure()) Check(kErrException, word);
      break;
    case pcBreak:
      DoBreak();
      break;
    case pcHalt:
      throw EProgHalt{};
    case pcExit:
      throw EProgExit{};
    case pcRem:
    // These commands do nothing while the program runs.
    case pcVar:
    case pcAdd:
    case pcSub:
    case pcMul:
    case pcProc:
    case pcEndProc:
    case pcLabel:
      break;
    default: {
      const std::string text = RunErrorText(
          CurLine, FormatProgText(ProgText(ptUnknownRunCmd, "Unbekannter Befehl: %d"), {std::to_string(p.Cmd)}),
          peUnknownCommand);
      Window.ErrorBox(text);
      Fail(text);
    }
  }
}

}  // namespace ortax
