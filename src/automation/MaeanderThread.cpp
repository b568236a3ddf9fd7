/*
 * Runs the meander scan on the worker thread. Execute wraps Run and converts how it ended into an
 * end reason for OnTerminate. Run reads the start, then for each iteration asks the stepper for
 * the next or the previous step, sends that step's operations in order, reports the point and
 * waits. Check turns a failed controller call into an error box and an EStop. Leaving the loop
 * through a stop or the stepper's end can still move the axes back to the start.
 */
#include "automation/MaeanderThread.h"

#include <chrono>
#include <cmath>

#include "link/VantikGer.h"
#include "settings/Numbers.h"

namespace ortax {

TMaeanderThread::TMaeanderThread(const TMaeanderPars& pars, TVantikGer& api, TMaeanderHost& host)
    : pars_(pars), api_(api), host_(host) {}

TMaeanderThread::~TMaeanderThread() {
  Stop();
  Join();
}

void TMaeanderThread::Check(int32_t result, const char* what) {
  if (result == 0) return;
  // A failure after a stop request is taken as a result of the stop and is not reported.
  if (control_.StopRequested()) throw EStop{};
  KeepFailure(std::string("Der Mäander wurde beendet: ") + what + " ist fehlgeschlagen (Fehler " +
              std::to_string(result) + ").");
  host_.ErrorBox(FailureText());
  SetFailureReported();
  end_ = TMaeEnd::Failed;
  throw EStop{};
}

void TMaeanderThread::UpdateDisplay() {
  ReadStatusAndPositions(
      api_, [this](const std::string& text) { host_.StatusText(text); },
      [this](const TAxisVector& pos) { host_.Position(pos); });
}

void TMaeanderThread::Execute() {
  try {
    Run();
  } catch (const EStop&) {
  } catch (const std::exception& e) {
    KeepFailure(e.what());
    end_ = TMaeEnd::Failed;
  } catch (...) {
    end_ = TMaeEnd::Failed;
  }
  if (end_ == TMaeEnd::Running) end_ = control_.StopRequested() ? TMaeEnd::Stopped : TMaeEnd::Completed;
  if (OnTerminate) {
    try {
      OnTerminate(end_);
    } catch (...) {
    }
  }
  SetFinished();
}

void TMaeanderThread::Run() {
  Check(api_.SetAutoStatus(pars_.MCmd ? 3 : 1), "SetAutoStatus");
  TAxisVector start{};
  // The start is read before the stepper exists: every target is measured from it, and MoveBack
  // returns to it.
  Check(api_.GetPos(start), "GetPos");
  TMaeanderStepper stepper(pars_, start);
  auto stopped = [this] { return control_.StopRequested(); };
  try {
    while (!stopped()) {
      // A Prev pressed during the last wait is consumed here and makes this step go back.
      const bool back = control_.TakeStepBack();
      const TMaeStep step = back ? stepper.Back() : stepper.Forward();
      // The stepper found no further point, so the loop ends without a move.
      if (step.Ended) break;
      for (const TMaeOp& op : step.Ops) {
        // The stop is checked between operations, so it can interrupt a step made of several
        // operations, such as a pre-position followed by its approach.
        if (stopped()) throw EStop{};
        switch (op.Kind) {
          case TMaeOp::MoveAbs: Check(api_.MoveAbs(op.Vec, true), "MoveAbs"); break;
          case TMaeOp::MoveRelSingleAxis:
            Check(api_.MoveRelSingleAxis(op.Axis, op.Value, true), "MoveRelSingleAxis");
            break;
          case TMaeOp::SetDistance: Check(api_.SetDistance(op.Vec), "SetDistance"); break;
          case TMaeOp::MoveRelShort: Check(api_.MoveRelShort(), "MoveRelShort"); break;
        }
      }
      host_.Reached(step.Ix, step.Iy, step.Target);
      if (UpdateStatusPos) UpdateDisplay();
      // With m commands the previous-button state is never sent to the host.
      if (!pars_.MCmd) host_.PrevButton(!stepper.AtStart());
      if (!stopped()) {
        // The joystick is offered only with absolute targets; with relative steps, a manual move
        // would shift every later point.
        control_.Wait(
            api_, [this](bool on) { if (pars_.AbsPos) host_.Joystick(on); },
            [this](int32_t r, const char* what) { Check(r, what); });
      }
    }
  } catch (const EStop&) {
    // An EStop caused by a stop request just ends the loop so that MoveBack can still run. One
    // caused by a failure is rethrown to Execute, which skips the move back.
    if (end_ == TMaeEnd::Failed) throw;
  }
  // Back to the start after the last point or the end button; never after
  // the operator stopped everything or a move failed.
  if (pars_.MoveBack && !Stopped) {
    // After the end button the stop request is still set, so if this move fails Check ends
    // silently as Stopped.
    Check(api_.MoveAbs(start, true), "MoveAbs");
    UpdateDisplay();
  }
}

}  // namespace ortax
