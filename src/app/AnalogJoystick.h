// The controller's analogue joystick as the main window switches it: on
// with the direction reversals of an older controller and, when wanted,
// with the positions counted and shown every 250 ms; off again with the
// positions refreshed and the operator's periodic polling restored. Also
// the joystick's settings in the parameter tree: per axis the TJoystick
// node's "Enabled" ("Nein", "Ja", "2"), "Richtungsumkehr" and, on stepper
// axes only, "Stromreduzierung".
#pragma once

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "app/AxisStates.h"
#include "models/VantikTypes.h"

namespace ortax {

class TControlTree;
class TTreeEntry;
class TVantikGer;
class TVkHandler;

// The joystick settings of one axis in the parameter tree.
struct TJoystickAxisSettings {
  bool Present = false;    // the axis has a TJoystick node
  bool Reverse = false;    // "Richtungsumkehr"
  int Enabled = 0;         // "Enabled": 0 "Nein", 1 "Ja", 2 "2"
  bool HasRedCur = false;  // "Stromreduzierung" exists (stepper axes)
  bool RedCur = false;
  bool operator==(const TJoystickAxisSettings&) const = default;
};
using TJoystickSettings = std::array<TJoystickAxisSettings, 4>;

// The TJoystick node of axis `index` (0..3), null when there is none or
// the axis is not among the configured ones.
TTreeEntry* JoystickNode(const TControlTree& tree, int index);
// Every axis' settings; axes without a node are not Present.
TJoystickSettings ReadJoystickSettings(const TControlTree& tree);
// Writes the settings of the Present axes into their nodes ("Stromreduzierung"
// only where it exists) and answers the nodes written, X first.
std::vector<TTreeEntry*> WriteJoystickSettings(TControlTree& tree, const TJoystickSettings& settings);
// The dialog's "Sperren" column ticks an axis whose joystick is enabled:
// unticked gives "Nein" (0); ticked keeps "Ja" (1) or "2", and turns "Nein"
// into "Ja".
int EnabledByLockTick(int enabled, bool ticked);
// The direction vector of SetJoystickDir: 1 where "Richtungsumkehr" is set.
TAxisIntVector JoystickDirections(const TJoystickSettings& settings);

// The controller's "?joy": true when its joystick is on (any mode, also
// "M" when it was switched on at the controller itself). False without an
// answer.
bool JoystickIsOn(TVkHandler& wrapper);

class TAnalogJoystick {
 public:
  struct THooks {
    // A connected controller of the current generation.
    std::function<bool()> CurrentGeneration;
    // The direction reversals per axis (older controllers).
    std::function<TAxisIntVector()> Directions;
    // The position display: true = follow the joystick every 250 ms
    // (polling started when none runs); false = polling as the operator's
    // "Periodisch Abfragen" says.
    std::function<void(bool follow)> FollowPositions;
    // Status and positions from the controller.
    std::function<void()> Refresh;
  };

  TAnalogJoystick(TVantikGer& api, THooks hooks);

  // Switched on by this program.
  bool JoystickOn() const { return joystickOn_; }

  // On: automatic status lines, the direction reversals (older
  // controllers), the joystick with or without position counting, the
  // position display following. Answers the result of switching it on
  // (0: on; otherwise it stays off).
  int32_t SwitchOn(bool withPositions);
  // Off: the joystick off, status and positions refreshed, polling as the
  // operator wants it.
  void SwitchOff();
  // The connection is closed: off without a word to the controller, and
  // polling as the operator wants it.
  void ConnectionClosed();

 private:
  TVantikGer& api_;
  THooks hooks_;
  bool joystickOn_ = false;
};

}  // namespace ortax
