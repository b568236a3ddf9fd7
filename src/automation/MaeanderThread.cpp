#include "automation/MaeanderThread.h"

#include <chrono>
#include <cmath>

#include "link/VantikGer.h"
#include "settings/Numbers.h"

namespace ortax {

namespace {
using Clock = std::chrono::steady_clock;
}

TMaeanderThread::TMaeanderThread(const TMaeanderPars& pars, TVantikGer& api, TMaeanderHost& host)
    : pars_(pars), api_(api), host_(host) {}

TMaeanderThread::~TMaeanderThread() {
  Stop();
  Join();
}

void TMaeanderThread::Start() {
  std::lock_guard<std::mutex> join(joinLock_);
  if (started_) return;
  started_ = true;
  thread_ = std::thread([this] { Execute(); });
}

void TMaeanderThread::Stop() {
  {
    std::lock_guard<std::mutex> l(lock_);
    stop_ = true;
  }
  wake_.notify_all();
}

void TMaeanderThread::Pause() { paused_ = true; }

void TMaeanderThread::Continue() {
  {
    std::lock_guard<std::mutex> l(lock_);
    paused_ = false;
  }
  wake_.notify_all();
}

void TMaeanderThread::Next() {
  {
    std::lock_guard<std::mutex> l(lock_);
    next_ = true;
  }
  wake_.notify_all();
}

void TMaeanderThread::Prev() {
  {
    std::lock_guard<std::mutex> l(lock_);
    prev_ = true;
  }
  wake_.notify_all();
}

void TMaeanderThread::SetWaitMode(bool waitForKey, bool ioLink, double pauseSeconds) {
  {
    std::lock_guard<std::mutex> l(lock_);
    waitForKey_ = waitForKey;
    ioLink_ = ioLink && !waitForKey;
    pauseSeconds_ = std::isfinite(pauseSeconds) && pauseSeconds > 0 ? pauseSeconds : 0.0;
  }
  wake_.notify_all();
}

void TMaeanderThread::Join() {
  std::lock_guard<std::mutex> join(joinLock_);
  if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

std::string TMaeanderThread::FailureText() const {
  std::lock_guard<std::mutex> l(lock_);
  return failure_;
}

void TMaeanderThread::Check(int32_t result, const char* what) {
  if (result == 0) return;
  {
    std::lock_guard<std::mutex> l(lock_);
    if (stop_) throw EStop{};
    failure_ = std::string("Der Mäander wurde beendet: ") + what + " ist fehlgeschlagen (Fehler " +
               std::to_string(result) + ").";
  }
  host_.ErrorBox(FailureText());
  end_ = TMaeEnd::Failed;
  throw EStop{};
}

void TMaeanderThread::UpdateDisplay() {
  std::string status;
  if (api_.GetStatus(status) == 0) {
    while (!status.empty() && (status.back() == '\r' || status.back() == '\n')) status.pop_back();
    host_.StatusText(status);
  }
  TAxisVector pos{};
  if (api_.GetPos(pos) == 0) host_.Position(pos);
}

void TMaeanderThread::Execute() {
  try {
    Run();
  } catch (const EStop&) {
  } catch (const std::exception& e) {
    std::lock_guard<std::mutex> l(lock_);
    if (failure_.empty()) failure_ = e.what();
    end_ = TMaeEnd::Failed;
  } catch (...) {
    end_ = TMaeEnd::Failed;
  }
  if (end_ == TMaeEnd::Running) {
    std::lock_guard<std::mutex> l(lock_);
    end_ = stop_ ? TMaeEnd::Stopped : TMaeEnd::Completed;
  }
  if (OnTerminate) {
    try {
      OnTerminate(end_);
    } catch (...) {
    }
  }
  finished_ = true;
}

void TMaeanderThread::Run() {
  Check(api_.SetAutoStatus(pars_.MCmd ? 3 : 1), "SetAutoStatus");
  TAxisVector start{};
  Check(api_.GetPos(start), "GetPos");
  TMaeanderStepper stepper(pars_, start);
  auto stopped = [this] {
    std::lock_guard<std::mutex> l(lock_);
    return stop_;
  };
  try {
    while (!stopped()) {
      bool back = false;
      {
        std::lock_guard<std::mutex> l(lock_);
        back = prev_;
        prev_ = false;
        if (!back) next_ = false;
      }
      const TMaeStep step = back ? stepper.Back() : stepper.Forward();
      if (step.Ended) break;
      for (const TMaeOp& op : step.Ops) {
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
      if (!pars_.MCmd) host_.PrevButton(!stepper.AtStart());
      if (!stopped()) Wait();
    }
  } catch (const EStop&) {
    if (end_ == TMaeEnd::Failed) throw;
  }
  // Back to the start after the last point or the end button; never after
  // the operator stopped everything or a move failed.
  if (pars_.MoveBack && !Stopped) {
    Check(api_.MoveAbs(start, true), "MoveAbs");
    UpdateDisplay();
  }
}

void TMaeanderThread::Wait() {
  std::unique_lock<std::mutex> l(lock_);
  if (paused_) {
    l.unlock();
    if (pars_.AbsPos) host_.Joystick(true);
    l.lock();
    wake_.wait(l, [this] { return stop_ || !paused_.load(); });
    l.unlock();
    if (pars_.AbsPos) host_.Joystick(false);
    l.lock();
  }
  if (stop_) return;
  if (waitForKey_) {
    wake_.wait(l, [this] { return stop_ || next_ || prev_ || !waitForKey_; });
    return;
  }
  if (ioLink_) {
    l.unlock();
    Check(api_.SetDigitalOutput(0, true), "SetDigitalOutput");
    for (;;) {
      int32_t bits = 0;
      if (api_.GetDigitalInputs(bits) == 0 && (bits & 1) != 0) break;
      std::unique_lock<std::mutex> w(lock_);
      if (stop_ || !ioLink_) break;
      wake_.wait_for(w, std::chrono::milliseconds(5));
    }
    Check(api_.SetDigitalOutput(0, false), "SetDigitalOutput");
    return;
  }
  const auto ms = static_cast<int64_t>(std::llround(pauseSeconds_ * 1000.0));
  if (ms > 0) wake_.wait_for(l, std::chrono::milliseconds(ms), [this] { return stop_; });
}

}  // namespace ortax
