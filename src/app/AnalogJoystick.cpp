/*
 * Reads and writes the joystick settings of up to four axes in the parameter tree, and switches
 * the controller's joystick on and off. JoystickNode finds an axis' TJoystick node under
 * TManualControl, and the read and write functions map its combo indices to TJoystickAxisSettings
 * and back. TAnalogJoystick records whether this program switched the joystick on, and calls its
 * hooks so the position display follows while it is on. ConnectionClosed clears that record
 * without sending a command.
 */
#include "app/AnalogJoystick.h"

#include <algorithm>

#include "app/VkHandler.h"
#include "config_tree/ComboEntry.h"
#include "config_tree/ControlTree.h"
#include "link/VantikGer.h"
#include "settings/Numbers.h"

namespace ortax {

namespace {

// A missing node, a disabled entry or an entry that is not a combo all give null, so reads fall
// back to the default and writes skip it.
TTreeEntryCombo* Combo(const TTreeEntry* node, const char* name) {
  TTreeEntry* e = node ? FindChild(*node, name) : nullptr;
  return e && e->Enabled ? dynamic_cast<TTreeEntryCombo*>(e) : nullptr;
}

// Sets the index only when it differs; a null combo is skipped.
void SetIndex(TTreeEntryCombo* combo, int index) {
  if (combo && combo->GetItemIndex() != index) combo->SetItemIndex(index);
}

}  // namespace

TTreeEntry* JoystickNode(const TControlTree& tree, int index) {
  if (!tree.HasAxes() || index < 0 || index > 3) return nullptr;
  const TControlAxis* axis = tree.GetAxisByIndex(index);
  // Axes beyond the configured ones are neither read nor written.
  if (!axis || !axis->WithinAxisCount()) return nullptr;
  TTreeEntry* manual = FindChild(*axis, "TManualControl");
  return manual ? FindChild(*manual, "TJoystick") : nullptr;
}

TJoystickSettings ReadJoystickSettings(const TControlTree& tree) {
  TJoystickSettings s{};
  for (int i = 0; i < 4; ++i) {
    const TTreeEntry* node = JoystickNode(tree, i);
    if (!node) continue;
    TJoystickAxisSettings& a = s[static_cast<size_t>(i)];
    a.Present = true;
    // An out-of-range index is clamped, e.g. 5 reads as 2.
    a.Enabled = std::clamp(ComboIndex(Combo(node, "Enabled"), 0), 0, 2);
    a.Reverse = ComboIndex(Combo(node, "Richtungsumkehr"), 0) != 0;
    const TTreeEntryCombo* red = Combo(node, "Stromreduzierung");
    a.HasRedCur = red != nullptr;
    // Any index other than 0 counts as set.
    a.RedCur = red && red->GetItemIndex() != 0;
  }
  return s;
}

std::vector<TTreeEntry*> WriteJoystickSettings(TControlTree& tree, const TJoystickSettings& settings) {
  std::vector<TTreeEntry*> written;
  for (int i = 0; i < 4; ++i) {
    const TJoystickAxisSettings& a = settings[static_cast<size_t>(i)];
    // Axes that are not Present are skipped even when the tree has a node for them.
    TTreeEntry* node = a.Present ? JoystickNode(tree, i) : nullptr;
    if (!node) continue;
    SetIndex(Combo(node, "Enabled"), std::clamp(a.Enabled, 0, 2));
    SetIndex(Combo(node, "Richtungsumkehr"), a.Reverse ? 1 : 0);
    SetIndex(Combo(node, "Stromreduzierung"), a.RedCur ? 1 : 0);
    written.push_back(node);
  }
  return written;
}

int EnabledByLockTick(int enabled, bool ticked) {
  if (!ticked) return 0;
  // For example, (2, ticked) gives 2, (0, ticked) gives 1, and anything unticked gives 0.
  return enabled == 0 ? 1 : enabled;
}

TAxisIntVector JoystickDirections(const TJoystickSettings& settings) {
  TAxisIntVector dirs{};
  for (size_t i = 0; i < 4; ++i) dirs[i] = settings[i].Reverse ? 1 : 0;
  return dirs;
}

bool JoystickIsOn(TVkHandler& wrapper) {
  std::string reply;
  // A failed query counts as off.
  if (wrapper.Query(reply, "joy") != 0) return false;
  const std::string_view answer = TrimBlanks(reply);
  // "M": switched on at the controller itself.
  if (answer == "M" || answer == "m") return true;
  int32_t mode = 0;
  // Any non-zero integer mode is on; an answer that does not parse is off.
  return TryParseInt32(answer, mode) && mode != 0;
}

// ---- TAnalogJoystick --------------------------------------------------------------

TAnalogJoystick::TAnalogJoystick(TVantikGer& api, THooks hooks) : api_(api), hooks_(std::move(hooks)) {}

int32_t TAnalogJoystick::SwitchOn(bool withPositions) {
  api_.SetAutoStatus(1);
  // Without a CurrentGeneration hook, the controller is treated as older and directions are sent
  // (all zero without a Directions hook).
  const bool current = hooks_.CurrentGeneration && hooks_.CurrentGeneration();
  if (!current) api_.SetJoystickDir(hooks_.Directions ? hooks_.Directions() : TAxisIntVector{});
  const int32_t r = api_.SetJoystickOn(withPositions, false);
  // On failure, joystickOn_ and the display are left as they were.
  if (r != 0) return r;
  if (withPositions && hooks_.FollowPositions) hooks_.FollowPositions(true);
  joystickOn_ = true;
  return 0;
}

void TAnalogJoystick::SwitchOff() {
  api_.SetJoystickOff();
  if (hooks_.Refresh) hooks_.Refresh();
  joystickOn_ = false;
  if (hooks_.FollowPositions) hooks_.FollowPositions(false);
}

void TAnalogJoystick::ConnectionClosed() {
  // Polling is reset only when this program had switched the joystick on.
  if (!joystickOn_) return;
  joystickOn_ = false;
  if (hooks_.FollowPositions) hooks_.FollowPositions(false);
}

}  // namespace ortax
