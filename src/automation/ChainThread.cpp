/*
 * Drives one chain run on the worker thread. Execute wraps Run and turns however it ended into an
 * end reason, which it hands to OnTerminate. Run walks the rows starting at FromPos. For each row
 * it reads the row using the axis mask copied under lock_, moves to it, then lets the step control
 * wait and pick the next row: forward, back, wrap or stop. Check and Fail turn a nonzero
 * controller result into a message box plus an EStop, which unwinds Run back to Execute.
 */
#include "automation/ChainThread.h"
#include <algorithm>

#include "link/VantikGer.h"

namespace ortax {

TChainThread::TChainThread(const TChainPars& pars, const TChainTable& table, int32_t axes, TVantikGer& api,
                           TChainHost& host)
    : pars_(pars), table_(table), axes_(std::clamp<int32_t>(axes, 1, 4)), api_(api), host_(host) {
  // Complete overrides whatever range the caller passed in pars.
  if (pars_.Complete) {
    pars_.FromPos = 1;
    pars_.ToPos = 0;
  }
}

TChainThread::~TChainThread() {
  // Stop comes before Join so that a worker that is paused or waiting wakes up and ends; otherwise
  // Join could block.
  Stop();
  Join();
}

void TChainThread::SetAxisEnabled(int32_t axis, bool on) {
  if (axis < 1 || axis > 4) return;
  bool any = false;
  {
    std::lock_guard<std::mutex> l(lock_);
    axisEnabled_[static_cast<size_t>(axis - 1)] = on;
    // Only the first axes_ flags count. With axes_ 2, axes 1 and 2 off and axis 3 on, the run
    // still stops.
    for (int32_t a = 0; a < axes_; ++a) any = any || axisEnabled_[static_cast<size_t>(a)];
  }
  // Stop is called after the lock is released.
  if (!any) Stop();
}

void TChainThread::Fail(const std::string& text) {
  // The text is kept, shown and marked as reported before end_ becomes Failed. Execute then
  // catches the EStop silently and leaves Failed in place.
  KeepFailure(text);
  host_.ErrorBox(text);
  SetFailureReported();
  end_ = TChainEnd::Failed;
  throw EStop{};
}

void TChainThread::Check(int32_t result, const char* what) {
  if (result == 0) return;
  // A failure after a stop request is treated as a result of the stop, not reported: the run ends
  // as Stopped.
  if (control_.StopRequested()) throw EStop{};
  // curRow_ holds the row Run set at the top of this iteration.
  Fail("Die Kette wurde in Zeile " + std::to_string(curRow_.load()) + " beendet: " + what +
       " ist fehlgeschlagen (Fehler " + std::to_string(result) + ").");
}

void TChainThread::UpdateDisplay() {
  ReadStatusAndPositions(
      api_, [this](const std::string& text) { host_.StatusText(text); },
      [this](const TAxisVector& pos) { host_.Position(pos); });
}

void TChainThread::Execute() {
  try {
    Run();
  } catch (const EStop&) {
  } catch (const std::exception& e) {
    // Other exceptions keep their text as the failure but show no error box.
    KeepFailure(e.what());
    end_ = TChainEnd::Failed;
  } catch (...) {
    end_ = TChainEnd::Failed;
  }
  // Only a run that nothing marked Failed gets here: Stopped if a stop was requested, otherwise
  // Completed.
  if (end_ == TChainEnd::Running) end_ = control_.StopRequested() ? TChainEnd::Stopped : TChainEnd::Completed;
  // Exceptions from OnTerminate are swallowed so that SetFinished always runs.
  if (OnTerminate) {
    try {
      OnTerminate(end_);
    } catch (...) {
    }
  }
  SetFinished();
}

void TChainThread::Run() {
  int32_t row = pars_.FromPos;
  // Where a step back from FromPos lands in continuous mode. It is computed once because table_ is
  // a copy that does not change.
  const int32_t wrapRow = table_.WrapRow(pars_.ToPos, axes_);
  while (!control_.StopRequested()) {
    curRow_ = row;
    std::array<bool, 4> enabled;
    {
      std::lock_guard<std::mutex> l(lock_);
      // The mask is copied per row, so a change made during a row takes effect at the next one.
      enabled = axisEnabled_;
    }
    const TChainRow r = ReadChainRow(table_, row, pars_.ToPos, axes_, enabled);
    // Fail throws, so a row with a problem is never moved to.
    if (!r.Problem.empty()) Fail("Die Kette wurde beendet: " + r.Problem);
    // A row that ends the chain is not moved to.
    if (r.Stop) break;
    // A pause holds before the move, not after it.
    control_.WaitWhilePaused([this](bool on) { host_.Joystick(on); });
    if (control_.StopRequested()) break;

    TAxisFlags flags{};
    for (size_t a = 0; a < 4; ++a) flags[a] = enabled[a] ? 1 : 0;
    if (Inker) {
      TAxisVector t = r.Target;
      // The inker offset shifts only the move itself; Reached below still reports the row's own
      // target.
      for (size_t a = 0; a < 4; ++a) t[a] += pars_.InkerOffset[a];
      Check(api_.MoveAbs(t, true, flags), "MoveAbs");
      // If a stop arrived during the move, output 0 is not switched on at all.
      if (!control_.StopRequested()) {
        Check(api_.SetDigitalOutput(0, true), "SetDigitalOutput");
        control_.Sleep(pars_.InkerDelay);
        // The pen goes up whatever happened meanwhile.
        Check(api_.SetDigitalOutput(0, false), "SetDigitalOutput");
      }
    } else if (pars_.Relative) {
      Check(api_.MoveRel(r.Target, true, flags), "MoveRel");
    } else {
      Check(api_.MoveAbs(r.Target, true, flags), "MoveAbs");
    }
    UpdateDisplay();
    host_.SelectRow(row);
    host_.Reached(row, r.Target);
    if (control_.StopRequested()) break;
    // Between rows. Failures during the wait go through Check, so they end the run with the
    // current row in the message.
    control_.Wait(api_, [this](bool on) { host_.Joystick(on); },
                  [this](int32_t result, const char* what) { Check(result, what); });

    // A step back takes precedence. From FromPos it wraps to wrapRow when Continuous is set,
    // otherwise the run ends.
    if (control_.TakeStepBack()) {
      if (row != pars_.FromPos) {
        --row;
      } else if (Continuous) {
        row = wrapRow;
      } else {
        break;
      }
    } else if (!r.Last) {
      // Not the last row of the range: go on. After the last row, Continuous restarts at FromPos,
      // otherwise the run ends.
      ++row;
    } else if (Continuous) {
      row = pars_.FromPos;
    } else {
      break;
    }
  }
}

}  // namespace ortax
