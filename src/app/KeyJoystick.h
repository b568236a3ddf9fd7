// The key joystick: the eight arrow buttons of the right-hand panel and the
// number pad move one axis by hand, either by one step of the configured
// width or continuously until the operator lets go.
//
// Step widths (KeyJSVec) are in display units, one per axis; a negative
// width reverses that axis' direction for steps and continuous moves
// alike. A continuous move is a relative move of 1000 units in the
// direction of the width's sign; on a controller of the current generation
// whose software limits are on for the axis it goes to the limit instead
// (or stays where it is when the axis already lies beyond that limit), so
// that the controller never refuses it as a move outside its range.
//
// TKeyJoystick keeps the state of the moves and talks to the controller;
// the windows tell it what the operator did. Only one key-joystick move
// runs at a time: a step or a start while another move runs is ignored.
// Every controller call may handle window events while it waits, so the
// operator's release can arrive while a continuous move is still being
// started: it is remembered, and the move is stopped as soon as it has
// been commanded. A continuous move belongs to what started it (a mouse
// button on an arrow button, or a number-pad key); only the release of
// that one ends it, or the main window when it loses the operator (focus
// loss, deactivation, closing, Escape, a lost link).
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "models/VantikTypes.h"

namespace ortax {

class TVantikGer;
class TVkHandler;

// One axis (1 = X, 2 = Y, 3 = Z, 4 = A) and a direction.
struct TKeyJSTarget {
  int Axis = 0;
  bool Positive = true;
  bool operator==(const TKeyJSTarget&) const = default;
};

// The number pad: 4/6 X, 2/8 Y, 3/9 Z, 1/7 A, the lower digit of each pair
// negative. Other digits drive nothing.
std::optional<TKeyJSTarget> NumPadKeyTarget(int digit);

// A step: the axis' width, negated for the negative direction. 0 for an
// axis outside 1..4.
double KeyStepDistance(const TAxisVector& keyJSVec, int axis, bool positive);
// A continuous move without software limits: 1000 times the sign of the
// axis' width (-1, 0 or +1), negated for the negative direction.
double ContinuousDistance(const TAxisVector& keyJSVec, int axis, bool positive);

// The software limits of an axis and where it is, all in controller units.
struct TSoftLimits {
  double Min = 0;
  double Max = 0;
  double Pos = 0;
};
// The absolute target of a continuous move of `distance` (its sign counts)
// on an axis whose software limits are on: the maximum for a positive
// distance, the minimum for a negative one, but the current position when
// the axis already lies beyond that limit; the current position for a
// distance of 0.
double ContinuousTarget(double distance, const TSoftLimits& limits);

// Tells a key's real presses and releases from its auto-repeat. The
// window system marks repeats as such, but not always: a repeat may also
// come as a release followed by a press with the same time stamp, or as a
// press of a key that is still down. A release is therefore decided a
// moment later (ReleaseDue, when the caller's timer runs out): a press of
// the same key with the release's time stamp meanwhile makes both a
// repeat.
class TKeyRepeatFilter {
 public:
  struct TKeyStep {
    bool Press = false;
    int Key = 0;
    bool operator==(const TKeyStep&) const = default;
  };
  using TSteps = std::vector<TKeyStep>;

  // What a press means: nothing for a repeat; a release still waiting for
  // its decision comes first when it is decided by this press.
  TSteps Press(int key, uint64_t time);
  // Nothing yet (the release waits) - except another key's release that
  // was still waiting, which is decided now. A key that is not down is
  // not released again.
  TSteps Release(int key, uint64_t time);
  // The waiting release, decided (the caller's timer ran out).
  TSteps ReleaseDue();
  bool ReleaseWaiting() const { return pending_.has_value(); }
  bool Down(int key) const;
  // Focus lost: no key counts as held any more.
  void Clear();

 private:
  struct TPending {
    int Key = 0;
    uint64_t Time = 0;
  };
  std::vector<int> down_;
  std::optional<TPending> pending_;
  void Decide(TSteps& out);
};

class TKeyJoystick {
 public:
  struct THooks {
    // A connected controller of the current generation.
    std::function<bool()> CurrentGeneration;
    // The program has full control of the controller (the arrow buttons
    // work only then). Unset: always.
    std::function<bool()> FullControl;
    // The step widths in force (display units).
    std::function<TAxisVector()> StepWidths;
    // A move begins (status text, hourglass cursor, the position display
    // follows closely) and ends again; called in pairs.
    std::function<void()> MoveBegins;
    std::function<void()> MoveEnds;
    // Status and positions from the controller.
    std::function<void()> Refresh;
    // Waits `ms` milliseconds while window events are handled.
    std::function<void(int ms)> Wait;
    // Something the operator must know (a continuous move that could not
    // be started, a link lost during a continuous move).
    std::function<void(const std::string& text)> Report;
  };

  // Who started a continuous move; Release(owner) ends only its own move.
  using TOwner = int;
  static constexpr TOwner kNoOwner = 0;

  TKeyJoystick(TVantikGer& api, TVkHandler& wrapper, THooks hooks);

  // A step or continuous move is under way (also while it is being
  // started or stopped).
  bool KeyMoveActive() const { return state_ != TState::Idle; }
  // The move under way is a continuous one.
  bool KeyMoveContinuous() const { return state_ == TState::Starting || state_ == TState::Running; }
  TOwner Owner() const { return owner_; }
  // The axis and direction of the continuous move under way.
  TKeyJSTarget ContinuousAxis() const { return target_; }

  // One step of `axis` (1..4) in the direction; waits for its end. Only
  // when nothing moves and a controller is connected.
  void KeyStep(int axis, bool positive);
  // Starts a continuous move (returns at once). False when it was not
  // started: another move runs, no controller, or the software limits on
  // could not be read (reported).
  bool StartContinuousMove(int axis, bool positive, TOwner owner);
  // Ends the continuous move under way: the axes are stopped, then status
  // and positions refreshed. A move still being started is stopped as soon
  // as it has been commanded. Nothing for a step.
  void StopContinuousMove();
  // The release of `owner` (a mouse button, a key): ends the continuous
  // move it started, nothing else.
  void Release(TOwner owner);
  // The link to the controller is gone: a continuous move under way ends
  // here (nothing can reach the controller any more) and is reported.
  // True when one was under way.
  bool LinkLost();

  // Texts of the reports (the window puts its own language in).
  std::string LimitsUnreadableText = "Die Software-Endschalter der Achse konnten nicht gelesen werden: "
                                     "die Dauerfahrt wurde nicht gestartet.";
  std::string LinkLostText = "Die Verbindung zur Steuerung ist während einer Dauerfahrt abgerissen. "
                             "Die Fahrt wurde beendet; ob die Achse steht, kann das Programm nicht prüfen.";

 private:
  enum class TState { Idle, Stepping, Starting, Running, Stopping };

  bool Connected();
  bool FullControl();
  TAxisVector Widths();
  // Sends the move of a continuous start; false (reported) when the limits
  // could not be read.
  bool CommandContinuousMove(int axis, bool positive);
  void Begin();
  void End();

  TVantikGer& api_;
  TVkHandler& wrapper_;
  THooks hooks_;
  TState state_ = TState::Idle;
  TOwner owner_ = kNoOwner;
  TKeyJSTarget target_{};
  bool stopPending_ = false;
};

}  // namespace ortax
