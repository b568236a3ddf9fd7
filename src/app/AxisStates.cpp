#include "app/AxisStates.h"

#include <charconv>
#include <string>
#include <vector>

#include "app/VkHandler.h"

namespace ortax {

namespace {

constexpr std::array<std::string_view, 17> kStateNames{
    "Just turned On",   // 0
    "not Konfigured",   // 1
    "Konfigured",       // 2
    "Ready for Komm",   // 3
    "Autokommutating",  // 4
    "Ready for Power",  // 5
    "Positioncontrol",  // 6
    "Speedcontrol",     // 7
    "Joystick",         // 8
    "Calibrating",      // 9
    "Error-Power-Off",  // 10
    "Error-Stop-Off",   // 11
    "Error-Stop-On",    // 12
    "System Error",     // 13
    "",                 // 14
    "Changing",         // 15
    "Undef",            // 16
};

bool InMask(int32_t mask, int32_t axis) { return (mask >> axis) & 1; }

}  // namespace

std::string_view AxisStateName(int state) {
  if (state < 0 || state >= static_cast<int>(kStateNames.size())) return kStateNames[kAxisStateUndef];
  return kStateNames[static_cast<size_t>(state)];
}

bool ParseAxisStates(std::string_view reply, TAxisStates& states) {
  states.fill(kAxisStateUndef);
  const std::vector<std::string> words = TVkHandler::Words(reply);
  bool any = false;
  for (size_t i = 0; i < words.size() && i < states.size(); ++i) {
    const std::string& w = words[i];
    int value = 0;
    const auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), value);
    if (ec != std::errc() || end != w.data() + w.size()) continue;
    any = true;
    if (value >= 0 && value <= kAxisStateUndef) states[i] = static_cast<uint8_t>(value);
  }
  return any;
}

TReadiness CheckAxisReadiness(const TAxisStates& states, int32_t mask, int32_t axisCount) {
  TReadiness r;
  const int32_t n = axisCount < 0 ? 0 : (axisCount > 4 ? 4 : axisCount);
  for (int32_t axis = 0; axis < n; ++axis) {
    if (!InMask(mask, axis)) continue;
    const uint8_t s = states[static_cast<size_t>(axis)];
    if (s == ASS_NotKonfd) {
      r.StatusText = kTxtAxisStateBad;
      r.MessageText = kTxtAxisStateBad;
      r.PagesEnabled = false;
    } else if (s >= ASS_ErrAllOff && s <= ASS_ErrRampOn) {
      r.StatusText = kTxtAxisErrorState;
      r.ResumeGuidedSetup = true;
    } else if (s == ASS_SystemError) {
      r.StatusText = kTxtSystemError;
      r.MessageText = kTxtSystemErrorMessage;
      r.PagesEnabled = false;
    } else {
      continue;
    }
    r.Ok = false;
    r.Axis = axis;
    r.State = s;
    return r;
  }
  return r;
}

int32_t FirstAxisNotInControl(const TAxisStates& states, int32_t axisCount) {
  const int32_t n = axisCount < 0 ? 0 : (axisCount > 4 ? 4 : axisCount);
  for (int32_t axis = 0; axis < n; ++axis) {
    const uint8_t s = states[static_cast<size_t>(axis)];
    if (s != ASS_Lageregler && s != ASS_JoyStick) return axis;
  }
  return -1;
}

std::string AxisStateMessage(std::string_view intro, int32_t axis, int state, std::string_view tail) {
  std::string text(intro);
  text += " " + TVkHandler::AxisLetter(axis) + " - axis: ";
  text += AxisStateName(state);
  text += " ";
  text += tail;
  return text;
}

}  // namespace ortax
