/*
 * Maps the number pad and the step widths to single-axis moves and runs them against the
 * controller. A filter tells real key releases from auto-repeat. TKeyJoystick moves through Idle,
 * Stepping, Starting, Running and Stopping, and every entry point checks that state first. A call
 * made from a window event during a controller call therefore finds the move under way and is
 * ignored or only remembered. The hooks connect it to the windows, and each Begin is matched by
 * one End.
 */
#include "app/KeyJoystick.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <exception>
#include <limits>

#include "app/VkHandler.h"
#include "link/VantikGer.h"

namespace ortax {

namespace {

constexpr double kContinuousDistance = 1000.0;

// The axis is 1-based here; an axis outside 1..4 or a non-finite width gives 0, so such a move
// goes nowhere.
double WidthOf(const TAxisVector& keyJSVec, int axis) {
  if (axis < 1 || axis > 4) return 0.0;
  const double w = keyJSVec[static_cast<size_t>(axis - 1)];
  return std::isfinite(w) ? w : 0.0;
}

}  // namespace

std::optional<TKeyJSTarget> NumPadKeyTarget(int digit) {
  switch (digit) {
    case 4: return TKeyJSTarget{1, false};
    case 6: return TKeyJSTarget{1, true};
    case 2: return TKeyJSTarget{2, false};
    case 8: return TKeyJSTarget{2, true};
    case 3: return TKeyJSTarget{3, false};
    case 9: return TKeyJSTarget{3, true};
    case 1: return TKeyJSTarget{4, false};
    case 7: return TKeyJSTarget{4, true};
    default: return std::nullopt;
  }
}

double KeyStepDistance(const TAxisVector& keyJSVec, int axis, bool positive) {
  const double w = WidthOf(keyJSVec, axis);
  return positive ? w : -w;
}

double ContinuousDistance(const TAxisVector& keyJSVec, int axis, bool positive) {
  const double w = WidthOf(keyJSVec, axis);
  // Only the sign of the width is used: width -0.5 asked positive gives -1000.
  const double sign = w > 0 ? 1.0 : (w < 0 ? -1.0 : 0.0);
  const double d = kContinuousDistance * sign;
  return positive ? d : -d;
}

double ContinuousTarget(double distance, const TSoftLimits& limits) {
  // With Min -50 and Max 200, a positive move from position 20 targets 200; from 250 it targets
  // 250, so it never heads back across the limit.
  if (distance > 0) return limits.Pos > limits.Max ? limits.Pos : limits.Max;
  if (distance < 0) return limits.Pos < limits.Min ? limits.Pos : limits.Min;
  return limits.Pos;
}

// ---- TKeyRepeatFilter ----------------------------------------------------------

bool TKeyRepeatFilter::Down(int key) const { return std::find(down_.begin(), down_.end(), key) != down_.end(); }

void TKeyRepeatFilter::Decide(TSteps& out) {
  if (!pending_) return;
  const int key = pending_->Key;
  pending_.reset();
  // Deciding drops the key from the held keys and reports it released.
  down_.erase(std::remove(down_.begin(), down_.end(), key), down_.end());
  out.push_back({false, key});
}

TKeyRepeatFilter::TSteps TKeyRepeatFilter::Press(int key, uint64_t time) {
  TSteps out;
  // Trace: Press(5, 100) gives a press; Release(5, 200) waits; Press(5, 200) cancels that release
  // and gives nothing, and key 5 stays held.
  if (pending_ && pending_->Key == key && pending_->Time == time) {
    pending_.reset();  // release and press of one repeat
    return out;
  }
  Decide(out);
  if (Down(key)) return out;  // a repeat without a release
  down_.push_back(key);
  out.push_back({true, key});
  return out;
}

TKeyRepeatFilter::TSteps TKeyRepeatFilter::Release(int key, uint64_t time) {
  TSteps out;
  if (pending_ && pending_->Key != key) Decide(out);
  // A later release of the same key replaces the waiting one along with its time stamp.
  if (Down(key)) pending_ = TPending{key, time};
  return out;
}

TKeyRepeatFilter::TSteps TKeyRepeatFilter::ReleaseDue() {
  TSteps out;
  Decide(out);
  return out;
}

void TKeyRepeatFilter::Clear() {
  down_.clear();
  pending_.reset();
}

// ---- TKeyJoystick ------------------------------------------------------------

TKeyJoystick::TKeyJoystick(TVantikGer& api, TVkHandler& wrapper, THooks hooks)
    : api_(api), wrapper_(wrapper), hooks_(std::move(hooks)) {}

bool TKeyJoystick::Connected() { return api_.IsConnected(); }

bool TKeyJoystick::FullControl() { return !hooks_.FullControl || hooks_.FullControl(); }

TAxisVector TKeyJoystick::Widths() { return hooks_.StepWidths ? hooks_.StepWidths() : TAxisVector{1, 1, 1, 1}; }

void TKeyJoystick::Begin() {
  if (hooks_.MoveBegins) hooks_.MoveBegins();
}

void TKeyJoystick::End() {
  if (hooks_.MoveEnds) hooks_.MoveEnds();
}

void TKeyJoystick::KeyStep(int axis, bool positive) {
  // Stepping blocks any other step or start while the move below waits for its end; Refresh still
  // runs while the state counts as a move.
  if (state_ != TState::Idle || axis < 1 || axis > 4 || !FullControl() || !Connected()) return;
  state_ = TState::Stepping;
  Begin();
  api_.MoveRelSingleAxis(axis, KeyStepDistance(Widths(), axis, positive), true);
  if (hooks_.Refresh) hooks_.Refresh();
  state_ = TState::Idle;
  End();
}

bool TKeyJoystick::StartContinuousMove(int axis, bool positive, TOwner owner) {
  if (state_ != TState::Idle || axis < 1 || axis > 4 || !FullControl() || !Connected()) return false;
  state_ = TState::Starting;
  // Owner and target are set before the first controller call, so a release arriving during that
  // call can be matched.
  owner_ = owner;
  target_ = TKeyJSTarget{axis, positive};
  stopPending_ = false;
  Begin();
  // The queries and the move handle window events while they wait: a
  // release in between only marks the stop, which follows the move.
  const bool commanded = CommandContinuousMove(axis, positive);
  // The link was lost meanwhile: LinkLost has ended the move already.
  if (state_ != TState::Starting) return commanded;
  if (!commanded) {
    state_ = TState::Idle;
    owner_ = kNoOwner;
    End();
    return false;
  }
  state_ = TState::Running;
  // A release during the start, or a link that went away, stops the move right after it was
  // commanded.
  if (stopPending_ || !Connected()) StopContinuousMove();
  return true;
}

bool TKeyJoystick::CommandContinuousMove(int axis, bool positive) {
  const double distance = ContinuousDistance(Widths(), axis, positive);
  const std::string letter = TVkHandler::AxisLetter(axis - 1);
  bool limitsOn = false;
  if (hooks_.CurrentGeneration && hooks_.CurrentGeneration()) {
    // "limctr" 1 is "on", 2 "forced on": the controller refuses a move
    // beyond the limits in both.
    try {
      // A failed limctr query counts as limits off and falls back to the relative move.
      limitsOn = wrapper_.QueryInt("limctr " + letter) != 0;
    } catch (const std::exception&) {
      limitsOn = false;
    }
  }
  if (!limitsOn) {
    api_.MoveRelSingleAxis(axis, distance, false);
    return true;
  }
  constexpr double kUnread = std::numeric_limits<double>::quiet_NaN();
  // Both limits start as NaN, so values the query leaves unfilled count as unreadable.
  std::array<double, 2> lim{kUnread, kUnread};
  TSoftLimits limits;
  bool readable = wrapper_.QueryFloats("lim " + letter, lim, 1) == 0 && std::isfinite(lim[0]) &&
                  std::isfinite(lim[1]);
  if (readable) {
    try {
      limits.Pos = wrapper_.QueryFloat("pos " + letter);
      readable = std::isfinite(limits.Pos);
    } catch (const std::exception&) {
      readable = false;
    }
  }
  if (!readable) {
    if (hooks_.Report) hooks_.Report(LimitsUnreadableText);
    return false;
  }
  limits.Min = lim[0];
  limits.Max = lim[1];
  api_.MoveAbsSingleAxis(axis, ContinuousTarget(distance, limits), false);
  return true;
}

void TKeyJoystick::StopContinuousMove() {
  if (state_ == TState::Starting) {
    // The start is still waiting in a controller call: StartContinuousMove stops the move once
    // that call returns.
    stopPending_ = true;
    return;
  }
  if (state_ != TState::Running) return;
  // Stopping keeps events handled during the wait from starting or stopping another move.
  state_ = TState::Stopping;
  if (Connected()) {
    api_.StopAxes();
    if (hooks_.Wait) hooks_.Wait(100);
    if (hooks_.Refresh) hooks_.Refresh();
  }
  state_ = TState::Idle;
  owner_ = kNoOwner;
  End();
}

void TKeyJoystick::Release(TOwner owner) {
  // A release by another owner, or during a step, leaves the move alone.
  if (owner == kNoOwner || owner != owner_ || !KeyMoveContinuous()) return;
  StopContinuousMove();
}

bool TKeyJoystick::LinkLost() {
  if (!KeyMoveContinuous()) return false;
  // Nothing reaches the controller any more: the move's state ends here.
  // A start still waiting in a controller call returns with the link's
  // failure and finds the move ended.
  state_ = TState::Idle;
  owner_ = kNoOwner;
  stopPending_ = false;
  End();
  if (hooks_.Report) hooks_.Report(LinkLostText);
  return true;
}

}  // namespace ortax
